// SPDX-License-Identifier: MIT
// The flat name table of the directory caches against a plain model: names
// added, retyped and dropped at random (growing the table and leaving
// tombstones), every look-up without regard to case answered as the model
// answers it.
#include "platform/media/host/name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include "platform/base/case_fold.h"

namespace {

TEST(NameTableTest, ExactSpellingFirstThenTheSmallestThatFoldsAlike) {
  NameTable t;
  for (const char* name : {"b.DB", "B.db", "B.DB", "other", "a"}) AddName(t, name, 8);
  const auto chosen = [&](std::string_view name) {
    const auto at = ChosenName(t, name);
    return at ? std::string(NameAt(t, *at)) : std::string("-");
  };
  EXPECT_EQ(chosen("b.db"), "B.DB");  // no exact spelling: the smallest
  EXPECT_EQ(chosen("B.db"), "B.db");
  EXPECT_EQ(chosen("OTHER"), "other");
  EXPECT_EQ(chosen("missing"), "-");
  EXPECT_EQ(chosen(""), "-");
  DropName(t, "B.DB");
  EXPECT_EQ(chosen("b.db"), "B.db");
  DropName(t, "B.db");
  DropName(t, "b.DB");
  EXPECT_EQ(chosen("b.db"), "-");
  AddName(t, "b.DB", 4);  // back, with its new type
  EXPECT_EQ(t.types[*ChosenName(t, "B.DB")], 4);
}

TEST(NameTableTest, AgreesWithAModelThroughGrowthAndTombstones) {
  NameTable t;
  std::map<std::string, unsigned char> model;
  std::mt19937 random(17);
  const auto nameOf = [&](unsigned n) {
    char text[16];
    std::snprintf(text, sizeof text, "F%u.dat", n);
    std::string name = text;
    // Some names in several spellings.
    if (n % 7 == 0) name[0] = 'f';
    if (n % 11 == 0) name.back() = 'T';
    return name;
  };
  for (int step = 0; step < 60000; ++step) {
    const std::string name = nameOf(random() % 5000);
    const auto type = static_cast<unsigned char>(random() % 3);
    if (random() % 3 == 0) {
      DropName(t, name);
      model.erase(name);
    } else {
      AddName(t, name, type);
      model[name] = type;
    }
    if (step % 97 != 0) continue;
    const std::string probe = FoldName(nameOf(random() % 5000));
    std::vector<std::string> expected;
    for (const auto& [n, ty] : model) {
      if (FoldName(n) == probe) expected.push_back(n);
    }
    std::vector<std::string> found;
    for (const std::uint32_t i : NamesFoldingAs(t, probe)) found.emplace_back(NameAt(t, i));
    ASSERT_EQ(found, expected) << "step " << step;
    const auto chosen = ChosenName(t, probe);
    ASSERT_EQ(chosen.has_value(), !expected.empty());
    if (chosen) {
      const auto exact = std::find(expected.begin(), expected.end(), probe);
      EXPECT_EQ(NameAt(t, *chosen), exact != expected.end() ? *exact : expected.front());
      EXPECT_EQ(t.types[*chosen], model[std::string(NameAt(t, *chosen))]);
    }
  }
  // Never more than three quarters of the slots taken.
  EXPECT_LE(t.taken * 4, t.slots.size() * 3);
}

}  // namespace
