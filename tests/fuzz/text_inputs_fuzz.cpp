// SPDX-License-Identifier: MIT
// A fuzz target for the code that takes outside text: DOS paths, wildcard
// patterns, restamp's directory argument, the sort-order head and the bytes
// a terminal sends for keys. The first byte picks the code; the rest is its
// input.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/drives/drives.h"
#include "platform/console/key_decode.h"
#include "platform/os2/dos_files.h"
#include "platform/drives/places.h"
#include "platform/base/wildcard.h"
#include "restamp/directory_prefix.h"
#include "sortorder/sort_code.h"

namespace {

struct Refused {};
void Refuse(std::string_view) { throw Refused{}; }
constexpr FileFailureReports kThrowing{Refuse, Refuse, Refuse};

// Takes one key off the front of pending, checking that it is made of
// bytes that are there, at least one, and that it does not depend on what
// follows it. Returns false when more bytes may still complete it.
bool TakeKey(std::vector<std::uint8_t>& pending, bool utf8, bool more, std::size_t& taken) {
  const DecodedKey d = DecodeKey(pending, utf8, more);
  if (!d.complete) {
    if (!more) std::abort();  // with nothing more to come, what came is a key
    return false;
  }
  if (d.length == 0 || d.length > pending.size()) std::abort();
  const DecodedKey alone = DecodeKey(std::span(pending).first(d.length), utf8, false);
  if (!alone.complete || alone.length != d.length || !(alone.key == d.key)) std::abort();
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(d.length));
  taken += d.length;
  return true;
}

// The keyboard's reading loop: bytes arrive one at a time; a pause in the
// input (where a byte of gaps has its low bit set) makes what has come one
// key. Every byte that arrives ends up in exactly one key.
void DecodeKeys(std::string_view text, bool utf8, std::uint8_t gaps) {
  std::vector<std::uint8_t> pending;
  std::size_t taken = 0;
  std::uint32_t pattern = gaps * 2654435761u;
  for (std::size_t i = 0; i < text.size(); ++i) {
    pending.push_back(static_cast<std::uint8_t>(text[i]));
    while (!pending.empty() && TakeKey(pending, utf8, true, taken)) {
    }
    pattern = pattern * 1103515245u + 12345u;
    const bool pause = i + 1 == text.size() || ((pattern >> 16) & 3) == 0;
    while (pause && !pending.empty()) {
      TakeKey(pending, utf8, false, taken);
      while (!pending.empty() && TakeKey(pending, utf8, true, taken)) {
      }
    }
  }
  if (taken != text.size() || !pending.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "devaro-fuzz";
  std::filesystem::create_directories(root / "Q" / "Data");
  setenv("OS2_DRIVE_C", root.c_str(), 1);
  std::filesystem::current_path(root / "Q");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      DosPath parsed;
      ParseDosPath(text, &parsed);
      Place place;
      ResolvePlace(text, &place);
      std::uint16_t attribute = 0;
      DosQFileMode(text, &attribute, 0);
      break;
    }
    case 1: {
      const std::size_t cut = text.find('\0');
      WildcardMatch(text.substr(0, cut), cut == std::string::npos ? "" : text.substr(cut + 1));
      break;
    }
    case 2:
      DirectoryPrefix(text, "C:");
      break;
    case 4:
      if (!text.empty()) DecodeKeys(std::string_view(text).substr(1), (data[0] & 8) != 0,
                                    static_cast<std::uint8_t>(text[0]));
      break;
    default: {
      std::string head = text;
      head.resize(kSortOrderHeadSize, 'x');
      try {
        ComputeSortCode(std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()),
                        "N", kThrowing);
      } catch (const Refused&) {
      }
    }
  }
  return 0;
}
