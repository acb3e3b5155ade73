// SPDX-License-Identifier: MIT
#include "common/files/system_errors.h"

#include <array>

#include "common/files/output.h"

// A single number for the whole program: a later failure overwrites it, so it has to be reported
// before anything else that can fail is called.
std::int16_t LastSystemError = 0;

namespace {

// The index is the error number, so entries must keep their places. The last one, 37, stands for
// all numbers out of range.
constexpr std::array<std::string_view, 38> kErrorTexts{
    "Error 0",                        // 0
    "",                               // 1
    "No such file or directory",      // 2
    "", "", "", "",                   // 3..6
    "Arg list too long",              // 7
    "Exec format error",              // 8
    "Bad file number",                // 9
    "", "",                           // 10, 11
    "Not enough core",                // 12
    "Permission denied",              // 13
    "", "", "",                       // 14..16
    "File exists",                    // 17
    "Cross-device link",              // 18
    "", "", "",                       // 19..21
    "Invalid argument",               // 22
    "",                               // 23
    "Too many open files",            // 24
    "", "", "",                       // 25..27
    "No space left on device",        // 28
    "", "", "", "",                   // 29..32
    "Math argument",                  // 33
    "Result too large",               // 34
    "",                               // 35
    "Resource deadlock would occur",  // 36
    "Unknown error",                  // 37
};

// Both ends are included; a single code has first equal to last.
struct CodeRange {
  std::uint16_t first;
  std::uint16_t last;
  std::int16_t number;
};

// OS/2 return codes to error numbers; the first match wins, the rest is 22.
constexpr std::array kReturnCodeTable{
    CodeRange{2, 3, 2},      CodeRange{18, 18, 2},    CodeRange{206, 206, 2},
    CodeRange{5, 5, 13},     CodeRange{16, 16, 13},   CodeRange{19, 36, 13},
    CodeRange{82, 83, 13},   CodeRange{87, 87, 13},   CodeRange{108, 108, 13},
    CodeRange{132, 132, 13}, CodeRange{4, 4, 24},     CodeRange{15, 15, 18},
    CodeRange{17, 17, 18},   CodeRange{6, 6, 9},      CodeRange{114, 114, 9},
    CodeRange{130, 130, 9},  CodeRange{7, 9, 12},     CodeRange{10, 10, 7},
    CodeRange{11, 11, 8},    CodeRange{188, 202, 8},  CodeRange{112, 112, 28},
    CodeRange{89, 89, 11},   CodeRange{164, 164, 11}, CodeRange{109, 109, 32},
    CodeRange{128, 129, 10},
};

}  // namespace

std::string_view SystemErrorText(int number) {
  // Negative numbers and those above 36 share the last text, which also keeps the index inside the
  // table.
  if (number < 0 || number > 36) number = 37;
  return kErrorTexts[static_cast<std::size_t>(number)];
}

// Goes through the table in order: 32 lies in 19..36 and gives 13, 112 gives 28, and 110 is in no
// range and gives 22. A code of 0 would give 22 as well, so callers check for success first.
std::int16_t ErrorNumberOf(std::uint16_t returnCode) {
  for (const CodeRange& r : kReturnCodeTable) {
    if (returnCode >= r.first && returnCode <= r.last) return r.number;
  }
  return 22;
}

void StoreSystemError(std::uint16_t returnCode) { LastSystemError = ErrorNumberOf(returnCode); }

// The line is put together first and written with one call. With "a.txt" and error 2 it reads
// "a.txt: No such file or directory"; a number without a text leaves nothing after the colon.
void PrintSystemError(std::string_view text) {
  std::string line;
  if (!text.empty()) {
    line.append(text);
    line.append(": ");
  }
  line.append(SystemErrorText(LastSystemError));
  line.append("\n");
  PrintError(line);
}
