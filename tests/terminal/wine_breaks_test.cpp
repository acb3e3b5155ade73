// SPDX-License-Identifier: MIT
// Ctrl+C at dvsetup.exe's key waits under wine with standard input a pipe
// that stays open: the wait ends at once with the cancel, never at the next
// byte. Without a console (the break is the SIGINT wine turns into the
// console's control event) and with the console on a pseudo-terminal (^C
// typed there).
#include <csignal>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/terminal/pty_terminal.h"
#include "tests/terminal/wine_programs.h"

namespace fs = std::filesystem;

namespace {

struct KeyWait {
  const char* name;
  std::vector<const char*> disks;  // the sample's disks in drive A
  std::string keysBefore;          // the keys that lead to the wait
  std::string shown;               // what the wait shows
};

const std::vector<KeyWait> kKeyWaits = {
    {"introduction", {"disk1", "disk2"}, "", "Press any key to continue...."},
    {"DISK I", {}, "k", "Please insert Devaro DISK I in drive A"},
    {"DISK II", {"disk1"}, "k", "Please insert Devaro DISK II in drive A"},
};

// The sample's database and drive A holding the wait's disks.
std::map<std::string, std::string> Sample(const fs::path& root, const KeyWait& wait) {
  const fs::path sample(DEVARO_SAMPLE_DIR);
  fs::copy(sample / "QRVL", root / "QRVL", fs::copy_options::recursive);
  fs::create_directories(root / "disk");
  for (const char* disk : wait.disks) {
    fs::copy(sample / disk, root / "disk", fs::copy_options::recursive);
  }
  return {{"OS2_DRIVE_C", "Z:" + root.string()},
          {"OS2_DRIVE_A", "Z:" + (root / "disk").string()},
          {"OS2_FSINFO_C", "512 8 100000"}};
}

TEST(WineConsole, CtrlCEndsEveryKeyWaitOnAnOpenPipeWithoutAConsole) {
  std::string why;
  const std::string exe = WindowsProgram("dvsetup.exe", &why);
  if (exe.empty()) GTEST_SKIP() << why;
  for (const KeyWait& wait : kKeyWaits) {
    TempDir root;
    ProgramSetup setup;
    setup.env = Sample(root.path, wait);
    setup.cwd = root.path / "QRVL";
    setup.wrapper = {WinePath()};
    setup.input = wait.keysBefore;
    setup.keepInputOpen = true;
    RunningProgram running = StartProgram(exe, setup);
    ASSERT_TRUE(WaitForOutput(running, wait.shown)) << wait.name << running.outSoFar;
    kill(running.pid, SIGINT);
    // The cancel comes while the pipe is open and holds no byte.
    EXPECT_TRUE(WaitForOutput(running, "Dvsetup cancelled\r\n")) << wait.name << running.outSoFar;
    const ProgramRun r = FinishProgram(std::move(running));
    EXPECT_EQ(r.status, 1) << wait.name;
    EXPECT_TRUE(r.out.ends_with("Dvsetup cancelled\r\n")) << wait.name;
    EXPECT_EQ(r.err, "") << wait.name;
    EXPECT_FALSE(fs::exists(root.path / "QRVL" / "dvaro" / "DVAROOS2.EXE")) << wait.name;
  }
}

TEST(WineConsole, CtrlCTypedOnTheConsoleEndsEveryKeyWaitOnAnOpenPipe) {
  std::string why;
  const std::string exe = WindowsProgram("dvsetup.exe", &why);
  if (exe.empty()) GTEST_SKIP() << why;
  for (const KeyWait& wait : kKeyWaits) {
    TempDir root;
    PtyTerminal term;
    PtyOptions options;
    options.args = {exe};
    options.env = Sample(root.path, wait);
    options.cwd = (root.path / "QRVL").string();
    options.inputPipe = true;
    StartOnPty(term, WinePath(), options);
    ASSERT_TRUE(write(term.input, wait.keysBefore.data(), wait.keysBefore.size()) ==
                static_cast<ssize_t>(wait.keysBefore.size()));
    const auto shown = [&](const PtyTerminal& t) {
      for (int row = 0; row < 25; ++row) {
        if (CellsText(t, row, 0, 80).find(wait.shown) != std::string::npos) return true;
      }
      return false;
    };
    ASSERT_TRUE(PumpUntil(term, shown)) << wait.name;
    SendKeys(term, "\x03");
    ASSERT_TRUE(WaitForEnd(term)) << wait.name;
    EXPECT_EQ(term.status, 1) << wait.name;
    // The lines as the pseudo-terminal shows them, wrapped at its width.
    std::string shownText;
    for (int row = 0; row < 25; ++row) shownText += CellsText(term, row, 0, 80);
    EXPECT_NE(shownText.find("Dvsetup cancelled"), std::string::npos) << wait.name << shownText;
    ClosePty(term);
  }
}

}  // namespace
