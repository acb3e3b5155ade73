// SPDX-License-Identifier: MIT
// The introduction screen on a real pseudo-terminal: its cells, one key per
// wait, Ctrl+C at a wait, the ending signals, and the terminal's modes after
// every end.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/terminal/screen_checks.h"

namespace {

using Terminal = OnPty;

const std::string kPrompt = "Press any key to continue....";

std::string Repeat(const std::string& glyph, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += glyph;
  return s;
}

// A row inside the frame: the side, text from column 2, blanks, the side.
std::string FrameRow(const std::string& text, int textColumns) {
  return "\u2551 " + text + std::string(static_cast<std::size_t>(77 - textColumns), ' ') +
         "\u2551";
}

// Starts a scenario and waits until its key prompt stands at the row and
// the program waits for the key.
bool StartAtPrompt(ScenarioRun& run, const std::string& scenario, const std::string& arg,
                   int row) {
  StartScenario(run, scenario, arg);
  return WaitForText(run.term, row, 0, kPrompt) && WaitForKeyWait(run.term);
}

void ExpectRestored(const PtyTerminal& term) {
  EXPECT_TRUE(SameModes(ModesNow(term), term.modesBefore)) << "terminal modes not restored";
  EXPECT_TRUE(term.cursorVisible);
}

TEST_F(Terminal, IntroScreenRendersCellForCell) {
  ScenarioRun run;
  ASSERT_TRUE(StartAtPrompt(run, "intro", "1", 23));
  const PtyTerminal& t = run.term;
  EXPECT_EQ(CellsText(t, 0, 0, 80), "\u2554" + Repeat("\u2550", 21) +
                                        " QUORVEL OS2 HARD DISK INSTALLATION " +
                                        Repeat("\u2550", 21) + "\u2557");
  const std::pair<std::string, int> lines[] = {
      {" ", 1},
      {"\u2666 The Quorvel Devaro Disk I contains the programs needed", 56},
      {"  to install the Devaro on your standalone computer.  For", 57},
      {"  your hard disk system, the programs on Disk I will automatically", 66},
      {"  create a new dvaro subdirectory on the disk and will copy all the", 67},
      {"  files you'll need to use the Devaro.", 38},
      {" ", 1},
  };
  for (int r = 1; r <= 21; ++r) {
    const auto& [text, width] = r <= 7 ? lines[r - 1] : std::pair<std::string, int>{"", 0};
    EXPECT_EQ(CellsText(t, r, 0, 80), FrameRow(text, width)) << "row " << r;
  }
  EXPECT_EQ(CellsText(t, 22, 0, 80), "\u255A" + Repeat("\u2550", 32) + " Release 2.05 " +
                                         Repeat("\u2550", 32) + "\u255D");
  EXPECT_EQ(CellsText(t, 23, 0, 80), kPrompt + std::string(51, ' '));
  EXPECT_EQ(CellsText(t, 24, 0, 80), std::string(80, ' '));
  EXPECT_EQ(CursorOf(t).row, 23);
  EXPECT_EQ(CursorOf(t).col, 29);
  EXPECT_TRUE(t.cursorVisible);

  SendKeys(run.term, "x");
  ASSERT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 0);
  EXPECT_EQ(CellsText(t, 24, 0, 15), "waits ended: 1 ");
  const auto shots = run.Shots();
  ASSERT_EQ(shots.size(), 1u);
  ExpectTerminalShows(run.term, shots[0]);
  ExpectRestored(run.term);
}

TEST_F(Terminal, EachKeyEndsExactlyOneWait) {
  // A letter, F1, Up, Ctrl+Left, a lone Esc, a UTF-8 letter.
  const std::string keys[] = {"x", "\x1bOP", "\x1b[A", "\x1b[1;5D", "\x1b", "\xc3\xa9"};
  ScenarioRun run;
  ASSERT_TRUE(StartAtPrompt(run, "intro", std::to_string(std::size(keys)), 23));
  int ended = 0;
  for (const std::string& key : keys) {
    SCOPED_TRACE(ended);
    SendKeys(run.term, key);
    ++ended;
    // Were a key taken as several, the count would run past the keys sent
    // and the program would end early.
    ASSERT_TRUE(WaitForText(run.term, 24, 0, "waits ended: " + std::to_string(ended)));
    if (ended < static_cast<int>(std::size(keys))) {
      EXPECT_FALSE(run.term.ended);
    }
  }
  ASSERT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 0);
  ExpectRestored(run.term);
}

TEST_F(Terminal, AResizeDuringAWaitDrawsTheScreenAgain) {
  ScenarioRun run;
  ASSERT_TRUE(StartAtPrompt(run, "intro", "1", 23));
  // A terminal may move or lose its cells when resized; this one loses them.
  ResizePty(run.term, 30, 90);
  vterm_input_write(run.term.vt, "\x1b[2J", 4);
  ASSERT_TRUE(WaitForText(run.term, 0, 22, " QUORVEL OS2 HARD DISK INSTALLATION "));
  EXPECT_TRUE(WaitForText(run.term, 23, 0, kPrompt));
  SendKeys(run.term, "x");
  ASSERT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 0);
  const auto shots = run.Shots();
  ASSERT_EQ(shots.size(), 1u);
  ExpectTerminalShows(run.term, shots[0]);
}

