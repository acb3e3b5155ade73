// SPDX-License-Identifier: MIT
// restamp given an existing directory too long for its searches: the
// refusal's line on standard output, and on standard error why.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/tables.h"

namespace fs = std::filesystem;

namespace {

TEST(RestampLongPrefix, AnExistingDirectoryTooLongIsRefusedSayingWhy) {
  TempDir root;
  // "C:" + "\QRVL\" + the rest + "\" gives 116 characters.
  std::string dir = "\\QRVL\\";
  while (2 + dir.size() + 1 < 116) dir += "d";
  std::string host = dir.substr(1);
  std::replace(host.begin(), host.end(), '\\', '/');
  fs::create_directories(root.path / host);
  WriteFile(root.path / "QRVL" / "QRVLOS2.SOR", kIntl);
  WriteFile(root.path / host / "A.DB", Table(1));
  WriteFile(root.path / host / "A.QX", Table(1));
  struct Case {
    std::string arg;
    std::string err;
  };
  const Case cases[] = {
      {"C:" + dir, "restamp: the path of C:" + dir + " is longer than the 115 characters a search "
                   "leaves room for: Result too large\r\n"},
      // A directory that is not there is refused for that, as always.
      {"C:" + dir + "x", ""},
  };
  for (const Case& c : cases) {
    ProgramSetup setup;
    setup.cwd = root.path / "QRVL";
    setup.args = {c.arg};
    setup.env = {{"OS2_DRIVE_C", root.path.string()}};
    const ProgramRun r = RunProgram("restamp", setup);
    EXPECT_EQ(r.status, 1) << c.arg;
    EXPECT_EQ(r.out, "\r\nAccess to " + c.arg + " directory failed\r\n") << c.arg;
    EXPECT_EQ(r.err, c.err) << c.arg;
    EXPECT_EQ(ReadFile(root.path / host / "A.DB"), Table(1));
  }
}

}  // namespace
