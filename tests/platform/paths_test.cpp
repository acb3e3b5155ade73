// SPDX-License-Identifier: MIT
// DOS path parsing against the drive table, and wildcard matching.
#include <gtest/gtest.h>

#include "platform/drives/drives.h"
#include "platform/base/os2_types.h"
#include "platform/base/wildcard.h"
#include "tests/support/drive_sandbox.h"

namespace {

// One row: the path goes to ParseDosPath, and the other fields are what must come back.
struct ParseCase {
  const char* path;
  std::uint16_t rc;
  // Counted from A as 0, so C is 2 and D is 3.
  int drive;
  // Directories and file name from the root down, current directory included, dots resolved,
  // letter case kept as typed.
  std::vector<std::string> components;
};

// A ".." at the root drops nothing: in "\A\..\..\..\B\..\C" the first removes A, the next two find
// the list empty, B comes and goes, and C is left.
TEST(ParseDosPath, DrivesSeparatorsAndDots) {
  // The rows count on C: standing in \Q, D: in its root, and B: being unmapped.
  Sandbox();
  const ParseCase cases[] = {
      {"C:\\DATA\\T.DB", NO_ERROR, 2, {"DATA", "T.DB"}},
      {"c:/data/t.db", NO_ERROR, 2, {"data", "t.db"}},
      {"T.DB", NO_ERROR, 2, {"Q", "T.DB"}},           // relative to C:\Q
      {"C:T.DB", NO_ERROR, 2, {"Q", "T.DB"}},         // drive-relative
      {"D:T.DB", NO_ERROR, 3, {"T.DB"}},              // D's own current dir is its root
      {"..\\..\\..\\X", NO_ERROR, 2, {"X"}},          // never above the root
      {"\\..\\X", NO_ERROR, 2, {"X"}},                // one too many from the root
      {"..\\..\\X", NO_ERROR, 2, {"X"}},              // one too many from C:\Q
      {"\\A\\..\\..\\..\\B\\..\\C", NO_ERROR, 2, {"C"}},
      {".\\A\\.\\B\\..\\C", NO_ERROR, 2, {"Q", "A", "C"}},
      {"\\", NO_ERROR, 2, {}},
      {"C:", NO_ERROR, 2, {"Q"}},
      {"a\\\\b", NO_ERROR, 2, {"Q", "a", "b"}},
      {"B:\\X", ERROR_INVALID_DRIVE, -1, {}},         // unmapped letter
      {"1:\\X", ERROR_INVALID_DRIVE, -1, {}},
  };
  for (const ParseCase& c : cases) {
    DosPath parsed;
    EXPECT_EQ(ParseDosPath(c.path, &parsed), c.rc) << c.path;
    // For a refused path only the code is checked; the -1 and the empty list in its row are never
    // compared.
    if (c.rc != NO_ERROR) continue;
    EXPECT_EQ(parsed.drive, c.drive) << c.path;
    EXPECT_EQ(parsed.components, c.components) << c.path;
  }
}

// The rows pin down that "?" may stand for no character before a dot (T.DB) but not for two
// (T12.DB), that "*" can run across a dot (A.B.DB), and that "*." takes only names without one.
TEST(Wildcard, MatchesAsOs2Does) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.DB", "T1.DB", true},      {"*.DB", "t1.db", true},     {"*.DB", "T1.DBX", false},
      {"*.DB", "T1.QX", false},     {"*.DB", "A.B.DB", true},    {"*.DB", ".DB", true},
      {"*.*", "NOEXT", true},       {"*", "A.B", true},          {"*.", "NOEXT", true},
      {"*.", "A.B", false},         {"T?.DB", "T1.DB", true},    {"T?.DB", "T.DB", true},
      {"T?.DB", "T12.DB", false},   {"VIDENT.SC", "vident.sc", true},
      {"A*B*C", "AxxBxxC", true},   {"A*B*C", "AxxBxx", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
