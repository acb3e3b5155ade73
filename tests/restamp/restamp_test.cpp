// SPDX-License-Identifier: MIT
// restamp run as a user runs it, on Linux and under wine: in a directory
// with real tables, drive C mapped to a temporary root, comparing status,
// both streams and headers.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/restamp/restamp_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/tables.h"

namespace fs = std::filesystem;

namespace {

TEST_F(RestampTest, UsageForAnyButOneArgument) {
  const std::string usage =
      "\r\nUsage: restamp [DirName]\r\n"
      "       where [DirName] is a sub directory\r\n"
      "       of the current directory\r\n";
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"A\\", "B\\"}}) {
    const ProgramRun r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(RestampTest, StampsTablesAndTheirIndexFiles) {
  WriteFile(data / "CUST.DB", Table(200));
  WriteFile(data / "CUST.QX", Table(77));
  WriteFile(data / "solo.db", Table(255));
  const std::string custIndexBefore = ReadFile(data / "CUST.QX");
  const ProgramRun r = Run({"DATA\\"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  // Table: byte 0 is the mark; bytes 1..4 come back as they were.
  const std::string cust = Table(200);
  EXPECT_EQ(Stamp(data / "CUST.DB"), std::string("\xB7") + cust.substr(42, 4));
  // Index: byte 3 is (200 + 439) mod 255 = 129.
  std::string index = custIndexBefore.substr(41, 5);
  index[0] = '\xB7';
  index[3] = static_cast<char>(129);
  EXPECT_EQ(Stamp(data / "CUST.QX"), index);
  // Nothing but the five bytes changes.
  EXPECT_EQ(ReadFile(data / "CUST.DB").substr(0, 41), cust.substr(0, 41));
  EXPECT_EQ(ReadFile(data / "CUST.DB").substr(46), cust.substr(46));
  EXPECT_EQ(ReadFile(data / "CUST.QX").substr(46), custIndexBefore.substr(46));
  EXPECT_EQ(Stamp(data / "solo.db")[0], '\xB7');

  // A second run writes the same bytes.
  const std::string once = ReadFile(data / "CUST.QX");
  EXPECT_EQ(Run({"DATA\\"}).status, 0);
  EXPECT_EQ(ReadFile(data / "CUST.QX"), once);
}

TEST_F(RestampTest, IndexFilesAreFoundInAnyCase) {
  WriteFile(data / "t1.db", Table(10));
  WriteFile(data / "T1.qx", Table(10));
  EXPECT_EQ(Run({"data\\"}).status, 0);
  EXPECT_EQ(Stamp(data / "T1.qx")[0], '\xB7');
}

TEST_F(RestampTest, HiddenSystemAndDirectoryEntriesAreNotStamped) {
  WriteFile(data / "HIDDEN.DB", Table(1));
  WriteFile(data / "SYSTEM.DB", Table(1));
  const bool attributes = SetDosAttributes(data / "HIDDEN.DB", kDosHidden) &&
                          SetDosAttributes(data / "SYSTEM.DB", kDosSystem);
#ifndef _WIN32
  // On Linux a name that begins with a dot is hidden too, as ls hides it.
  WriteFile(data / ".DOT.DB", Table(1));
#endif
  fs::create_directories(data / "SUB.DB");
  fs::create_directories(data / "SUB");
  WriteFile(data / "SUB" / "INNER.DB", Table(1));
  WriteFile(data / "SUB" / "INNER.QX", Table(1));
  WriteFile(data / "CUST.DB", Table(200));
  WriteFile(data / "CUST.QX", Table(77));
  const ProgramRun r = Run({"DATA\\"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(Stamp(data / "CUST.QX")[0], '\xB7');
  if (attributes) {
    EXPECT_EQ(ReadFile(data / "HIDDEN.DB"), Table(1));
    EXPECT_EQ(ReadFile(data / "SYSTEM.DB"), Table(1));
  }
#ifndef _WIN32
  EXPECT_EQ(ReadFile(data / ".DOT.DB"), Table(1));
#endif
  EXPECT_EQ(ReadFile(data / "SUB" / "INNER.DB"), Table(1));
}

TEST_F(RestampTest, AsciiGivesMarkZeroAndCheckByteModulo255) {
  WriteFile(quorvel / "QRVLOS2.SOR", "\"ascii\"" + std::string(43, '-'));
  WriteFile(data / "A.DB", Table(255));
  WriteFile(data / "A.QX", Table(0));
  EXPECT_EQ(Run({"DATA\\"}).status, 0);
  EXPECT_EQ(Stamp(data / "A.QX")[0], '\0');
  EXPECT_EQ(Stamp(data / "A.QX")[3], '\0');  // (255 + 0) mod 255
}

TEST_F(RestampTest, TablesWithoutIndexFilesEndWithStatusOne) {
  WriteFile(data / "A.DB", Table(1));
  WriteFile(data / "ORPHAN.QX", Table(1));  // no table: never touched
  const ProgramRun r = Run({"DATA\\"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(Stamp(data / "A.DB")[0], '\xB7');
  EXPECT_EQ(ReadFile(data / "ORPHAN.QX"), Table(1));
  // No table at all: no output either, status 1.
  fs::remove(data / "A.DB");
  const ProgramRun none = Run({"DATA\\"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out + none.err, "");
}

TEST_F(RestampTest, FileFailuresNameTheFileAndStop) {
  struct Case {
    const char* what;
    std::string table;
    bool readOnly;
    std::string err;
  };
  const Case cases[] = {
      {"short table", Table(1, 45), false,
       "Read failed on file C:DATA\\BAD.DB\r\n: Error 0\r\n"},
      {"read-only table", Table(1), true,
       "Open failed on file C:DATA\\BAD.DB\r\n: Permission denied\r\n"},
  };
  for (const Case& c : cases) {
    // The last case: where nothing is refused, the cases before it have run.
    if (c.readOnly && !ReadOnlyHolds(data)) {
      GTEST_SKIP() << "this host opens read-only files for writing (wine run by root)";
    }
    WriteFile(data / "BAD.DB", c.table);
    if (c.readOnly) SetDosAttributes(data / "BAD.DB", kDosReadOnly);
    const ProgramRun r = Run({"DATA\\"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(ReadFile(data / "BAD.DB"), c.table) << c.what;
    SetDosAttributes(data / "BAD.DB", 0);
    fs::remove(data / "BAD.DB");
  }
}

TEST_F(RestampTest, ShortIndexReportsTheLastRecordedError) {
  // A short read is no system failure: with none before it, "Error 0". The
  // report names the index as composed from the table's name and ".QX",
  // whichever spelling was found.
  struct Case {
    const char* table;
    const char* index;
    std::string err;
  };
  const Case cases[] = {
      {"A.DB", "A.QX", "Read failed on file C:DATA\\A.QX\r\n: Error 0\r\n"},
      {"a.db", "a.qx", "Read failed on file C:DATA\\a.QX\r\n: Error 0\r\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all(data);
    fs::create_directories(data);
    WriteFile(data / c.table, Table(1));
    WriteFile(data / c.index, Table(1, 40));
    const ProgramRun r = Run({"DATA\\"});
    EXPECT_EQ(r.status, 1) << c.table;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Stamp(data / c.table)[0], '\xB7') << c.table;  // the table before it stays stamped
  }
}

TEST_F(RestampTest, SortOrderFileFailuresComeFirst) {
  struct Case {
    const char* what;
    std::string head;
    std::string err;
  };
  const std::string path = "C:\\QRVL\\QRVLOS2.SOR";
  const Case cases[] = {
      {"49 bytes", "\"intl\"" + std::string(43, ' '), "Read failed on file " + path + "\r\n: Error 0\r\n"},
      {"no quote", std::string(50, 'a'), "Read failed on file " + path + "\r\n: Error 0\r\n"},
      {"one quote", "\"intl" + std::string(45, ' '), "Read failed on file " + path + "\r\n: Error 0\r\n"},
      {"closing quote past byte 50", std::string(1, '"') + std::string(49, 'n') + '"',
       "Read failed on file " + path + "\r\n: Error 0\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(quorvel / "QRVLOS2.SOR", c.head);
    const ProgramRun r = Run({"NOSUCH"});  // a bad argument does not take precedence
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
  fs::remove(quorvel / "QRVLOS2.SOR");
  const ProgramRun r = Run({"NOSUCH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Open failed on file " + path + "\r\n: No such file or directory\r\n");
}

TEST_F(RestampTest, ReadOnlySortOrderFileIsRead) {
  SetDosAttributes(quorvel / "QRVLOS2.SOR", kDosReadOnly);
  WriteFile(data / "A.DB", Table(1));
  WriteFile(data / "A.QX", Table(1));
  EXPECT_EQ(Run({"DATA\\"}).status, 0);
  EXPECT_EQ(Stamp(data / "A.DB")[0], '\xB7');
}

TEST_F(RestampTest, ArgumentForms) {
  WriteFile(data / "A.DB", Table(1));
  WriteFile(data / "A.QX", Table(1));
  WriteFile(root.path / "ROOT.DB", Table(1));
  WriteFile(root.path / "ROOT.QX", Table(1));
  fs::create_directories(root.path / "EMPTY");
  struct Case {
    std::string arg;
    bool accepted;
    std::string shown;  // the argument as a refusal names it
  };
  const Case cases[] = {
      {"DATA\\", true, ""},
      {".\\DATA", true, ""},
      {"\\QRVL\\DATA", true, ""},
      {"c:\\qrvl\\data\\", true, ""},
      {"C:DATA\\", true, ""},
      {"C:\\", true, ""},  // the root of C holds ROOT.DB
      {"DATA", false, "DATA"},
      {"NOSUCH\\", false, "NOSUCH"},
      {"./DATA/", false, "./DATA/"},
      {"C:X", false, "C:X"},
      {"\\", false, "\\"},
      {".", false, "."},
      {"", false, ""},
      {"C", false, "C"},
      {"1:", false, "1:"},
      {"B:", false, "B:"},
      {"D*\\", false, "D*"},
      {"QRVLOS2.SOR\\", false, "QRVLOS2.SOR"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = Run({c.arg});
    if (c.accepted) {
      EXPECT_EQ(r.status, 0) << c.arg;
      EXPECT_EQ(r.out + r.err, "") << c.arg;
    } else {
      EXPECT_EQ(r.status, 1) << c.arg;
      EXPECT_EQ(r.out, "\r\nAccess to " + c.shown + " directory failed\r\n") << c.arg;
      EXPECT_EQ(r.err, "") << c.arg;
    }
  }
  // A bare drive stands for its current directory.
  EXPECT_EQ(Run({"C:"}, data).status, 1);  // no QRVLOS2.SOR in DATA
  WriteFile(data / "QRVLOS2.SOR", kIntl);
  EXPECT_EQ(Run({"c:"}, data).status, 0);
}

TEST_F(RestampTest, PrefixesLongerThan115AreRefused) {
  // "C:" + "\QRVL\" + the rest + "\": find the directory giving 115 and 116.
  std::string dir115 = "\\QRVL\\";
  while (2 + dir115.size() + 1 < 115) dir115 += "d";
  const std::string dir116 = dir115 + "e";
  for (const std::string& d : {dir115, dir116}) {
    std::string host = d.substr(1);
    std::replace(host.begin(), host.end(), '\\', '/');
    fs::create_directories(root.path / host);
    WriteFile(root.path / host / "A.DB", Table(1));
    WriteFile(root.path / host / "A.QX", Table(1));
  }
  EXPECT_EQ(Run({"C:" + dir115}).status, 0);
  const ProgramRun r = Run({"C:" + dir116});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\r\nAccess to C:" + dir116 + " directory failed\r\n");
}

TEST_F(RestampTest, CurrentDirectoryMustFitItsBuffer) {
  // "C:\" and the directory with its terminator must fit 128 bytes.
  for (std::size_t length : {std::size_t{124}, std::size_t{125}}) {
    const fs::path deep = root.path / DeepDirectories(length);
    fs::create_directories(deep / "DATA");
    WriteFile(deep / "QRVLOS2.SOR", kIntl);
    WriteFile(deep / "DATA" / "A.DB", Table(1));
    WriteFile(deep / "DATA" / "A.QX", Table(1));
    const ProgramRun r = Run({"DATA\\"}, deep);
    if (length == 124) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "restamp: the current directory is too long to use: Result too large\r\n");
      EXPECT_EQ(ReadFile(deep / "DATA" / "A.DB"), Table(1));
    }
  }
}

TEST_F(RestampTest, NamesGoByTheirCodePage437Spelling) {
  std::string stamped = Table(1).substr(41, 5);
  stamped[0] = '\xB7';
  WriteFile(data / u8"Caf\u00e9.DB", Table(1));  // 0x82 in code page 437
  WriteFile(data / u8"Caf\u00e9.QX", Table(1));
  const ProgramRun r = Run({"DATA\\"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(Stamp(data / u8"Caf\u00e9.DB"), stamped);
  EXPECT_EQ(Stamp(data / u8"Caf\u00e9.QX")[0], '\xB7');
}

}  // namespace
