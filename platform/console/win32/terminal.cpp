// SPDX-License-Identifier: MIT
// The console on Windows: the cell screen is drawn into the console's
// visible window with WriteConsoleOutputW (code page 437 through the
// platform's own table, the attribute byte as the console's own colours),
// keys are read from its input (terminal_keys.cpp). There is a console
// only when standard input is one: with a pipe the keys are its bytes
// (kbd_calls.cpp). A window smaller than the screen shows a notice on its
// last line while the program runs. The console's modes, cursor and the
// window's place are put back at every end.
#include "platform/console/terminal.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/console/cell_screen.h"
#include "platform/console/screen_render.h"
#include "platform/base/cp437.h"
#include "platform/console/win32/terminal.h"

namespace {

enum class State { Unknown, Absent, Found, Engaged };

struct Console {
  State state = State::Unknown;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD foundInMode = 0;
  DWORD foundOutMode = 0;
  CONSOLE_CURSOR_INFO foundCursor{};
  SHORT top = 0;   // the window's first row and column when taken over
  SHORT left = 0;
  bool outIsConsole = false;
  bool errIsConsole = false;
};

Console& AttachedConsole() {
  static Console console;
  return console;
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

}  // namespace

bool ConsoleAvailable() {
  Console& c = AttachedConsole();
  if (c.state == State::Unknown) {
    c.state = State::Absent;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (IsConsole(in)) {
      c.out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (IsConsole(c.out)) {
        c.in = in;
        c.state = State::Found;
      } else if (c.out != INVALID_HANDLE_VALUE) {
        CloseHandle(c.out);
        c.out = INVALID_HANDLE_VALUE;
      }
    }
  }
  return c.state == State::Found || c.state == State::Engaged;
}

bool ConsoleEngage() {
  Console& c = AttachedConsole();
  if (c.state == State::Engaged) return true;
  if (!ConsoleAvailable()) return false;
  c.outIsConsole = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  c.errIsConsole = IsConsole(GetStdHandle(STD_ERROR_HANDLE));
  GetConsoleMode(c.in, &c.foundInMode);
  GetConsoleMode(c.out, &c.foundOutMode);
  GetConsoleCursorInfo(c.out, &c.foundCursor);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(c.out, &info)) {
    c.top = info.srWindow.Top;
    c.left = info.srWindow.Left;
  }
  // Keys typed while no wait is on are kept as typed for the next wait,
  // never echoed or edited as a line.
  SetConsoleMode(c.in, (c.foundInMode & ~(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT)) |
                           ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
  c.state = State::Engaged;
  return true;
}

bool HandleIsConsole(std::uint16_t handle) {
  const Console& c = AttachedConsole();
  if (c.state != State::Engaged) return false;
  return handle == 1 ? c.outIsConsole : handle == 2 ? c.errIsConsole : false;
}

namespace {

struct WindowSize {
  int rows = kScreenRows;  // of the console's window
  int columns = kScreenColumns;
  SHORT bufferRows = kScreenRows;  // of its buffer, which may be no larger
  SHORT bufferColumns = kScreenColumns;
};

WindowSize SizeOf(const Console& c) {
  WindowSize size;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(c.out, &info)) {
    size.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    size.columns = info.srWindow.Right - info.srWindow.Left + 1;
    size.bufferRows = info.dwSize.Y;
    size.bufferColumns = info.dwSize.X;
  }
  return size;
}

// The window's last line holds the notice, reversed, and blanks after it.
void DrawSizeNotice(const Console& c, int rows, int columns) {
  const std::string notice = SizeNotice(rows, columns);
  std::vector<CHAR_INFO> line(static_cast<std::size_t>(columns));
  for (std::size_t i = 0; i < line.size(); ++i) {
    line[i].Char.UnicodeChar = i < notice.size() ? static_cast<wchar_t>(notice[i]) : L' ';
    line[i].Attributes = i < notice.size() ? 0x70 : 0x07;
  }
  const auto row = static_cast<SHORT>(c.top + rows - 1);
  SMALL_RECT area{c.left, row, static_cast<SHORT>(c.left + columns - 1), row};
  WriteConsoleOutputW(c.out, line.data(), COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0},
                      &area);
}

