// SPDX-License-Identifier: MIT
// What a person at a terminal is told and can do: a terminal too small for
// the screen says so on its last line until it is resized, and Ctrl+Z at a
// key wait suspends the program as in any full-screen program.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/terminal/screen_checks.h"

namespace {

using Terminal = OnPty;

const std::string kTitle = " QUORVEL OS2 HARD DISK INSTALLATION ";
const std::string kPrompt = "Press any key to continue....";

std::string Notice(int columns, int rows) {
  return " This program needs an 80x25 terminal; this one is " + std::to_string(columns) + "x" +
         std::to_string(rows) + ".";
}

TEST_F(Terminal, ASmallTerminalShowsANoticeUntilItIsResized) {
  ScenarioRun run;
  PtyOptions small;
  small.rows = 20;
  small.columns = 60;
  StartScenario(run, "intro", "1", small);
  ASSERT_TRUE(WaitForText(run.term, 0, 22, kTitle));  // what fits is shown
  ASSERT_TRUE(WaitForText(run.term, 19, 0, Notice(60, 20)));

  // Every resize draws the whole screen again; at 80x25 the notice is gone.
  vterm_input_write(run.term.vt, "\x1b[2J", 4);
  ResizePty(run.term, 25, 80);
  ASSERT_TRUE(WaitForText(run.term, 23, 0, kPrompt));
  EXPECT_EQ(CellsText(run.term, 0, 22, 36), kTitle);
  EXPECT_EQ(CellsText(run.term, 19, 0, 60), "\u2551" + std::string(59, ' '));

  // Too narrow but tall enough: the notice goes on the line below the screen.
  ResizePty(run.term, 26, 70);
  ASSERT_TRUE(WaitForText(run.term, 25, 0, Notice(70, 26)));
  EXPECT_EQ(CellsText(run.term, 23, 0, 29), kPrompt);

  SendKeys(run.term, "x");
  ASSERT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 0);
  // The last picture is the screen alone.
  EXPECT_EQ(CellsText(run.term, 25, 0, 70), std::string(70, ' '));
  const auto shots = run.Shots();
  ASSERT_EQ(shots.size(), 1u);
  ExpectTerminalShows(run.term, shots[0], 25, 70);
}

TEST_F(Terminal, CtrlZAtAWaitSuspendsAndContinuingRedrawsTheScreen) {
  ScenarioRun run;
  StartScenario(run, "intro", "2");
  ASSERT_TRUE(WaitForText(run.term, 23, 0, kPrompt));
  // Ctrl+Z is the terminal's suspend only in the key wait's modes.
  ASSERT_TRUE(WaitForKeyWait(run.term));
  const termios waiting = ModesNow(run.term);

  SendKeys(run.term, "\x1a");
  ASSERT_TRUE(WaitForStop(run.term)) << "Ctrl+Z did not stop the program";
  EXPECT_TRUE(SameModes(ModesNow(run.term), run.term.modesBefore));

  vterm_input_write(run.term.vt, "\x1b[2J", 4);  // the shell's own output meanwhile
  kill(run.term.pid, SIGCONT);
  ASSERT_TRUE(WaitForText(run.term, 0, 22, kTitle));
  EXPECT_TRUE(WaitForText(run.term, 23, 0, kPrompt));
  EXPECT_TRUE(SameModes(ModesNow(run.term), waiting));

  // Ctrl+Z was no key: the first wait still takes one, then the second.
  SendKeys(run.term, "x");
  ASSERT_TRUE(WaitForText(run.term, 24, 0, "waits ended: 1"));
  SendKeys(run.term, "y");
  ASSERT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 0);
  EXPECT_TRUE(SameModes(ModesNow(run.term), run.term.modesBefore));
}

}  // namespace
