// SPDX-License-Identifier: MIT
// Signals that end a process remove the copy's temporary file first, and
// still end it by that signal.
#include <csignal>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

TEST(FatalSignals, RemoveTheCopysTemporaryFileAndEndByTheSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const fs::path temporary = dir.path / "~DVCOPY.001";
    const fs::path other = dir.path / "KEEP.DB";
    WriteFile(temporary, "half a copy");
    WriteFile(other, "kept");
    ProgramSetup setup;
    setup.cwd = dir.path;
    setup.args = {"wait", temporary.string()};
    setup.keepInputOpen = true;
    RunningProgram running = StartProgram(TEMPORARY_DRIVER, setup);
    ASSERT_TRUE(WaitForOutput(running, "ready"));
    kill(running.pid, sig);
    const ProgramRun r = FinishProgram(running);
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(ReadFile(other), "kept");
  }
}

TEST(FatalSignals, ABreakThatNoHandlerTakesEndsAsCtrlCAndCleansUp) {
  TempDir dir;
  const fs::path temporary = dir.path / "~DVCOPY.002";
  WriteFile(temporary, "half a copy");
  ProgramSetup setup;
  setup.cwd = dir.path;
  setup.args = {"break", temporary.string()};
  const ProgramRun r = RunProgram(TEMPORARY_DRIVER, setup);
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(temporary));
}

TEST(FatalSignals, AnIgnoredSignalStaysIgnored) {
  TempDir dir;
  const fs::path temporary = dir.path / "~DVCOPY.003";
  WriteFile(temporary, "half a copy");
  ProgramSetup setup;
  setup.cwd = dir.path;
  setup.args = {"wait", temporary.string()};
  setup.keepInputOpen = true;
  // As nohup leaves it: the child inherits an ignored SIGHUP.
  struct sigaction old {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old);
  RunningProgram running = StartProgram(TEMPORARY_DRIVER, setup);
  sigaction(SIGHUP, &old, nullptr);
  ASSERT_TRUE(WaitForOutput(running, "ready"));
  kill(running.pid, SIGHUP);
  const ProgramRun r = FinishProgram(running);  // ends at the end of its input
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(temporary));
}

}  // namespace
