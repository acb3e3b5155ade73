// SPDX-License-Identifier: MIT
// The sort-order code computed from the quoted name in a 50-byte head.
#include <gtest/gtest.h>

#include "sortorder/sort_code.h"

namespace {

// Carries a failure report out of ComputeSortCode as an exception: the three throwing reports
// build it, and CodeOf catches it and returns an empty optional, so one comparison covers both a
// sum and a refusal. ComputeSortCode adds to the shared SortCode, so whoever calls it sets that
// first.
struct Refused {
  std::string what;
};

void ThrowOpen(std::string_view p) { throw Refused{"open " + std::string(p)}; }
void ThrowRead(std::string_view p) { throw Refused{"read " + std::string(p)}; }
void ThrowWrite(std::string_view p) { throw Refused{"write " + std::string(p)}; }
constexpr FileFailureReports kThrowing{ThrowOpen, ThrowRead, ThrowWrite};

// The 'x' filling holds no quote and no NUL, so the pieces alone decide what is found. An offset
// plus its text's length must not exceed 50: {48, "\"\""} just fits, in bytes 48 and 49.
std::array<std::uint8_t, 50> Head(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::array<std::uint8_t, 50> head{};
  head.fill('x');
  for (const auto& [at, text] : pieces) {
    for (std::size_t i = 0; i < text.size(); ++i) head[at + i] = static_cast<std::uint8_t>(text[i]);
  }
  return head;
}

std::optional<std::uint16_t> CodeOf(const std::array<std::uint8_t, 50>& head) {
  SortCode = 0;
  try {
    ComputeSortCode(head, "NAME", kThrowing);
  } catch (const Refused& r) {
    EXPECT_EQ(r.what, "read NAME");
    return std::nullopt;
  }
  return SortCode;
}

TEST(ComputeSortCode, NamesAndTheirSums) {
  std::string name48(48, 'z');
  std::string high = "\"";
  // Bytes above 0x7F show that the sum takes them unsigned: 128 + 255 = 383, where signed ones
  // would give -129.
  for (int b = 0x80; b <= 0xFF; b += 0x7F) high += static_cast<char>(b);  // 0x80, 0xFF
  high += "\"";
  struct Case {
    const char* what;
    std::array<std::uint8_t, 50> head;
    std::optional<std::uint16_t> code;
  };
  // The name "ascii" gives 0 although its letters sum to 521; capitals or a trailing space make it
  // an ordinary name, summed as 361 or 553.
  const Case cases[] = {
      {"intl", Head({{0, "\"intl\""}}), 439},
      {"capitals", Head({{3, "\"ASCII\""}}), 361},
      {"ascii", Head({{0, "\"ascii\""}}), 0},
      {"ascii then NUL", Head({{0, std::string("\"ascii\0zz\"", 10)}}), 0},
      {"ascii and a space", Head({{0, "\"ascii \""}}), 'a' + 's' + 'c' + 'i' + 'i' + ' '},
      {"48 bytes", Head({{0, "\"" + name48 + "\""}}), 48 * 'z'},
      {"empty at the end", Head({{48, "\"\""}}), 0},
      {"NUL inside", Head({{0, std::string("\"ab\0cd\"", 7)}}), 97 + 98},
      {"high bytes", Head({{10, high}}), 0x80 + 0xFF},
      {"no quote", Head({}), std::nullopt},
      {"one quote", Head({{20, "\"abc"}}), std::nullopt},
      {"first quote in the last byte", Head({{49, "\""}}), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf(c.head), c.code) << c.what;
  }
}

TEST(ComputeSortCode, AddsToWhatIsThere) {
  SortCode = 65535;
  ComputeSortCode(Head({{0, "\"a\""}}), "N", kThrowing);
  EXPECT_EQ(SortCode, 96);  // wraps modulo 65536
}

}  // namespace
