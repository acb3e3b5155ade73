// SPDX-License-Identifier: MIT
// Keys follow standard input: dvsetup started at a terminal with a pipe as
// standard input takes the pipe's bytes as its keys and draws no screen, as
// in a script; the pipe's end is a break.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/terminal/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

using PipedKeys = OnPty;

struct Case {
  const char* keys;
  int status;
  const char* lastText;  // on the terminal, from the printed texts
  bool askedForDiskII;
  bool installed;
};

// Everything the terminal shows, its rows joined (lines wrap at column 80).
std::string AllText(const PtyTerminal& term) {
  std::string text;
  for (int r = 0; r < 25; ++r) text += CellsText(term, r, 0, 80);
  return text;
}

TEST_F(PipedKeys, APipeAtATerminalGivesTheKeysAndNoScreen) {
  const fs::path sample(DEVARO_SAMPLE_DIR);
  for (const Case& c : {Case{"\n\n", 0, "successfully installed.", true, true},
                        Case{"\n", 1, "Dvsetup cancelled", true, false},
                        Case{"", 1, "Dvsetup cancelled", false, false}}) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
    TempDir root;
    for (const char* dir : {"QRVL", "disk1", "disk2"}) {
      fs::copy(sample / dir, root.path / dir, fs::copy_options::recursive);
    }
    PtyOptions options;
    options.pipeInput = true;
    options.input = c.keys;
    options.cwd = (root.path / "QRVL").string();
    options.env = {{"OS2_DRIVE_C", root.path.string()},
                   {"OS2_DRIVE_A", (root.path / "disk1").string() + ":" + (root.path / "disk2").string()},
                   {"OS2_FSINFO_C", "512 8 100000"}};
    PtyTerminal term;
    StartOnPty(term, BinaryPath("dvsetup").string(), options);
    ASSERT_TRUE(WaitForEnd(term)) << "the program waited for keys at the terminal";
    const std::string shown = AllText(term);
    EXPECT_EQ(term.status, c.status) << shown;
    EXPECT_NE(shown.find(c.lastText), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Please insert Devaro DISK II in drive A") != std::string::npos,
              c.askedForDiskII) << shown;
    // No frame drawn, and the terminal's modes never touched.
    EXPECT_EQ(shown.find("\u2554"), std::string::npos) << shown;
    EXPECT_TRUE(SameModes(ModesNow(term), term.modesBefore));
    EXPECT_EQ(fs::exists(root.path / "QRVL" / "dvaro" / "DVAROOS2.EXE"), c.installed);
    ClosePty(term);
  }
}

}  // namespace