TEST_F(Terminal, CtrlCAtAWaitClearsTheScreenAndCancels) {
  ScenarioRun run;
  ASSERT_TRUE(StartAtPrompt(run, "intro", "1", 23));
  SendKeys(run.term, "\x03");
  ASSERT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 1);
  EXPECT_EQ(CellsText(run.term, 0, 0, 80), "Dvsetup cancelled" + std::string(63, ' '));
  for (int r = 1; r < 25; ++r) EXPECT_EQ(CellsText(run.term, r, 0, 80), std::string(80, ' ')) << r;
  EXPECT_EQ(CursorOf(run.term).row, 1);
  EXPECT_EQ(CursorOf(run.term).col, 0);
  ExpectRestored(run.term);
}

TEST_F(Terminal, EndingSignalsRestoreTheTerminal) {
  // SIGINT: Ctrl+C in a program that has registered no handler for it.
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    ScenarioRun run;
    ASSERT_TRUE(StartAtPrompt(run, "cursor", "", 13));
    EXPECT_FALSE(run.term.cursorVisible);
    if (sig == SIGINT) {
      SendKeys(run.term, "\x03");
    } else {
      kill(run.term.pid, sig);
    }
    ASSERT_TRUE(WaitForEnd(run.term));
    EXPECT_EQ(run.term.status, 128 + sig);
    ExpectRestored(run.term);
  }
}

TEST_F(Terminal, TheKeyWaitTakesCtrlCAsTheBreakEvenInBinaryMode) {
  ScenarioRun cancelled;
  ASSERT_TRUE(StartAtPrompt(cancelled, "binary", "", 1));
  SendKeys(cancelled.term, "\x03");
  ASSERT_TRUE(WaitForEnd(cancelled.term));
  EXPECT_EQ(cancelled.term.status, 1);
  EXPECT_EQ(CellsText(cancelled.term, 0, 0, 18), "Dvsetup cancelled ");
  ExpectRestored(cancelled.term);

  // After the wait the keyboard is in binary mode again, where Ctrl+C is a key.
  ScenarioRun keyed;
  ASSERT_TRUE(StartAtPrompt(keyed, "binary", "", 1));
  SendKeys(keyed.term, "x");
  ASSERT_TRUE(WaitForText(keyed.term, 2, 0, "binary again"));
  // Until the next wait has begun, Ctrl+C is still the terminal's signal.
  ASSERT_TRUE(WaitForKeyWait(keyed.term));
  SendKeys(keyed.term, "\x03");
  ASSERT_TRUE(WaitForEnd(keyed.term));
  EXPECT_EQ(keyed.term.status, 0);
  EXPECT_EQ(CellsText(keyed.term, 2, 0, 23), "binary again key 03/2E ");
  ExpectRestored(keyed.term);
}

TEST_F(Terminal, HidingAndShowingTheCursorKeepsItsShape) {
  ScenarioRun run;
  ASSERT_TRUE(StartAtPrompt(run, "cursor", "", 13));
  SendKeys(run.term, "k");
  ASSERT_TRUE(WaitForEnd(run.term));
  const auto shots = run.Shots();
  ASSERT_EQ(shots.size(), 4u);
  const CursorShape visible = shots[0].cursor;
  EXPECT_EQ(visible.attr, 0);
  EXPECT_EQ(shots[1].cursor.attr, kCursorHidden);
  for (const CellScreen& s : shots) {
    EXPECT_EQ(s.cursor.start, visible.start);
    EXPECT_EQ(s.cursor.end, visible.end);
    EXPECT_EQ(s.cursor.width, visible.width);
  }
  EXPECT_EQ(shots[2].cursor.attr, 0);
  EXPECT_EQ(shots[3].cursor.attr, 0);  // showing a visible cursor changes nothing
  ExpectRestored(run.term);
}

TEST_F(Terminal, AFailureReportReachesTheScreenInTheOrderOfItsPrints) {
  PtyTerminal term;
  PtyOptions options;
  options.args = {"Dvsetup", "clear", "open:A:\\MISC\\X.DB"};
  StartOnPty(term, REPORT_DRIVER, options);
  ASSERT_TRUE(WaitForEnd(term));
  EXPECT_EQ(term.status, 1);
  const std::string rows[] = {"", "Installation Unsuccessful - Error Code: 5", "",
                              "Cannot open file A:\\MISC\\X.DB : Error 0",
                              "Dvsetup terminated abnormally", ""};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(CellsText(term, r, 0, 80), rows[r] + std::string(80 - rows[r].size(), ' ')) << r;
  }
  EXPECT_EQ(CursorOf(term).row, 5);
  ExpectRestored(term);
  ClosePty(term);
}

}  // namespace
