// SPDX-License-Identifier: MIT
// A program that has a copy's temporary file published, for the tests of
// the fatal signals: "wait" blocks on standard input until its end, "break"
// takes a break that no handler accepts.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/signals/copy_temporary.h"
#include "platform/signals/dos_signals.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  SetCopyTemporary(argv[2]);
  if (mode == "break") RaiseBreak();
  std::puts("ready");
  std::fflush(stdout);
  char byte = 0;
  while (read(0, &byte, 1) > 0) {
  }
  return 0;
}
