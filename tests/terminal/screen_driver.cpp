// SPDX-License-Identifier: MIT
// Test driver: runs one scenario of screen operations, as a program with a
// screen would, and appends snapshots of the cell screen to a file.
//   screen_driver SCENARIO DUMPFILE [ARG]
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "common/reports/install_failures.h"
#include "common/files/output.h"
#include "common/files/program_end.h"
#include "console/installer_screens.h"
#include "console/banner_pages.h"
#include "console/console_output.h"
#include "console/screen_primitives.h"
#include "platform/console/kbd_calls.h"
#include "platform/console/vio_calls.h"
#include "tests/terminal/screen_dump.h"

namespace {

std::string gDump;

void Snap() {
  if (!gDump.empty()) AppendSnapshot(gDump);
}

void ShowWaitCount(int waits) {
  SetCursorPos(24, 0);
  ConsoleWrite("waits ended: " + std::to_string(waits));
}

// The introduction screen, then more waits up to the given number, each
// counted on the bottom row.
void Intro(int waits) {
  InitFailureReporting("Dvsetup");
  ShowIntroScreen();
  ShowWaitCount(1);
  for (int k = 2; k <= waits; ++k) {
    SetCursorPos(23, 40);
    PressAnyKey("");
    ShowWaitCount(k);
  }
  Snap();
}

void Frames() {
  ClearScreen();
  DrawBox(1, 1, 5, 20, Single);
  Snap();
  DrawBox(1, 30, 2, 50, Double);
  Snap();
  DrawBox(7, 1, 10, 2, Double);
  Snap();
  DrawBox(7, 30, 9, 40, 7);
  Snap();
}

void Pages() {
  using namespace std::literals;
  ClearScreen();
  SetCursorPos(10, 10);
  constexpr std::array kEmpty = {""sv};
  constexpr std::array kSpace = {" "sv, ""sv};
  constexpr std::array kTwo = {"first"sv, "\x04 second"sv, ""sv};
  for (TextPage page : {TextPage(kEmpty), TextPage(kSpace), TextPage(kTwo)}) {
    ShowTextPage(page);
    Snap();
  }
}

// Rows of letters on yellow-on-blue cells, then scrolls of one rectangle.
void Scroll() {
  VioScrollUp(0, 0, 24, 79, 0xFFFF, VioCell{0x20, 0x1E}, 0);
  for (std::int16_t row = 0; row < 25; ++row) {
    SetCursorPos(row, 0);
    RepeatChar(static_cast<std::uint8_t>('A' + row), 80);
  }
  SetCursorPos(20, 5);
  Snap();
  ScrollWindow(1, 2, 10, 6, 20, 0);
  Snap();
  ScrollWindow(2, 2, 10, 6, 20, 1);
  Snap();
  ScrollWindow(9, 2, 10, 6, 20, 0);
  Snap();
  ScrollWindow(0, 10, 0, 12, 79, 1);
  Snap();
  ClearScreen();
  Snap();
}

void Cursor() {
  ClearScreen();
  Snap();
  SetCursorHidden(1);
  Snap();
  ShowCursor();
  Snap();
  ShowCursor();
  Snap();
  SetCursorHidden(1);
  SetCursorPos(12, 0);
  PressAnyKey("hidden");
}

void Repeat() {
  ClearScreen();
  SetCursorPos(3, 5);
  RepeatChar('*', 10);
  Snap();
  RepeatChar('#', 0);
  Snap();
}

void Write() {
  ClearScreen();
  SetCursorPos(5, 10);
  ConsoleWrite("ab\ncd");
  Snap();
  ConsoleWrite("\r");
  Snap();
  SetCursorPos(10, 5);
  PressAnyKey("\nPlease insert Devaro DISK I in drive A");
  Snap();
}

// A key wait with the keyboard in binary mode, then one key read in that
// mode, shown as "key CC/SS".
void Binary() {
  InitFailureReporting("Dvsetup");
  KBDINFO status{sizeof(KBDINFO), KEYBOARD_BINARY_MODE, 0, 0, 0};
  KbdSetStatus(&status, 0);
  ClearAndHome();
  PressAnyKey("binary");
  KbdGetStatus(&status, 0);
  ConsoleWrite((status.fsMask & KEYBOARD_BINARY_MODE) != 0 ? "binary again" : "ascii");
  KBDKEYINFO key{};
  KbdCharIn(&key, IO_WAIT, 0);
  ConsoleWrite(FormatText(" key %02X/%02X", key.chChar, key.chScan));
  Snap();
}

// Lines printed before the screen is first touched, then a clear.
void Tall() {
  for (int i = 0; i < 30; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(99, static_cast<char>('a' + i % 26));
    PrintOut(i < 29 ? line + "\n" : line);
  }
  ClearScreen();
  Snap();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view scenario = argc > 1 ? argv[1] : "";
  gDump = argc > 2 ? argv[2] : "";
  const std::string arg = argc > 3 ? argv[3] : "";
  if (scenario == "intro") Intro(arg.empty() ? 1 : std::stoi(arg));
  if (scenario == "frames") Frames();
  if (scenario == "banner") {
    ShowBanner(arg);
    Snap();
  }
  if (scenario == "pages") Pages();
  if (scenario == "scroll") Scroll();
  if (scenario == "cursor") Cursor();
  if (scenario == "repeat") Repeat();
  if (scenario == "write") Write();
  if (scenario == "tall") Tall();
  if (scenario == "binary") Binary();
  if (scenario == "closing") {
    arg == "success" ? ShowSuccessScreen() : ShowFailureScreen();
    Snap();
  }
  if (scenario == "success-redirected") {
    const int fd = open(arg.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    ShowSuccessScreen();
    Snap();
  }
  EndProgram(0);
}
