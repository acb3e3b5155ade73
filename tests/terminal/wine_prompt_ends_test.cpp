// SPDX-License-Identifier: MIT
// A cancelled dvupdate.exe ends by its own status under wine: Ctrl+C on the
// console during a copy, a hundred times, four programs at a time (each the
// others' load), and never an end by a signal. The Ctrl+C is the SIGINT
// wine turns into the console's control event, sent to the program alone: a
// ^C typed on the terminal signals wine's own processes on it as well, and
// under load those at times fail in their memory allocator and hang.
#include <csignal>
#include <array>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/terminal/pty_terminal.h"
#include "tests/terminal/wine_programs.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 100;
constexpr int kAtATime = 4;

struct CopyRun {
  TempDir root;
  PtyTerminal term;
  fs::path dvaro = root.path / "DB" / "dvaro";
  CopyRun(const std::string& exe, const std::string& source) {
    fs::create_directories(dvaro);
    WriteFile(root.path / "DB" / "QRVLOS2.SOR", source);
    WriteFile(dvaro / "DVAROOS2.SOR", "old");
    PtyOptions options;
    options.args = {exe};
    options.cwd = (root.path / "DB").string();
    options.env = {{"OS2_DRIVE_C", "Z:" + root.path.string()}, {"OS2_FSINFO_C", "512 8 100000"}};
    StartOnPty(term, WinePath(), options);
  }
  ~CopyRun() { ClosePty(term); }
  bool Writing() const {
    for (const auto& e : fs::directory_iterator(dvaro)) {
      if (e.path().filename().string().starts_with("~DVCOPY")) return true;
    }
    return false;
  }
};

TEST(WineConsole, CtrlCDuringACopyEndsByTheProgramsOwnStatusEveryTime) {
  std::string why;
  const std::string exe = WindowsProgram("dvupdate.exe", &why);
  if (exe.empty()) GTEST_SKIP() << why;
  const std::string source(16 << 20, 's');
  int cancelled = 0;
  for (int round = 0; round < kRuns / kAtATime; ++round) {
    std::array<std::optional<CopyRun>, kAtATime> runs;
    for (auto& run : runs) run.emplace(exe, source);
    for (auto& run : runs) {
      // A copy may also be over before its temporary is seen.
      if (PumpUntil(run->term, [&](const PtyTerminal&) { return run->Writing(); })) {
        kill(run->term.pid, SIGINT);
      }
    }
    for (auto& run : runs) {
      ASSERT_TRUE(WaitForEnd(run->term));
      // Cancelled (the old file) or too late (the new one, a success):
      // either is the program's own status, never 128 + a signal.
      const std::string now = ReadFile(run->dvaro / "DVAROOS2.SOR");
      EXPECT_EQ(run->term.status, now == "old" ? 1 : 0) << "round " << round;
      cancelled += now == "old" ? 1 : 0;
    }
  }
  // Most Ctrl+C come while the copy is written: the cancel's end is tried.
  EXPECT_GT(cancelled, kRuns / 2);
}

}  // namespace
