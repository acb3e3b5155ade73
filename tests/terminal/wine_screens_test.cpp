// SPDX-License-Identifier: MIT
// The Windows programs on the Windows console, run by wine64 on a
// pseudo-terminal: dvsetup.exe shows the screens of the Linux dvsetup cell
// for cell through the sample's whole installation, and Ctrl+C is the
// console's break. Runs where a Windows build is named by DEVARO_WINDOWS_BIN
// (make windows-test does so) and wine64 is installed.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/terminal/pty_terminal.h"
#include "tests/terminal/wine_programs.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrompt = "Press any key to continue....";
const std::string kDone = "\u2666 Quorvel Devaro has been successfully installed.";

using ScreenRun = SampleOnPty;

void ExpectSameCells(const PtyTerminal& onLinux, const PtyTerminal& underWine, const char* screen) {
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(CellsText(underWine, r, 0, 80), CellsText(onLinux, r, 0, 80)) << screen << " row " << r;
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell l = CellOf(onLinux, r, c), w = CellOf(underWine, r, c);
      EXPECT_TRUE(vterm_color_is_equal(&l.fg, &w.fg) && vterm_color_is_equal(&l.bg, &w.bg))
          << screen << " colours of row " << r << " column " << c;
    }
  }
}

// The Windows dvsetup.exe (dvupdate.exe beside it), or empty with the
// reason to skip.
std::string WindowsDvsetup(std::string* why) { return WindowsProgram("dvsetup.exe", why); }

// Both programs started on their ptys, each with its own copy of the sample.
struct WineScreens : ::testing::Test {
  void SetUp() override {
    std::string why;
    const std::string exe = WindowsDvsetup(&why);
    if (exe.empty()) GTEST_SKIP() << why;
    onLinux.emplace(BinaryPath("dvsetup").string(), "", "");
    underWine.emplace(WinePath(), exe, "Z:");
  }
  std::array<ScreenRun*, 2> Both() { return {&*onLinux, &*underWine}; }
  std::optional<ScreenRun> onLinux, underWine;
};

TEST_F(WineScreens, TheSampleInstallationShowsTheScreensOfLinux) {
  for (ScreenRun* run : Both()) ASSERT_TRUE(WaitForText(run->term, 23, 0, kPrompt));
  ExpectSameCells(onLinux->term, underWine->term, "introduction");
  for (ScreenRun* run : Both()) {
    SendKeys(run->term, "x");
    ASSERT_TRUE(WaitForText(run->term, 2, 2, kDone));
    ASSERT_TRUE(WaitForEnd(run->term));
    EXPECT_EQ(run->term.status, 0);
  }
  ExpectSameCells(onLinux->term, underWine->term, "success");
  for (const auto& e : fs::directory_iterator(onLinux->root.path / "QRVL" / "dvaro")) {
    EXPECT_EQ(ReadFile(underWine->root.path / "QRVL" / "dvaro" / e.path().filename()),
              ReadFile(e.path()))
        << e.path().filename();
  }
}

// Ctrl+C is the console's control event on Windows: the handler cancels.
TEST_F(WineScreens, CtrlCAtTheIntroductionCancelsAsOnLinux) {
  for (ScreenRun* run : Both()) {
    ASSERT_TRUE(WaitForText(run->term, 23, 0, kPrompt));
    SendKeys(run->term, "\x03");
    ASSERT_TRUE(WaitForEnd(run->term));
    EXPECT_EQ(run->term.status, 1);
    EXPECT_FALSE(fs::exists(run->root.path / "QRVL" / "dvaro"));
  }
  ExpectSameCells(onLinux->term, underWine->term, "cancelled");
}

// dvupdate.exe on the console: Ctrl+C while the copy is written gives the
// old file or the new one, never a mix, and leaves no temporary.
TEST(WineConsole, CtrlCDuringACopyLeavesTheOldOrTheNewFileAndNothingElse) {
  std::string why;
  if (WindowsDvsetup(&why).empty()) GTEST_SKIP() << why;
  TempDir root;
  const fs::path db = root.path / "DB", dvaro = db / "dvaro";
  fs::create_directories(dvaro);
  const std::string big(64 << 20, 'b');
  WriteFile(db / "QRVLOS2.SOR", big);
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  PtyTerminal term;
  PtyOptions options;
  options.args = {(fs::path(std::getenv("DEVARO_WINDOWS_BIN")) / "dvupdate.exe").string()};
  options.cwd = db.string();
  options.env = {{"OS2_DRIVE_C", "Z:" + root.path.string()}, {"OS2_FSINFO_C", "512 8 100000"}};
  StartOnPty(term, WinePath(), options);
  const auto writing = [&](const PtyTerminal&) {
    for (const auto& e : fs::directory_iterator(dvaro)) {
      if (e.path().filename().string().starts_with("~DVCOPY")) return true;
    }
    return false;
  };
  ASSERT_TRUE(PumpUntil(term, writing));
  SendKeys(term, "\x03");
  ASSERT_TRUE(WaitForEnd(term));
  const std::string now = ReadFile(dvaro / "DVAROOS2.SOR");
  ASSERT_TRUE(now == "old" || now == big) << now.size();
  // Cancelled: the old file, status 1 and the cancel's line on the cleared
  // screen; too late: the new file, as a success.
  if (now == "old") {
    EXPECT_EQ(term.status, 1);
    EXPECT_EQ(CellsText(term, 0, 0, 80), "Dvupdate cancelled" + std::string(62, ' '));
  } else {
    EXPECT_EQ(term.status, 0);
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dvaro)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"DVAROOS2.SOR"}));
  ClosePty(term);
}

}  // namespace
