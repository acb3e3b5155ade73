// SPDX-License-Identifier: MIT
// The teletype rules of the cell screen.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/cell_screen.h"

namespace {

// Each test starts from a fresh CellScreen, sets the cursor or some cells, sends a string through
// Write to TeletypeWrite, then compares the cursor, cells or bell count. Write passes the string's
// own length, so a zero byte goes through like any other. Rows run from 0 to 24 and columns from 0
// to 79.
void Write(CellScreen& screen, const std::string& bytes) {
  TeletypeWrite(screen, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                  bytes.size()));
}

struct TtyCase {
  const char* name;
  int row, column;
  // A std::string and not a const char*, since the NUL case needs a byte that would end a C
  // string.
  std::string bytes;
  int endRow, endColumn;
  int cellRow, cellColumn;  // a cell that must hold cellCh afterwards
  std::uint8_t cellCh;
};

TEST(Teletype, MovesTheCursorAsEachByteSays) {
  // In the wrap case x and y fill columns 78 and 79 of row 3, so z lands in row 4, column 0. Tab
  // stops are 8 apart: after 77 comes 80, which is off the row.
  const TtyCase cases[] = {
      {"glyphs advance", 0, 0, "ab", 0, 2, 0, 1, 'b'},
      {"wrap after column 79", 3, 78, "xyz", 4, 1, 4, 0, 'z'},
      {"CR to column 0", 5, 40, "\r", 5, 0, 5, 40, ' '},
      {"LF keeps the column", 5, 40, "\n", 6, 40, 6, 40, ' '},
      {"0x04 is a glyph", 2, 2, "\x04", 2, 3, 2, 2, 0x04},
      {"ESC is a glyph", 2, 2, "\x1b[", 2, 4, 2, 2, 0x1B},
      {"NUL is a glyph", 2, 2, std::string(1, '\0'), 2, 3, 2, 2, 0x00},
      {"BS goes back", 2, 5, "\b", 2, 4, 2, 5, ' '},
      {"BS stops at column 0", 2, 0, "\b", 2, 0, 2, 0, ' '},
      {"TAB to the next stop", 2, 5, "\t", 2, 8, 2, 5, ' '},
      {"TAB past the last stop wraps", 2, 77, "\t", 3, 0, 2, 77, ' '},
      {"CR LF", 7, 33, "\r\n", 8, 0, 7, 33, ' '},
  };
  for (const TtyCase& c : cases) {
    SCOPED_TRACE(c.name);
    CellScreen screen;
    screen.row = c.row;
    screen.column = c.column;
    Write(screen, c.bytes);
    EXPECT_EQ(screen.row, c.endRow);
    EXPECT_EQ(screen.column, c.endColumn);
    EXPECT_EQ(CellAt(screen, c.cellRow, c.cellColumn).ch, c.cellCh);
  }
}

TEST(Teletype, LfOnTheLastRowScrollsTheWholeScreen) {
  CellScreen screen;
  CellAt(screen, 0, 0).ch = 'a';
  CellAt(screen, 1, 0).ch = 'b';
  // Character and attribute must move up together, from row 24 to row 23.
  CellAt(screen, 24, 7) = Cell{'z', 0x1E};
  screen.row = 24;
  screen.column = 3;
  Write(screen, "\n");
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.column, 3);
  EXPECT_EQ(CellAt(screen, 0, 0).ch, 'b');
  EXPECT_EQ(CellAt(screen, 23, 7), (Cell{'z', 0x1E}));
  EXPECT_EQ(CellAt(screen, 24, 7), kBlankCell);
}

TEST(Teletype, WrapOnTheLastCellScrolls) {
  CellScreen screen;
  screen.row = 24;
  screen.column = 79;
  // The wrap comes with the glyph itself, not with the next one, so w has already scrolled up to
  // row 23.
  Write(screen, "w");
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.column, 0);
  EXPECT_EQ(CellAt(screen, 23, 79).ch, 'w');
  EXPECT_EQ(CellAt(screen, 24, 79), kBlankCell);
}

TEST(Teletype, GlyphsKeepTheAttributeAndBellsTouchNoCell) {
  CellScreen screen;
  CellAt(screen, 0, 0).attr = 0x4F;
  Write(screen, "q\a\a");
  EXPECT_EQ(CellAt(screen, 0, 0), (Cell{'q', 0x4F}));
  EXPECT_EQ(CellAt(screen, 0, 1), kBlankCell);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.bells, 2);
}

}  // namespace
