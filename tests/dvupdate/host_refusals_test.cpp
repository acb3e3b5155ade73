// SPDX-License-Identifier: MIT
// dvupdate where the host refuses in ways of its own: a file system that
// takes no date leaves the copy with the date it was written and the copy
// goes on; an error the host has no OS/2 code for is a disk error, never
// the full disk that code 1 would give. System calls are failed with strace.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr std::time_t kSourceTime = 1700000000;

struct HostRefusals : ::testing::Test {
  void SetUp() override {
    if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
    fs::create_directories(dvaro);
    WriteFile(db / "QRVLOS2.SOR", source);
    const struct timespec times[2] = {{kSourceTime, 0}, {kSourceTime, 0}};
    utimensat(AT_FDCWD, (db / "QRVLOS2.SOR").c_str(), times, 0);
    WriteFile(dvaro / "DVAROOS2.EXE", "program");
    WriteFile(dvaro / "DVAROOS2.SOR", "old");
  }
  ProgramRun Run(const std::vector<std::string>& injections) {
    ProgramSetup setup;
    setup.cwd = db;
    setup.env = {{"OS2_DRIVE_C", root.path.string()}};
    std::vector<std::string> options;
    for (const std::string& i : injections) options.insert(options.end(), {"-e", "inject=" + i});
    setup.wrapper = Straced(options);
    return RunProgram("dvupdate", setup);
  }
  TempDir root;
  fs::path db = root.path / "DB";
  fs::path dvaro = db / "dvaro";
  std::string source = "\"nordic\" and the rest of a sort order";
};

TEST_F(HostRefusals, ADateTheFileSystemRefusesLeavesTheCopyAsWritten) {
  for (const char* error : {"EPERM", "EIO"}) {
    WriteFile(dvaro / "DVAROOS2.SOR", "old");
    const ProgramRun r = Run({std::string("utimensat:error=") + error});
    EXPECT_EQ(r.status, 0) << error;
    EXPECT_EQ(r.out + r.err, "") << error;
    EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), source) << error;
    struct stat st {};
    ASSERT_EQ(stat((dvaro / "DVAROOS2.SOR").c_str(), &st), 0);
    EXPECT_NE(st.st_mtim.tv_sec, kSourceTime) << error;
  }
}

TEST_F(HostRefusals, AnErrorWithNoCodeOfItsOwnIsADiskErrorNotAFullDisk) {
  // A stale network file handle, on every way the bytes can move.
  const ProgramRun r = Run({"pwrite64:error=ESTALE", "copy_file_range:error=ESTALE"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\r\nInstallation Unsuccessful - Error Code: 4\r\nDvupdate terminated abnormally\r\n");
  EXPECT_EQ(r.err, "\r\nCannot write file \\DB\\dvaro\\DVAROOS2.SOR : Bad file number\r\n");
  EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), "old");
}

}  // namespace
