// SPDX-License-Identifier: MIT
// The Windows host's own tables, under wine: Win32 errors as OS/2 return
// codes, and the console's key events as PC keys.
#include <array>

#include <gtest/gtest.h>

#include "platform/base/win32/win32_host.h"
#include "platform/console/key_decode.h"
#include "platform/console/win32/key_events.h"

namespace {

TEST(Win32Errors, OneTableForEveryService) {
  struct Case {
    DWORD error;
    std::uint16_t code;
  };
  const Case cases[] = {
      {0, NO_ERROR},
      {ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},  // Win32's own numbers are OS/2's
      {ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {ERROR_WRITE_PROTECT, ERROR_WRITE_PROTECT},
      {ERROR_NOT_READY, ERROR_NOT_READY},
      {ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION},
      {ERROR_DISK_FULL, ERROR_DISK_FULL},
      {ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
      {80, ERROR_ACCESS_DENIED},    // ERROR_FILE_EXISTS
      {183, ERROR_ACCESS_DENIED},   // ERROR_ALREADY_EXISTS
      {145, ERROR_ACCESS_DENIED},   // ERROR_DIR_NOT_EMPTY
      {39, ERROR_DISK_FULL},        // ERROR_HANDLE_DISK_FULL
      {267, ERROR_PATH_NOT_FOUND},  // ERROR_DIRECTORY: not a directory
      {161, ERROR_PATH_NOT_FOUND},  // ERROR_BAD_PATHNAME
      {33, ERROR_SHARING_VIOLATION},  // ERROR_LOCK_VIOLATION
      {232, ERROR_BROKEN_PIPE},     // ERROR_NO_DATA
      {233, ERROR_BROKEN_PIPE},     // ERROR_PIPE_NOT_CONNECTED
      {1392, ERROR_READ_FAULT},     // ERROR_FILE_CORRUPT
      {23, ERROR_READ_FAULT},       // ERROR_CRC
      {1117, ERROR_READ_FAULT},     // ERROR_IO_DEVICE
      {1450, ERROR_GEN_FAILURE},    // none of its own: a disk error, never code 1
      {ERROR_INVALID_FUNCTION, ERROR_INVALID_FUNCTION},
  };
  for (const Case& c : cases) EXPECT_EQ(Win32ReturnCode(c.error), c.code) << c.error;
}

KEY_EVENT_RECORD Event(WORD virtualKey, WORD scan, wchar_t c, DWORD state = 0, BOOL down = TRUE) {
  KEY_EVENT_RECORD e{};
  e.bKeyDown = down;
  e.wRepeatCount = 1;
  e.wVirtualKeyCode = virtualKey;
  e.wVirtualScanCode = scan;
  e.uChar.UnicodeChar = c;
  e.dwControlKeyState = state;
  return e;
}

// A PC keyboard's codes: the grey cursor keys (an extended key) lead with
// 0xE0, the keypad's with 0x00; characters are their code page 437 bytes.
TEST(ConsoleKeys, EventsGiveThePcKeyboardsCodes) {
  struct Case {
    const char* what;
    KEY_EVENT_RECORD event;
    bool key;
    KeyCode code;
  };
  const Case cases[] = {
      {"grey Up", Event(VK_UP, 0x48, 0, ENHANCED_KEY), true, {0xE0, 0x48}},
      {"grey Delete", Event(VK_DELETE, 0x53, 0, ENHANCED_KEY), true, {0xE0, 0x53}},
      {"keypad Up", Event(VK_UP, 0x48, 0), true, {0x00, 0x48}},
      {"F1", Event(VK_F1, 0x3B, 0), true, {0x00, 0x3B}},
      {"a", Event('A', 0x1E, L'a'), true, {'a', 0x1E}},
      {"Enter", Event(VK_RETURN, 0x1C, L'\r'), true, {'\r', 0x1C}},
      {"e acute", Event('E', 0x12, L'\u00e9'), true, {0x82, 0x12}},
      {"no such glyph", Event('E', 0x12, L'\u20ac'), false, {}},
      {"a released", Event('A', 0x1E, L'a', 0, FALSE), false, {}},
      {"Shift alone", Event(VK_SHIFT, 0x2A, 0), false, {}},
  };
  for (const Case& c : cases) {
    KeyCode code{0x55, 0x55};
    EXPECT_EQ(KeyFromEvent(c.event, &code), c.key) << c.what;
    if (c.key) {
      EXPECT_EQ(code.ch, c.code.ch) << c.what;
      EXPECT_EQ(code.scan, c.code.scan) << c.what;
    }
  }
}

}  // namespace