void SetCursor(const Console& c, const CellScreen& screen, bool inView) {
  CONSOLE_CURSOR_INFO cursor{};
  cursor.bVisible = inView && screen.cursor.attr != kCursorHidden;
  // The shape's scan lines (of 16) as a share of the cell.
  const int lines = std::clamp<int>(screen.cursor.end - screen.cursor.start + 1, 1, 16);
  cursor.dwSize = static_cast<DWORD>(std::max(1, lines * 100 / 16));
  SetConsoleCursorInfo(c.out, &cursor);
  // The console scrolls its window to the cursor: one outside the window
  // stays where it is, hidden.
  if (inView) {
    SetConsoleCursorPosition(c.out, COORD{static_cast<SHORT>(c.left + screen.column),
                                          static_cast<SHORT>(c.top + screen.row)});
  }
}

// The whole screen is written at every picture, so a resized window is
// drawn again in full. While the program runs, a window smaller than the
// screen says so on its last line; the last picture shows the cells there.
void Present(bool whileRunning) {
  Console& c = AttachedConsole();
  if (c.state != State::Engaged) return;
  CellScreen& screen = Screen();
  std::vector<CHAR_INFO> cells(kScreenCells);
  for (int i = 0; i < kScreenCells; ++i) {
    const Cell cell = screen.cells[static_cast<std::size_t>(i)];
    cells[static_cast<std::size_t>(i)].Char.UnicodeChar =
        cell.ch == 0 ? L' ' : static_cast<wchar_t>(Cp437ToUnicode(cell.ch));
    cells[static_cast<std::size_t>(i)].Attributes = cell.attr;
  }
  const WindowSize size = SizeOf(c);
  const int rows = size.rows;
  const int columns = size.columns;
  // Cut to the buffer: a console may refuse a write that goes past it.
  SMALL_RECT area{c.left, c.top,
                  static_cast<SHORT>(std::min(c.left + kScreenColumns, +size.bufferColumns) - 1),
                  static_cast<SHORT>(std::min(c.top + kScreenRows, +size.bufferRows) - 1)};
  WriteConsoleOutputW(c.out, cells.data(), COORD{kScreenColumns, kScreenRows}, COORD{0, 0}, &area);
  const bool notice = whileRunning && TooSmall(rows, columns) && rows > 0 && columns > 0;
  if (notice) DrawSizeNotice(c, rows, columns);
  const int viewRows = notice ? rows - 1 : rows;
  SetCursor(c, screen, !whileRunning || (screen.row < viewRows && screen.column < columns));
  for (; screen.bells > 0; --screen.bells) MessageBeep(0xFFFFFFFF);
}

}  // namespace

void PresentScreen() { Present(true); }

void EnterKeyMode(bool signals) {
  Console& c = AttachedConsole();
  DWORD mode = 0;
  GetConsoleMode(c.in, &mode);
  SetConsoleMode(c.in, signals ? (mode | ENABLE_PROCESSED_INPUT) : (mode & ~ENABLE_PROCESSED_INPUT));
}

void LeaveKeyMode() {
  Console& c = AttachedConsole();
  DWORD mode = 0;
  GetConsoleMode(c.in, &mode);
  SetConsoleMode(c.in, mode | ENABLE_PROCESSED_INPUT);
}

HANDLE ConsoleInput() { return AttachedConsole().in; }

void ReleaseTerminal() {
  Console& c = AttachedConsole();
  if (c.state == State::Engaged) {
    // The cursor ends where the program left it, visible.
    Screen().cursor.attr = 0;
    Present(false);
    SetConsoleCursorInfo(c.out, &c.foundCursor);
    SetConsoleMode(c.in, c.foundInMode);
    SetConsoleMode(c.out, c.foundOutMode);
  }
  if (c.out != INVALID_HANDLE_VALUE) CloseHandle(c.out);
  c.out = INVALID_HANDLE_VALUE;
  c.state = State::Absent;
}
