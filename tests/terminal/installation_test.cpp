// SPDX-License-Identifier: MIT
// The real dvsetup on a pseudo-terminal through a whole installation of the
// bundled sample: the screen is cleared after the introduction and before
// DISK II is copied, and a failed installation waits for a key before its
// failure screen.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/terminal/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

using Installation = OnPty;

const std::string kPrompt = "Press any key to continue....";
const std::string kCopying = "Copying Files...Please Wait";

// The first row at or below from that holds text, or -1.
int RowWith(const PtyTerminal& term, const std::string& text, int from = 0) {
  for (int r = from; r < 25; ++r) {
    if (CellsText(term, r, 0, 80).find(text) != std::string::npos) return r;
  }
  return -1;
}

bool WaitForRow(PtyTerminal& term, const std::string& text, int from = 0) {
  return PumpUntil(term, [&](const PtyTerminal& t) { return RowWith(t, text, from) >= 0; });
}

// Rows that show anything, as text.
std::vector<std::string> ShownRows(const PtyTerminal& term) {
  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) {
    std::string text = CellsText(term, r, 0, 80);
    text.erase(text.find_last_not_of(' ') + 1);
    if (!text.empty()) rows.push_back(std::to_string(r) + ": " + text);
  }
  return rows;
}

struct Install {
  Install() {
    const fs::path sample(DEVARO_SAMPLE_DIR);
    fs::copy(sample / "QRVL", root.path / "QRVL", fs::copy_options::recursive);
    for (const char* disk : {"disk1", "disk2"}) {
      fs::copy(sample / disk, root.path / "disk", fs::copy_options::recursive);
    }
  }
  ~Install() { ClosePty(term); }
  // Started in C:\QRVL, both disks' directories on drive A at once; through
  // the introduction screen.
  void StartPastIntroduction(const std::string& output = "") {
    PtyOptions options;
    options.output = output;
    options.cwd = (root.path / "QRVL").string();
    options.env = {{"OS2_DRIVE_C", root.path.string()},
                   {"OS2_DRIVE_A", (root.path / "disk").string()},
                   {"OS2_FSINFO_C", "512 8 100000"}};
    StartOnPty(term, BinaryPath("dvsetup").string(), options);
    ASSERT_TRUE(WaitForText(term, 23, 0, kPrompt));
    SendKeys(term, "x");
  }
  TempDir root;
  PtyTerminal term;
};

TEST_F(Installation, ASuccessfulInstallationEndsAtTheSuccessScreen) {
  Install install;
  install.StartPastIntroduction();
  PtyTerminal& term = install.term;
  ASSERT_TRUE(WaitForText(term, 2, 2, "\u2666 Quorvel Devaro has been successfully installed."));
  ASSERT_TRUE(WaitForEnd(term));
  EXPECT_EQ(term.status, 0);
  for (const char* name : {"DVAROOS2.SOR", "$DVARO.SC", "$DVOPS.LIB", "DVAROOS2.EXE", "DVAROOS2.DVH"}) {
    EXPECT_TRUE(fs::exists(install.root.path / "QRVL" / "dvaro" / name)) << name;
  }
}

TEST_F(Installation, LostOutputEndsWithAFailureAndGivesTheTerminalBack) {
  // As "dvsetup | true" and "dvsetup >/dev/full" on a terminal.
  for (const std::string output : {"closed pipe", "/dev/full"}) {
    SCOPED_TRACE(output);
    Install install;
    install.StartPastIntroduction(output);
    PtyTerminal& term = install.term;
    ASSERT_TRUE(WaitForEnd(term));
    EXPECT_EQ(term.status, 1);
    const std::string reason = output == "/dev/full" ? "No space left on device" : "Broken pipe";
    EXPECT_GE(RowWith(term, "Cannot write standard output: " + reason), 0)
        << ::testing::PrintToString(ShownRows(term));
    EXPECT_TRUE(SameModes(ModesNow(term), term.modesBefore));
    EXPECT_TRUE(term.cursorVisible);
    EXPECT_TRUE(fs::exists(install.root.path / "QRVL" / "dvaro" / "DVAROOS2.DVH"));
  }
}

TEST_F(Installation, EachDiskIsCopiedOnAClearedScreenAndAFailureWaitsForAKey) {
  // A file missing from DISK I shows what is left of the introduction; one
  // missing from DISK II what is left of DISK I.
  struct Case {
    std::string removed;
    std::string shownPath;
  };
  const Case cases[] = {{"misc/$HELP.DB", "a:\\misc\\$HELP.DB"},
                        {"dvaro/DVAROOS2.MSG", "a:\\dvaro\\DVAROOS2.MSG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    Install install;
    fs::remove(install.root.path / "disk" / c.removed);
    install.StartPastIntroduction();
    PtyTerminal& term = install.term;
    const std::string missing = "Cannot find file " + c.shownPath + " : No such file or directory";
    ASSERT_TRUE(WaitForRow(term, missing)) << ::testing::PrintToString(ShownRows(term));
    ASSERT_TRUE(WaitForRow(term, kPrompt, RowWith(term, missing) + 1))
        << ::testing::PrintToString(ShownRows(term));
    const std::vector<std::string> expected{
        "1: " + kCopying, "2: Installation Unsuccessful - Error Code: 2", "4: " + missing,
        "5: " + kPrompt};
    EXPECT_EQ(ShownRows(term), expected);
    EXPECT_TRUE(WaitForKeyWait(term));  // waiting for the key
    EXPECT_FALSE(term.ended);

    SendKeys(term, "x");
    ASSERT_TRUE(WaitForText(term, 2, 2, "\u2666 Quorvel Devaro Installation UNSUCCESSFUL!"));
    ASSERT_TRUE(WaitForEnd(term));
    EXPECT_EQ(term.status, 2);
  }
}

}  // namespace
