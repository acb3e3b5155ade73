// SPDX-License-Identifier: MIT
#include "common/files/help_version.h"

#include <string>

#include "common/files/output.h"
#include "common/files/program_end.h"

void AnswerHelpOrVersion(int argc, char** argv, std::string_view program, std::string_view usage) {
  // argc counts the program name, so 2 means exactly one argument.
  if (argc != 2) return;
  const std::string_view option = argv[1];
  if (option == "--help") {
    PrintOut(usage);
    PrintOut("  --help     show this help and exit\n  --version  show the version and exit\n");
    // EndProgram does not return, so a program that gets past this call was given neither option.
    EndProgram(0);
  }
  if (option == "--version") {
    PrintOut(std::string(program) + " (Devaro add-on tools) " DEVARO_VERSION "\n");
    EndProgram(0);
  }
}
