// A fuzz target for the code that takes outside text: DOS paths, wildcard
// patterns, restamp's directory argument and the sort-order head. The first
// byte picks the code; the rest is its input.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/drives.h"
#include "platform/dos_files.h"
#include "platform/places.h"
#include "platform/wildcard.h"
#include "restamp/directory_prefix.h"
#include "sortorder/sort_code.h"

namespace {

struct Refused {};
void Refuse(std::string_view) { throw Refused{}; }
constexpr FileFailureReports kThrowing{Refuse, Refuse, Refuse};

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
  switch (data[0] % 4) {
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
