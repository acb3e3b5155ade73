// SPDX-License-Identifier: MIT
// A stop from outside (SIGTSTP) gives the terminal back before the program
// stops; continuing takes it over again and draws the whole screen anew.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/terminal/screen_checks.h"

namespace {

using Terminal = OnPty;

const std::string kTitle = " QUORVEL OS2 HARD DISK INSTALLATION ";

TEST_F(Terminal, AStopGivesTheTerminalBackAndContinuingRedrawsTheScreen) {
  ScenarioRun run;
  StartScenario(run, "intro", "1");
  ASSERT_TRUE(WaitForText(run.term, 23, 0, "Press any key to continue...."));
  ASSERT_TRUE(WaitForKeyWait(run.term));
  const termios waiting = ModesNow(run.term);  // the key wait's modes
  ASSERT_FALSE(SameModes(waiting, run.term.modesBefore));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    kill(run.term.pid, SIGTSTP);
    ASSERT_TRUE(WaitForStop(run.term));
    EXPECT_TRUE(SameModes(ModesNow(run.term), run.term.modesBefore));
    // All it wrote before it stopped is there to read.
    EXPECT_TRUE(PumpUntil(run.term, [](const PtyTerminal& t) { return t.cursorVisible; }));

    // Whatever ran while the program was stopped has left the screen blank.
    vterm_input_write(run.term.vt, "\x1b[2J", 4);
    ASSERT_EQ(CellsText(run.term, 0, 22, 36), std::string(36, ' '));
    kill(run.term.pid, SIGCONT);
    ASSERT_TRUE(WaitForText(run.term, 0, 22, kTitle));
    EXPECT_TRUE(WaitForText(run.term, 23, 0, "Press any key to continue...."));
    // Back in the key wait, with its modes, before the next stop.
    ASSERT_TRUE(WaitForKeyWait(run.term));
    EXPECT_TRUE(SameModes(ModesNow(run.term), waiting));
  }

  SendKeys(run.term, "x");  // the key wait goes on as before
  ASSERT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 0);
  EXPECT_TRUE(SameModes(ModesNow(run.term), run.term.modesBefore));
  const auto shots = run.Shots();
  ASSERT_EQ(shots.size(), 1u);
  ExpectTerminalShows(run.term, shots[0]);
}

}  // namespace
