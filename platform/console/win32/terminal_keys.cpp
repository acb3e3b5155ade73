// SPDX-License-Identifier: MIT
// Keys from the Windows console: ReadConsoleInputW's key events, which come
// with their PC scan codes; a wait wakes for a break too.
#include "platform/console/terminal_keys.h"

#include <cstdint>
#include <optional>

#include "platform/base/cp437.h"
#include "platform/console/key_decode.h"
#include "platform/console/terminal.h"
#include "platform/console/win32/key_events.h"
#include "platform/console/win32/terminal.h"
#include "platform/signals/dos_signals.h"
#include "platform/signals/win32/dos_signals.h"

namespace {

// Modifier and lock keys make no key of their own.
bool KeyOfItsOwn(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_SCROLL: case VK_LWIN: case VK_RWIN: case VK_APPS:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool KeyFromEvent(const KEY_EVENT_RECORD& event, KeyCode* key) {
  if (!event.bKeyDown || !KeyOfItsOwn(event.wVirtualKeyCode)) return false;
  const auto scan = static_cast<std::uint8_t>(event.wVirtualScanCode);
  const wchar_t c = event.uChar.UnicodeChar;
  if (c == 0) {
    key->ch = (event.dwControlKeyState & ENHANCED_KEY) != 0 ? 0xE0 : 0x00;
    key->scan = scan;
    return true;
  }
  if (c < 0x80) {
    key->ch = static_cast<std::uint8_t>(c);
  } else if (const std::optional<std::uint8_t> b = UnicodeToCp437(static_cast<char32_t>(c))) {
    key->ch = *b;
  } else {
    return false;  // no such character in the code page
  }
  key->scan = scan;
  return true;
}

bool ReadConsoleKey(KeyCode& key) {
  for (;;) {
    if (BreakPending()) DeliverPendingBreak();
    const HANDLE waits[2] = {ConsoleInput(), BreakEvent()};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0 + 1) continue;
    if (woke != WAIT_OBJECT_0) return false;
    INPUT_RECORD record{};
    DWORD n = 0;
    if (!ReadConsoleInputW(ConsoleInput(), &record, 1, &n)) return false;
    if (n == 0) continue;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      PresentScreen();
      continue;
    }
    if (record.EventType == KEY_EVENT && KeyFromEvent(record.Event.KeyEvent, &key)) return true;
  }
}
