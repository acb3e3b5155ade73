// SPDX-License-Identifier: MIT
// The ends are final: a Ctrl+C that is pending, or comes, once EndProgram or
// AbortProgram has begun no longer runs the Ctrl+C handler.
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "common/files/program_end.h"
#include "platform/os2/dos_files.h"
#include "platform/signals/dos_signals.h"

namespace {

void Cancel(std::uint16_t, std::uint16_t) {
  const char line[] = "cancelled\n";
  const ssize_t n = write(2, line, sizeof line - 1);
  (void)n;
  _exit(1);
}

// A Ctrl+C arrives just before the end: the handler only notes it, and any
// file service of the end's own clean-up would be where it runs.
void BreakThenEnd(bool abort) {
  DosSetSigHandler(Cancel, nullptr, nullptr, SIGA_ACCEPT, SIG_CTRLC);
  raise(SIGINT);
  if (abort) AbortProgram();
  EndProgram(4);
}

TEST(EndsDeathTest, APendingBreakNoLongerCancelsAnEnd) {
  EXPECT_EXIT(BreakThenEnd(false), ::testing::ExitedWithCode(4), "^$");
  EXPECT_EXIT(BreakThenEnd(true), ::testing::ExitedWithCode(3),
              "^\r\nAbnormal program termination\r\n$");
}

TEST(EndsDeathTest, OnceEndingNoFileServiceRunsTheHandler) {
  auto endingThenBreak = [] {
    DosSetSigHandler(Cancel, nullptr, nullptr, SIGA_ACCEPT, SIG_CTRLC);
    MarkProcessEnding();
    raise(SIGINT);
    std::uint16_t attribute = 0;
    DosQFileMode(".", &attribute, 0);
    RaiseBreak();
    _exit(4);
  };
  EXPECT_EXIT(endingThenBreak(), ::testing::ExitedWithCode(4), "^$");
}

TEST(EndsDeathTest, ABreakBeforeTheEndStillCancels) {
  auto breakThenClose = [] {
    DosSetSigHandler(Cancel, nullptr, nullptr, SIGA_ACCEPT, SIG_CTRLC);
    raise(SIGINT);
    DeliverPendingBreak();
    EndProgram(4);
  };
  EXPECT_EXIT(breakThenClose(), ::testing::ExitedWithCode(1), "cancelled");
}

}  // namespace
