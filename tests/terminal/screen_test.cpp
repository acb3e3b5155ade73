// SPDX-License-Identifier: MIT
// The screen primitives on a real pseudo-terminal: the cell screen after
// each operation, and the terminal showing the same cells at the end.
#include <gtest/gtest.h>

#include <array>

#include "tests/terminal/screen_checks.h"

namespace {

using Screen = OnPty;

// top-left, top edge, top-right, bottom-left, bottom edge, bottom-right, side
using Frame = std::array<std::uint8_t, 7>;
// Runs driver scenarios on a pseudo-terminal and checks the snapshots they leave, cell by cell.
// RunScenario covers scenarios that end without a key: it starts the driver, waits for its end and
// compares the last snapshot with the terminal. Tests that need a key, another size or another
// locale take these steps themselves. Snapshots are numbered by the order of the driver's Snap
// calls, so a change in a scenario there shifts the indexes here.
constexpr Frame kSingle = {0xDA, 0xC4, 0xBF, 0xC0, 0xC4, 0xD9, 0xB3};
constexpr Frame kDouble = {0xC9, 0xCD, 0xBB, 0xC8, 0xCD, 0xBC, 0xBA};

std::uint8_t Ch(const CellScreen& s, int row, int column) { return CellAt(s, row, column).ch; }

void ExpectFrame(const CellScreen& s, int top, int left, int bottom, int right, const Frame& f) {
  EXPECT_EQ(Ch(s, top, left), f[0]);
  EXPECT_EQ(Ch(s, top, right), f[2]);
  EXPECT_EQ(Ch(s, bottom, left), f[3]);
  EXPECT_EQ(Ch(s, bottom, right), f[5]);
  // Both loops leave out the corners, so a box two rows high has no side cells to check and one
  // two columns wide has no edge cells.
  for (int c = left + 1; c < right; ++c) {
    EXPECT_EQ(Ch(s, top, c), f[1]) << "top edge, column " << c;
    EXPECT_EQ(Ch(s, bottom, c), f[4]) << "bottom edge, column " << c;
  }
  for (int r = top + 1; r < bottom; ++r) {
    EXPECT_EQ(Ch(s, r, left), f[6]) << "side, row " << r;
    EXPECT_EQ(Ch(s, r, right), f[6]) << "side, row " << r;
  }
  // Blanks beside the top corners show that the edge did not run over; the box therefore needs a
  // free column on either side.
  EXPECT_EQ(Ch(s, top, left - 1), 0x20);
  EXPECT_EQ(Ch(s, top, right + 1), 0x20);
}

void ExpectCursor(const CellScreen& s, int row, int column) {
  EXPECT_EQ(s.row, row);
  EXPECT_EQ(s.column, column);
}

PtyOptions Sized(int rows, int columns) {
  PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  return options;
}

PtyOptions InLocale(const std::string& locale) {
  PtyOptions options;
  options.locale = locale;
  return options;
}

std::vector<CellScreen> RunScenario(ScenarioRun& run, const std::string& scenario,
                                    const std::string& arg = "") {
  StartScenario(run, scenario, arg);
  EXPECT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 0);
  std::vector<CellScreen> shots = run.Shots();
  // Without snapshots there is nothing to compare, so callers assert the count themselves before
  // they index.
  if (!shots.empty()) ExpectTerminalShows(run.term, shots.back());
  return shots;
}

TEST_F(Screen, DrawBoxBothStylesAndNarrowBoxes) {
  ScenarioRun run;
  const auto shots = RunScenario(run, "frames");
  ASSERT_EQ(shots.size(), 4u);
  ExpectFrame(shots[0], 1, 1, 5, 20, kSingle);
  // Drawing ends on the right side's last cell, in row 5 - 1 = 4. A box without side rows leaves
  // the cursor on its bottom right corner instead.
  ExpectCursor(shots[0], 4, 20);
  ExpectFrame(shots[1], 1, 30, 2, 50, kDouble);  // no side rows
  ExpectCursor(shots[1], 2, 50);
  ExpectFrame(shots[2], 7, 1, 10, 2, kDouble);  // corners only on both edges
  ExpectCursor(shots[2], 9, 2);
  ExpectFrame(shots[3], 7, 30, 9, 40, kSingle);  // any style but 2 is single
  // This cell lies inside the first box: only the outline is drawn.
  EXPECT_EQ(CellAt(shots[3], 3, 10), kBlankCell);
}

