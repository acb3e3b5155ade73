// SPDX-License-Identifier: MIT
#include "platform/base/win32/win32_host.h"

#include <fcntl.h>
#include <io.h>

#include "platform/base/cp437.h"

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// Code page 437 through the platform's own table; the printable ASCII
// range is ASCII itself.
std::wstring WideFromDos(std::string_view name) {
  std::wstring out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    out += b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(Cp437ToUnicode(b));
  }
  return out;
}

std::optional<std::string> DosFromWide(std::wstring_view name) {
  std::string out;
  out.reserve(name.size());
  for (const wchar_t w : name) {
    if (w < 0x80) {
      out += static_cast<char>(w);
      continue;
    }
    const std::optional<std::uint8_t> b = UnicodeToCp437(static_cast<char32_t>(w));
    if (!b || *b < 0x80) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int DescriptorOf(HANDLE handle, bool readOnly) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                 _O_BINARY | _O_NOINHERIT | (readOnly ? _O_RDONLY : 0));
  if (fd < 0) CloseHandle(handle);
  return fd;
}
