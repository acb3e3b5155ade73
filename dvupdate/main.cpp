// SPDX-License-Identifier: MIT
// dvupdate: brings an installed add-on in line with the base product's sort
// order by copying QRVLOS2.SOR into the add-on's directory as DVAROOS2.SOR,
// with the source's date and time.
#include <string>

#include "common/files/help_version.h"
#include "common/reports/install_failures.h"
#include "common/files/program_end.h"
#include "dvsetup/addon_directory.h"
#include "platform/base/host_help.h"

int main(int argc, char** argv) {
  AnswerHelpOrVersion(argc, argv, "dvupdate",
                      std::string("Usage: dvupdate\n"
                                  "Copies QRVLOS2.SOR of the Quorvel directory it is started in to the\n"
                                  "add-on's dvaro\\DVAROOS2.SOR, after the sort order has changed.\n") +
                          std::string(DrivesHelp()));
  InitFailureReporting("Dvupdate");
  RequireBaseFile("QRVLOS2.SOR");
  LocateTargetDir();
  CheckFreeSpace();
  InstallSortOrder();
  EndProgram(0);
}