TEST_F(Screen, BannerCentresTheTitleAndPlacesTheReleaseLabel) {
  const struct {
    std::string title;
    int column;
  } cases[] = {
      {" QUORVEL OS2 HARD DISK INSTALLATION ", 22},
      {" QUORVEL OS2 HARD DISK INSTALLATION", 22},
      {"X", 39},
  };
  // The title starts at (80 - length) / 2, rounded down: 36 characters give 22, 35 give 22 as
  // well, and 1 gives 39.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ScenarioRun run;
    const auto shots = RunScenario(run, "banner", c.title);
    ASSERT_EQ(shots.size(), 1u);
    const CellScreen& s = shots[0];
    const int end = c.column + static_cast<int>(c.title.size());
    EXPECT_EQ(ModelText(s, 0, c.column, static_cast<int>(c.title.size())), c.title);
    EXPECT_EQ(Ch(s, 0, c.column - 1), 0xCD);
    EXPECT_EQ(Ch(s, 0, end), 0xCD);
    // The label with a piece of the bottom edge on either side takes 16 cells, centred from column
    // (80 - 16) / 2 = 32.
    EXPECT_EQ(ModelText(s, 22, 32, 16), "\u2550 Release 2.05 \u2550");
    EXPECT_EQ(Ch(s, 0, 0), 0xC9);
    EXPECT_EQ(Ch(s, 22, 79), 0xBC);
    for (int r = 1; r < 22; ++r) {
      EXPECT_EQ(Ch(s, r, 0), 0xBA);
      EXPECT_EQ(Ch(s, r, 79), 0xBA);
    }
    // The two rows below the frame stay blank, and the cursor waits at the start of the first.
    EXPECT_EQ(ModelText(s, 23, 0, 80) + ModelText(s, 24, 0, 80), std::string(160, ' '));
    ExpectCursor(s, 23, 0);
  }
}

TEST_F(Screen, ClosingScreensWaitForNoKey) {
  const std::pair<std::string, std::string> cases[] = {
      {"success", "\u2666 Quorvel Devaro has been successfully installed."},
      {"failure", "\u2666 Quorvel Devaro Installation UNSUCCESSFUL!"},
  };
  for (const auto& [which, line] : cases) {
    SCOPED_TRACE(which);
    ScenarioRun run;
    const auto shots = RunScenario(run, "closing", which);  // no key is sent
    ASSERT_EQ(shots.size(), 1u);
    const CellScreen& s = shots[0];
    const int width = static_cast<int>(line.size()) - 2;  // the diamond is 3 bytes
    EXPECT_EQ(ModelText(s, 2, 2, width), line);
    EXPECT_EQ(ModelText(s, 0, 22, 36), " QUORVEL OS2 HARD DISK INSTALLATION ");
    for (int r = 1; r <= 21; ++r) {
      for (int c = 1; c <= 78; ++c) {
        // The message's own cells are skipped; the rest of the frame's inside must be blank in
        // character and attribute.
        if (r == 2 && c >= 2 && c < 2 + width) continue;
        EXPECT_EQ(CellAt(s, r, c), kBlankCell) << r << "," << c;
      }
    }
    ExpectCursor(s, 23, 0);
  }
}

TEST_F(Screen, TextPagesStartAtRowOneColumnTwo) {
  ScenarioRun run;
  const auto shots = RunScenario(run, "pages");
  ASSERT_EQ(shots.size(), 3u);
  ExpectCursor(shots[0], 10, 10);  // an empty page writes nothing
  EXPECT_EQ(shots[0].cells, CellScreen{}.cells);
  ExpectCursor(shots[1], 1, 3);  // a single space
  EXPECT_EQ(ModelText(shots[2], 1, 0, 8), "  first ");
  // Byte 0x04 is shown as a glyph in one cell and not acted on as a control code.
  EXPECT_EQ(ModelText(shots[2], 2, 0, 11), "  \u2666 second ");
  // The second line puts 8 characters from column 2 on, so the cursor ends in column 10; the empty
  // entry that closes the page does not move it.
  ExpectCursor(shots[2], 2, 10);
}

