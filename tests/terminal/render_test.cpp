// SPDX-License-Identifier: MIT
// Terminal output of the cell screen, fed to libvterm: only changed cells
// are sent, into the top-left 25x80 cells of any terminal size.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "platform/console/screen_render.h"

namespace {

// Feeds what RenderChanges returns into an in-memory libvterm terminal and reads the cells back,
// so the tests judge the picture a terminal would show and not the escape sequences. A test fills
// a CellScreen, renders it against a ShownScreen and feeds the result to a Vt. The ShownScreen
// carries what was sent before from one call to the next, so tests of repeated output pass the
// same one again. Vt owns its VTerm, and the screen pointer is valid only as long as that lives.
struct Vt {
  explicit Vt(int rows, int columns) : vt(vterm_new(rows, columns)) {
    // Without UTF-8 mode the bytes of one box glyph would be read as several characters.
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    // libvterm needs a reset before the screen is used; 1 asks for a hard one.
    vterm_screen_reset(screen, 1);
  }
  ~Vt() { vterm_free(vt); }
  void Feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
    return cell;
  }
  char32_t Char(int row, int column) const {
    // A cell with no character has 0 here, which the tests treat as a blank.
    const std::uint32_t ch = Cell(row, column).chars[0];
    return ch == 0 ? U' ' : static_cast<char32_t>(ch);
  }
  VTerm* vt;
  VTermScreen* screen;
};

void PutText(CellScreen& screen, int row, int column, std::string_view text) {
  for (char c : text) CellAt(screen, row, column++).ch = static_cast<std::uint8_t>(c);
}

TEST(Render, SendsOnlyTheCellsThatChanged) {
  CellScreen screen;
  PutText(screen, 3, 0, "hello");
  ShownScreen shown;
  Vt whole(25, 80);
  whole.Feed(RenderChanges(shown, screen, 25, 80, true, false));

  CellAt(screen, 10, 10).ch = 'Z';
  CellAt(screen, 10, 11).ch = 0xC9;
  const std::string change = RenderChanges(shown, screen, 25, 80, true, false);
  // The blank second terminal gets the second output alone, so whatever it shows was sent in that
  // change; "hello" must be missing here but still stand in the first terminal.
  Vt fresh(25, 80);
  fresh.Feed(change);
  EXPECT_EQ(fresh.Char(10, 10), U'Z');
  EXPECT_EQ(fresh.Char(10, 11), U'\u2554');
  EXPECT_EQ(fresh.Char(3, 0), U' ') << "unchanged cells are sent again";
  whole.Feed(change);
  EXPECT_EQ(whole.Char(3, 0), U'h');
  EXPECT_EQ(whole.Char(10, 10), U'Z');
  EXPECT_EQ(RenderChanges(shown, screen, 25, 80, true, false), "");
}

TEST(Render, ASmallerTerminalIsClippedWithoutWrapping) {
  CellScreen screen;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      // Each row has its own letter, 'A' in row 0 to 'J' in row 9, so a row that wrapped or
      // scrolled into another shows up as a wrong letter.
      CellAt(screen, row, column).ch = static_cast<std::uint8_t>('A' + row);
    }
  }
  ShownScreen shown;
  Vt small(10, 40);
  small.Feed(RenderChanges(shown, screen, 10, 40, true, false));
  for (int row = 0; row < 10; ++row) {
    EXPECT_EQ(small.Char(row, 0), U'A' + row);
    EXPECT_EQ(small.Char(row, 39), U'A' + row);
  }
}

TEST(Render, ABiggerTerminalKeepsItsOtherCells) {
  Vt big(30, 100);
  for (int row = 0; row < 30; ++row) {
    // Cursor addresses count from 1, so row 0 is sent as "1;1H".
    big.Feed("\x1b[" + std::to_string(row + 1) + ";1H" + std::string(100, 'x'));
  }
  CellScreen screen;
  PutText(screen, 0, 0, "hi");
  ShownScreen shown;
  big.Feed(RenderChanges(shown, screen, 30, 100, true, false));
  EXPECT_EQ(big.Char(0, 0), U'h');
  // The last cell inside 25x80 is overwritten with a blank, while its neighbours outside keep
  // their 'x'.
  EXPECT_EQ(big.Char(24, 79), U' ');
  EXPECT_EQ(big.Char(0, 80), U'x');
  EXPECT_EQ(big.Char(24, 99), U'x');
  EXPECT_EQ(big.Char(25, 0), U'x');
}

TEST(Render, AResizeSendsEverythingAgain) {
  CellScreen screen;
  PutText(screen, 0, 0, "hi");
  ShownScreen shown;
  RenderChanges(shown, screen, 25, 80, true, false);
  Vt resized(24, 80);
  // The cells are unchanged and this terminal starts blank, so the 'i' can only come from a full
  // resend.
  resized.Feed(RenderChanges(shown, screen, 24, 80, true, false));
  EXPECT_EQ(resized.Char(0, 1), U'i');
}

TEST(Render, AttributesBecomeColours) {
  CellScreen screen;
  CellAt(screen, 0, 0) = Cell{'c', 0x1E};  // yellow on blue
  CellAt(screen, 0, 1) = Cell{'d', 0x07};
  CellAt(screen, 0, 2) = Cell{'e', 0x9E};  // the same, blinking
  ShownScreen shown;
  Vt vt(25, 80);
  vt.Feed(RenderChanges(shown, screen, 25, 80, true, false));
  const VTermScreenCell coloured = vt.Cell(0, 0);
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&coloured.fg));
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&coloured.bg));
  EXPECT_EQ(coloured.fg.indexed.idx, 11);  // bright yellow
  EXPECT_EQ(coloured.bg.indexed.idx, 4);   // blue
  EXPECT_FALSE(coloured.attrs.blink);
  const VTermScreenCell blinking = vt.Cell(0, 2);
  EXPECT_TRUE(blinking.attrs.blink);
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&blinking.fg));
  EXPECT_EQ(blinking.fg.indexed.idx, 11);
  EXPECT_EQ(blinking.bg.indexed.idx, 4);
  const VTermScreenCell plain = vt.Cell(0, 1);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&plain.fg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&plain.bg));
}

TEST(Render, OutsideUtf8TheLookAlikesAreSent) {
  CellScreen screen;
  CellAt(screen, 0, 0).ch = 0xC9;
  CellAt(screen, 0, 1).ch = 0xCD;
  CellAt(screen, 0, 2).ch = 0x04;
  ShownScreen shown;
  const std::string out = RenderChanges(shown, screen, 25, 80, false, false);
  for (unsigned char c : out) EXPECT_LT(c, 0x80);
  Vt vt(25, 80);
  vt.Feed(out);
  EXPECT_EQ(vt.Char(0, 0), U'+');
  EXPECT_EQ(vt.Char(0, 1), U'=');
  EXPECT_EQ(vt.Char(0, 2), U'*');
}

}  // namespace
