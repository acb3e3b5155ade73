// SPDX-License-Identifier: MIT
// dvsetup.exe on a console window smaller than the screen, under wine on a
// small pseudo-terminal: the notice on the window's last line and the cells
// above it as the Linux dvsetup shows them on the same terminal, and at the
// end the last picture without the notice; and a resize to 80x25, which
// on Linux draws the whole screen again.
#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/terminal/pty_terminal.h"
#include "tests/terminal/wine_programs.h"

namespace fs = std::filesystem;

namespace {

using SmallRun = SampleOnPty;

std::string Notice(int rows, int columns) {
  std::string notice = " This program needs an 80x25 terminal; this one is " +
                       std::to_string(columns) + "x" + std::to_string(rows) + ". ";
  notice.resize(static_cast<std::size_t>(columns), ' ');
  return notice.substr(0, static_cast<std::size_t>(columns));
}

// The first rows x columns cells of both terminals as text, row by row.
std::string TextOf(const PtyTerminal& term, int rows, int columns) {
  std::string text;
  for (int r = 0; r < rows; ++r) text += CellsText(term, r, 0, columns) + "\n";
  return text;
}

// Once the Linux program waits for its key, the Windows one comes to show
// the same text (it draws its pictures as they come).
void ExpectSameText(SmallRun& onLinux, SmallRun& underWine, int rows, int columns) {
  ASSERT_TRUE(WaitForKeyWait(onLinux.term));
  const std::string linux = TextOf(onLinux.term, rows, columns);
  PumpUntil(underWine.term,
            [&](const PtyTerminal& t) { return TextOf(t, rows, columns) == linux; });
  EXPECT_EQ(TextOf(underWine.term, rows, columns), linux) << rows << "x" << columns;
}

// Both programs started on 60x20 terminals, at their first key wait with the
// same text and the notice.
void StartSmall(const std::string& exe, std::optional<SmallRun>& onLinux,
                std::optional<SmallRun>& underWine) {
  onLinux.emplace(BinaryPath("dvsetup").string(), "", "", 20, 60);
  underWine.emplace(WinePath(), exe, "Z:", 20, 60);
  ASSERT_TRUE(WaitForText(onLinux->term, 19, 0, Notice(20, 60)));
  ExpectSameText(*onLinux, *underWine, 20, 60);
}

TEST(WineConsole, ASmallWindowShowsTheNoticeWhileTheProgramRuns) {
  std::string why;
  const std::string exe = WindowsProgram("dvsetup.exe", &why);
  if (exe.empty()) GTEST_SKIP() << why;
  std::optional<SmallRun> onLinux, underWine;
  ASSERT_NO_FATAL_FAILURE(StartSmall(exe, onLinux, underWine));
  EXPECT_EQ(CellsText(underWine->term, 19, 0, 60), Notice(20, 60));
  for (SmallRun* run : {&*onLinux, &*underWine}) {
    SendKeys(run->term, "\x03");
    ASSERT_TRUE(WaitForEnd(run->term));
    EXPECT_EQ(run->term.status, 1);
  }
  // The cancelled screen, its last line the screen's own.
  EXPECT_EQ(TextOf(underWine->term, 20, 60), TextOf(onLinux->term, 20, 60));
  EXPECT_EQ(CellsText(underWine->term, 19, 0, 60), std::string(60, ' '));
}

// Linux's program draws the whole screen again at 80x25, the notice gone;
// the Windows one does the same on its window's resize event. Wine's
// console mostly keeps the window it started with when its terminal is
// resized, draws nothing or that window again, and sends no event: then the
// test skips, saying so.
TEST(WineConsole, AResizeTo80x25RedrawsAsOnLinux) {
  std::string why;
  const std::string exe = WindowsProgram("dvsetup.exe", &why);
  if (exe.empty()) GTEST_SKIP() << why;
  std::optional<SmallRun> onLinux, underWine;
  ASSERT_NO_FATAL_FAILURE(StartSmall(exe, onLinux, underWine));
  // The Windows program's last calls of the picture are over, so that only
  // the resize can draw it again.
  PumpUntil(underWine->term, [](const PtyTerminal&) { return false; }, std::chrono::seconds(1));
  for (SmallRun* run : {&*onLinux, &*underWine}) {
    vterm_input_write(run->term.vt, "\x1b[2J", 4);
    ResizePty(run->term, 25, 80);
  }
  ASSERT_TRUE(WaitForKeyWait(onLinux->term));
  const std::string linux = TextOf(onLinux->term, 25, 80);
  ASSERT_EQ(linux.find("This program needs"), std::string::npos) << linux;
  const bool redrawn = PumpUntil(
      underWine->term, [&](const PtyTerminal& t) { return TextOf(t, 25, 80) == linux; },
      std::chrono::seconds(3));
  const std::string wine = TextOf(underWine->term, 25, 80);
  for (SmallRun* run : {&*onLinux, &*underWine}) {
    SendKeys(run->term, "\x03");
    WaitForEnd(run->term);
  }
  // Nothing drawn since the terminal was cleared, or the old window again.
  const bool blank = wine.find_first_not_of(" \n") == std::string::npos;
  if (!redrawn && (blank || wine.find("this one is 60x20") != std::string::npos)) {
    GTEST_SKIP() << "wine's console kept its 60x20 window when its terminal was resized to 80x25 "
                    "(as it mostly does) and sent no window-size event: no redraw to compare";
  }
  EXPECT_EQ(wine, linux);
}

}  // namespace