TEST_F(Screen, ScrollWindowMovesOneRectangleAndFillsWithBlanks) {
  ScenarioRun run;
  const auto shots = RunScenario(run, "scroll");
  ASSERT_EQ(shots.size(), 6u);
  // The driver sets the cursor to 20,5 before the first snapshot, and neither scrolling nor
  // clearing may move it.
  for (const CellScreen& s : shots) ExpectCursor(s, 20, 5);
  // Asking for 13 cells from column 9 takes in the rectangle's columns 10 to 20 and one outside
  // cell on either side.
  auto row = [](const CellScreen& s, int r, int from, int count) {
    return ModelText(s, r, from, count);
  };
  // Row 6 was filled with 'G' ('A' + 6) on cells of attribute 0x1E, and a cell beside the
  // rectangle keeps both.
  const Cell coloured{'G', 0x1E};
  // Up by one inside rows 2-6, columns 10-20.
  EXPECT_EQ(row(shots[1], 2, 9, 13), "CDDDDDDDDDDDC");
  EXPECT_EQ(row(shots[1], 5, 9, 13), "FGGGGGGGGGGGF");
  EXPECT_EQ(row(shots[1], 6, 9, 13), "G           G");
  EXPECT_EQ(CellAt(shots[1], 6, 10), kBlankCell);
  EXPECT_EQ(CellAt(shots[1], 6, 9), coloured);
  // Down by two.
  EXPECT_EQ(row(shots[2], 2, 10, 11), std::string(11, ' '));
  EXPECT_EQ(row(shots[2], 3, 10, 11), std::string(11, ' '));
  // The first scroll left D, E, F, G and a blank row in rows 2 to 6; two rows down, D lands in row
  // 4 and F in row 6.
  EXPECT_EQ(row(shots[2], 4, 10, 11), std::string(11, 'D'));
  EXPECT_EQ(row(shots[2], 6, 10, 11), std::string(11, 'F'));
  // More lines than the rectangle's height blank it.
  for (int r = 2; r <= 6; ++r) {
    // The outside letter comes from the picture before any scroll, such as 'C' for row 2.
    const std::string side = row(shots[0], r, 9, 1);
    EXPECT_EQ(row(shots[3], r, 9, 13), side + std::string(11, ' ') + side);
  }
  // 0 lines means 25: the whole rectangle.
  for (int r = 10; r <= 12; ++r) EXPECT_EQ(row(shots[4], r, 0, 80), std::string(80, ' '));
  // Rows 9 and 13 border the blanked rectangle and keep their letters.
  EXPECT_EQ(row(shots[4], 9, 0, 1), "J");
  EXPECT_EQ(row(shots[4], 13, 0, 1), "N");
  // ClearScreen blanks everything with attribute 0x07.
  EXPECT_EQ(shots[5].cells, CellScreen{}.cells);
}

TEST_F(Screen, RepeatCharKeepsTheCursorAndWritesNothingForZero) {
  ScenarioRun run;
  const auto shots = RunScenario(run, "repeat");
  ASSERT_EQ(shots.size(), 2u);
  // The ten stars fill columns 5 to 14; the text also covers one blank on either side.
  EXPECT_EQ(ModelText(shots[0], 3, 4, 12), " ********** ");
  ExpectCursor(shots[0], 3, 5);
  EXPECT_EQ(shots[1].cells, shots[0].cells);
  ExpectCursor(shots[1], 3, 5);
}

