// SPDX-License-Identifier: MIT
// Signals that end a process remove the copy's temporary file first, and
// still end it by that signal.
#include <csignal>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// The driver in a directory of its own, told to publish "half a copy" as
// its copy's temporary file and then to act as mode says.
struct TemporaryRun {
  explicit TemporaryRun(const std::string& mode) {
    WriteFile(temporary, "half a copy");
    setup.cwd = dir.path;
    setup.args = {mode, temporary.string()};
    setup.keepInputOpen = mode == "wait";
  }
  TempDir dir;
  fs::path temporary = dir.path / "~DVCOPY.001";
  ProgramSetup setup;
};

TEST(FatalSignals, RemoveTheCopysTemporaryFileAndEndByTheSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(sig);
    TemporaryRun run("wait");
    const fs::path other = run.dir.path / "KEEP.DB";
    WriteFile(other, "kept");
    RunningProgram running = StartProgram(TEMPORARY_DRIVER, run.setup);
    ASSERT_TRUE(WaitForOutput(running, "ready"));
    kill(running.pid, sig);
    const ProgramRun r = FinishProgram(running);
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_FALSE(fs::exists(run.temporary));
    EXPECT_EQ(ReadFile(other), "kept");
  }
}

TEST(FatalSignals, ABreakThatNoHandlerTakesEndsAsCtrlCAndCleansUp) {
  TemporaryRun run("break");
  const ProgramRun r = RunProgram(TEMPORARY_DRIVER, run.setup);
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(run.temporary));
}

TEST(FatalSignals, AnIgnoredSignalStaysIgnored) {
  TemporaryRun run("wait");
  // As nohup leaves it: the child inherits an ignored SIGHUP.
  struct sigaction old {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old);
  RunningProgram running = StartProgram(TEMPORARY_DRIVER, run.setup);
  sigaction(SIGHUP, &old, nullptr);
  ASSERT_TRUE(WaitForOutput(running, "ready"));
  kill(running.pid, SIGHUP);
  const ProgramRun r = FinishProgram(running);  // ends at the end of its input
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(run.temporary));
}

}  // namespace
