// SPDX-License-Identifier: MIT
// What restamp's searches read ahead leaves no access time behind: with the
// look-ahead on, every file's access time is what the run without it leaves,
// also where a read-only table halfway ends the run, as the files' owner
// and as another user (who may not open them without a trace: as root,
// root without CAP_FOWNER on files of another owner).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <set>

#include "tests/support/run_program.h"
#include "tests/support/tables.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kOtherOwner = 65534;

struct Runner {
  std::string what;
  bool owner;  // the files are the runner's own; else another's, and root runs without CAP_FOWNER
};

// 300 tables, every other with an index beside it, all with their access
// time two days back; the one halfway read-only where asked.
void MakeTables(const fs::path& root, const fs::path& data, bool readOnlyHalfway,
                const Runner& runner, const timespec& atime) {
  RemoveTree(data);
  fs::create_directories(data);
  for (int i = 0; i < 300; ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "T%04d", i);
    WriteFile(data / (std::string(stem) + ".DB"), Table(static_cast<std::uint8_t>(i)));
    if (i % 2 == 0) WriteFile(data / (std::string(stem) + ".QX"), Table(0));
  }
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!runner.owner) {
      ASSERT_EQ(lchown(e.path().c_str(), kOtherOwner, kOtherOwner), 0);
    }
  }
  if (readOnlyHalfway) {
    fs::permissions(data / "T0150.DB", fs::perms::owner_read | fs::perms::group_read |
                                           fs::perms::others_read);
  }
  const timespec times[2] = {atime, {0, UTIME_OMIT}};
  for (const auto& e : fs::directory_iterator(data)) {
    ASSERT_EQ(utimensat(AT_FDCWD, e.path().c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
}

std::set<std::string> AccessedSince(const fs::path& data, const timespec& atime) {
  std::set<std::string> accessed;
  for (const auto& e : fs::directory_iterator(data)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) == 0 &&
        (st.st_atim.tv_sec != atime.tv_sec || st.st_atim.tv_nsec != atime.tv_nsec)) {
      accessed.insert(e.path().filename().string());
    }
  }
  return accessed;
}

TEST(RestampNoTraceTest, AccessTimesAreThoseOfTheRunWithoutLookAhead) {
  std::vector<Runner> runners = {{"the owner", true}};
  if (geteuid() == 0 && fs::exists("/usr/bin/setpriv")) runners.push_back({"another user", false});
  const timespec atime{std::time(nullptr) - 2 * 24 * 60 * 60, 0};
  for (const Runner& runner : runners) {
    for (const bool readOnly : {false, true}) {
      const std::string what =
          runner.what + (readOnly ? ", a read-only table halfway" : ", every table writable");
      std::vector<std::set<std::string>> accessed;
      std::vector<int> statuses;
      for (const std::string threads : {"0", "", "8"}) {
        TempDir root;
        const fs::path quorvel = root.path / "QRVL";
        const fs::path data = quorvel / "DATA";
        fs::create_directories(data);
        WriteFile(quorvel / "QRVLOS2.SOR", kIntl + "rest of the sort order");
        MakeTables(root.path, data, readOnly, runner, atime);
        ProgramSetup setup;
        setup.cwd = quorvel;
        setup.args = {"DATA\\"};
        setup.env = {{"OS2_DRIVE_C", root.path.string()}};
        if (!threads.empty()) setup.env["DEVARO_LOOKAHEAD_THREADS"] = threads;
        if (!runner.owner) setup.wrapper = {"/usr/bin/setpriv", "--bounding-set=-fowner"};
        statuses.push_back(RunProgram("restamp", setup).status);
        accessed.push_back(AccessedSince(data, atime));
      }
      EXPECT_EQ(statuses[0], readOnly ? 1 : 0) << what;
      EXPECT_FALSE(accessed[0].empty()) << what;
      for (std::size_t i = 1; i < accessed.size(); ++i) {
        EXPECT_EQ(statuses[i], statuses[0]) << what << ", run " << i;
        EXPECT_EQ(accessed[i], accessed[0]) << what << ", run " << i;
      }
    }
  }
}

}  // namespace