TEST_F(Screen, ConsoleWritePassesBytesUnchanged) {
  ScenarioRun run;
  StartScenario(run, "write");
  // The driver takes its third snapshot only after this wait, so the key has to be sent before the
  // end can be awaited.
  ASSERT_TRUE(WaitForText(run.term, 12, 0, "Press any key to continue...."));
  SendKeys(run.term, "k");
  ASSERT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 0);
  const auto shots = run.Shots();
  ASSERT_EQ(shots.size(), 3u);
  // A lone LF goes down one row in the same column.
  EXPECT_EQ(ModelText(shots[0], 5, 10, 2) + ModelText(shots[0], 6, 12, 2), "abcd");
  // "ab" leaves the cursor in column 12, the LF keeps that column, and "cd" moves it on to 14.
  ExpectCursor(shots[0], 6, 14);
  // A lone CR goes back to column 0 of the same row.
  ExpectCursor(shots[1], 6, 0);
  // The message's leading LF moves down first, in the cursor's column.
  EXPECT_EQ(ModelText(shots[2], 10, 0, 80), std::string(80, ' '));
  EXPECT_EQ(ModelText(shots[2], 11, 5, 38), "Please insert Devaro DISK I in drive A");
  EXPECT_EQ(ModelText(shots[2], 12, 0, 30), "Press any key to continue.... ");
  ExpectCursor(shots[2], 13, 0);
  ExpectTerminalShows(run.term, shots.back());
}

TEST_F(Screen, ClearScreenLeavesCellsOutside25By80Alone) {
  ScenarioRun run;
  // Thirty lines of 99 characters, the last without a newline, fill this terminal without
  // scrolling, so line r stays in row r.
  StartScenario(run, "tall", "", Sized(30, 100));
  ASSERT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 0);
  for (int r = 0; r < 30; ++r) {
    std::string line = "line " + std::to_string(r) + " ";
    line.resize(99, static_cast<char>('a' + r % 26));
    // Column 99 is never written and reads as a blank.
    line += ' ';
    if (r < 25) {
      EXPECT_EQ(CellsText(run.term, r, 0, 80), std::string(80, ' ')) << r;
      // Right of column 80 the old line must still stand, from its 81st character on.
      EXPECT_EQ(CellsText(run.term, r, 80, 20), line.substr(80)) << r;
    } else {
      EXPECT_EQ(CellsText(run.term, r, 0, 100), line) << r;
    }
  }
}

TEST_F(Screen, ASmallerTerminalShowsTheTopLeftPart) {
  ScenarioRun run;
  StartScenario(run, "banner", " QUORVEL OS2 HARD DISK INSTALLATION ",
                Sized(20, 60));
  ASSERT_TRUE(WaitForEnd(run.term));
  const auto shots = run.Shots();
  ASSERT_EQ(shots.size(), 1u);
  // The snapshot still holds all 25x80 cells; only the part that fits is compared.
  ExpectTerminalShows(run.term, shots[0], 20, 60);
}

TEST_F(Screen, OutsideUtf8TheFrameIsDrawnInAscii) {
  ScenarioRun run;
  StartScenario(run, "banner", "T", InLocale("C"));
  ASSERT_TRUE(WaitForEnd(run.term));
  const auto shots = run.Shots();
  ASSERT_EQ(shots.size(), 1u);
  // The corner 0xC9 becomes '+' and the edge 0xCD '='.
  EXPECT_EQ(CellsText(run.term, 0, 0, 3), "+==");
  ExpectTerminalShows(run.term, shots[0], 25, 80, false);
}

TEST_F(Screen, RedirectedOutputGoesToItsFileWhileCellsReachTheScreen) {
  ScenarioRun run;
  const std::string file = (run.dir.path / "out").string();
  // The driver itself puts the file in place of its standard output, after it has started on the
  // terminal.
  StartScenario(run, "success-redirected", file);
  ASSERT_TRUE(WaitForEnd(run.term));
  EXPECT_EQ(run.term.status, 0);
  // The file gets the texts alone, with 0x04 as its raw byte and no frame characters.
  EXPECT_EQ(ReadFile(file),
            " QUORVEL OS2 HARD DISK INSTALLATION \r\n Release 2.05 \r\n"
            " \x04 Quorvel Devaro has been successfully installed. ");
  std::string edge;
  for (int i = 0; i < 78; ++i) edge += "\u2550";
  // The top edge is unbroken, 78 cells between two corners, because the title went to the file.
  EXPECT_EQ(CellsText(run.term, 0, 0, 80), "\u2554" + edge + "\u2557");
  EXPECT_EQ(CellsText(run.term, 2, 1, 78), std::string(78, ' '));
  const auto shots = run.Shots();
  ASSERT_EQ(shots.size(), 1u);
  ExpectCursor(shots[0], 23, 0);
  ExpectTerminalShows(run.term, shots[0]);
}

}  // namespace
