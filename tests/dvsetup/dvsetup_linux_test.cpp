// SPDX-License-Identifier: MIT
// dvsetup on Linux: drive A unmapped, its output under strace, a disk put in
// while the prompt waits (seen in /proc), a dangling link, and drive A as
// diskette images made while the tests run.
#include <sys/stat.h>
#include <sys/syscall.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/dvsetup/dvsetup_fixture.h"
#include "tests/dvsetup/dvsetup_images.h"
#include "tests/platform/fat_image_kit.h"
#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

TEST_F(DvsetupTest, UnmappedDriveAIsRefusedAtStart) {
  // Unset or set empty, drive A could only be asked for for ever.
  for (const char* value : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    ProgramSetup setup = SetupFor("kkkk");
    if (value == nullptr) {
      setup.env.erase("OS2_DRIVE_A");
    } else {
      setup.env["OS2_DRIVE_A"] = value;
    }
    const ProgramRun r = RunProgram("dvsetup", setup);
    EXPECT_EQ(r.status, 125);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Has(r.err, "OS2_DRIVE_A")) << r.err;
    EXPECT_FALSE(fs::exists(db / "dvaro"));
  }
}

TEST_F(DvsetupTest, OutputToAPipeIsWrittenInWholeBuffers) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  const ProgramRun plain = Run("kk");
  ProgramSetup setup = SetupFor("kk");
  const fs::path trace = root.path / "trace";
  setup.wrapper = {"/usr/bin/strace", "-qq", "-o", trace.string(), "-e", "trace=write",
                   "-e", "signal=none", "--"};
  const ProgramRun traced = RunProgram("dvsetup", setup);
  EXPECT_EQ(traced.status, 0);
  EXPECT_EQ(traced.out, plain.out);  // the same bytes in the same order
  // The prompts' bytes go out with the rest, not one write() each.
  std::size_t writes = 0;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("write(1, ", 0) != 0) continue;
    ++writes;
    // write(1, "...", 29)      = 29
    const std::size_t close = line.rfind(')');
    const std::size_t comma = line.rfind(", ", close);
    ASSERT_TRUE(close != std::string::npos && comma != std::string::npos) << line;
    EXPECT_GT(std::stoul(line.substr(comma + 2, close - comma - 2)), 1u) << line;
  }
  EXPECT_GT(writes, 0u);
}

TEST_F(DvsetupTest, DisksAreSwappedAtThePrompt) {
  // DISK I is in the drive; DISK II is put in while the prompt waits.
  fs::remove_all(disk / "dvaro");
  ProgramSetup setup = SetupFor("k");
  setup.keepInputOpen = true;
  RunningProgram running = StartProgram("dvsetup", setup);
  ASSERT_TRUE(WaitForOutput(running, "Please insert Devaro DISK II in drive A"));
  // The disk goes in once the key is awaited, as a person would do it.
  ASSERT_TRUE(WaitFor([&] {
    return InSystemCall(running.pid, SYS_read) || InSystemCall(running.pid, SYS_ppoll);
  }));
  MakeDiskTwo(disk);
  SendInput(running, "k");
  const ProgramRun r = FinishProgram(running);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "Incorrect disk"));
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.DVH"), "disk two DVAROOS2.DVH");
}

TEST_F(DvsetupTest, DirectoryThatCannotBeMadeEndsWithoutAScreen) {
  fs::create_symlink(root.path / "nowhere", db / "dvaro");  // dangling: not there, not creatable
  const ProgramRun r = Run("k");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.ends_with("\r\nInstallation Unsuccessful - Error Code: 1\r\n")) << r.out;
  EXPECT_EQ(r.err, "\r\nCannot access directory C:\\DB\\dvaro : Permission denied\r\n");
}

TEST_F(DvsetupImagesTest, InstallsFromTwoImagesAndStampsTheTablesInsideTheFirst) {
  SetStamp(disk / "misc" / "$DVARO.SC", 1600000000);
  const std::vector<std::uint8_t> before = ImageBytes(one);
  const ProgramRun r = RunWith(Media({one, two}), "kk");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // DISK I is in the drive at the start; one key puts DISK II in.
  EXPECT_FALSE(Has(r.out, Prompt("DISK I")));
  EXPECT_TRUE(Has(r.out, Prompt("DISK II")));
  EXPECT_FALSE(Has(r.out, "Incorrect disk"));
  EXPECT_TRUE(Has(r.out, " Quorvel Devaro has been successfully installed."));
  for (const std::string& n : kDiskOne) {
    EXPECT_EQ(ReadFile(db / "dvaro" / n), "disk one " + n);
    struct stat st {};
    stat((db / "dvaro" / n).c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000) << n;  // the image's date
  }
  for (const std::string& n : kDiskTwo) EXPECT_EQ(ReadFile(db / "dvaro" / n), "disk two " + n);
  EXPECT_EQ(std::distance(fs::directory_iterator(db / "dvaro"), fs::directory_iterator()),
            static_cast<long>(kDiskOne.size() + kDiskTwo.size() + 1));

  const std::string table = ShellOk("mtype -i " + Quote(one) + " ::/video/V1.DB");
  const std::string index = ShellOk("mtype -i " + Quote(one) + " ::/video/V1.QX");
  ASSERT_EQ(table.size(), 60u);
  ASSERT_EQ(index.size(), 60u);
  EXPECT_EQ(table[41], '\xB7');
  EXPECT_EQ(index[41], '\xB7');
  EXPECT_EQ(index[44], static_cast<char>(129));
  std::string report;
  EXPECT_TRUE(FsckClean(one, &report)) << report;
  EXPECT_TRUE(FsckClean(two, &report)) << report;
  // Outside the two stamps' sectors and the directory entries, no byte changed.
  const std::vector<std::uint8_t> after = ImageBytes(one);
  ASSERT_EQ(after.size(), before.size());
  std::size_t changedSectors = 0;
  for (std::size_t s = 0; s < after.size(); s += 512) {
    if (!std::equal(after.begin() + s, after.begin() + s + 512, before.begin() + s)) ++changedSectors;
  }
  EXPECT_LE(changedSectors, 3u);  // two data sectors and the video directory
}

TEST_F(DvsetupImagesTest, ImagesInTheWrongOrderAreAskedForAndAWrongDiskIsSaidSo) {
  // DISK II first: a person asked for DISK I takes the other diskette.
  ProgramRun r = RunWith(Media({two, one}), "kkk");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, Prompt("DISK I")));
  EXPECT_TRUE(Has(r.out, Prompt("DISK II")));
  EXPECT_EQ(ShellOk("mtype -i " + Quote(one) + " ::/video/V1.DB")[41], '\xB7');

  // A third diskette that is neither: after one key it is the wrong disk.
  fs::remove_all(db / "dvaro");
  const fs::path other = images / "OTHER.IMG";
  MakeImage(other, 12, 720);
  r = RunWith(Media({one, other, two}), "kkk");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, Prompt("DISK II") + "\r\nIncorrect disk in drive A:\r\n" + Prompt("DISK II")))
      << r.out;
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.DVH"), "disk two DVAROOS2.DVH");
  std::string report;
  EXPECT_TRUE(FsckClean(one, &report)) << report;
}

TEST_F(DvsetupImagesTest, AReadOnlyImageIsAWriteProtectedDiskette) {
  ASSERT_EQ(chmod(one.c_str(), 0444), 0);
  const std::vector<std::uint8_t> before = ImageBytes(one);
  const ProgramRun r = RunWith(Media({one, two}), "kk");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\r\nCannot open file a:\\video\\V1.DB : Permission denied\r\n");
  EXPECT_TRUE(Has(r.out, "\r\nInstallation Unsuccessful - Error Code: 5\r\n"));
  EXPECT_TRUE(ImageBytes(one) == before);
}

TEST_F(DvsetupImagesTest, AMissingImageIsAnEmptyDrive) {
  // No disk at all: asked for, never found, until the keys run out.
  const ProgramRun r = RunWith(Media({images / "NOSUCH.IMG"}), "k12");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, Prompt("DISK I") + "\r\nIncorrect disk in drive A:\r\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("Dvsetup cancelled\r\n"));
}

TEST_F(DvsetupImagesTest, EveryDisketteFormatInstalls) {
  struct Format {
    int fatBits, kilobytes;
  };
  // A FAT16 volume, a 720 KB diskette and a 2.88 MB one.
  for (const Format f : {Format{16, 16384}, Format{12, 720}, Format{12, 2880}}) {
    const std::string what = std::to_string(f.fatBits) + "/" + std::to_string(f.kilobytes);
    fs::remove_all(db / "dvaro");
    MakeDiskImages(f.fatBits, f.kilobytes);
    const ProgramRun r = RunWith(Media({one, two}), "kk");
    EXPECT_EQ(r.status, 0) << what << r.out << r.err;
    EXPECT_EQ(ReadFile(db / "dvaro" / "$VWQRY.LIB"), "disk one $VWQRY.LIB") << what;
    EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.MSG"), "disk two DVAROOS2.MSG") << what;
    EXPECT_EQ(ShellOk("mtype -i " + Quote(one) + " ::/video/V1.QX")[44], static_cast<char>(129))
        << what;
    std::string report;
    EXPECT_TRUE(FsckClean(one, &report)) << what << report;
  }
}

TEST_F(DvsetupImagesTest, FailedAndCancelledRunsLeaveTheImagesClean) {
  std::string report;
  // A file missing from the DISK I image: the failure screen, no video step.
  ShellOk("mdel -i " + Quote(one) + " '::/misc/$SETREN.LIB'");
  std::vector<std::uint8_t> before = ImageBytes(one);
  ProgramRun r = RunWith(Media({one, two}), "kk");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "\r\nCannot find file a:\\misc\\$SETREN.LIB : No such file or directory\r\n");
  EXPECT_TRUE(Has(r.out, " Quorvel Devaro Installation UNSUCCESSFUL!"));
  EXPECT_TRUE(ImageBytes(one) == before);
  EXPECT_TRUE(FsckClean(one, &report)) << report;

  // Ctrl+C (the end of the keys) at the DISK II prompt, after the video step.
  CopyIn(one, disk / "misc" / "$SETREN.LIB", "::/misc/$SETREN.LIB");
  fs::remove_all(db / "dvaro");
  r = RunWith(Media({one, two}), "k");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, Prompt("DISK II")));
  EXPECT_TRUE(r.out.ends_with("Dvsetup cancelled\r\n")) << r.out;
  EXPECT_FALSE(fs::exists(db / "dvaro" / "DVAROOS2.EXE"));
  EXPECT_TRUE(FsckClean(one, &report)) << report;
  EXPECT_TRUE(FsckClean(two, &report)) << report;

  // A DISK I image whose boot sector is gone: a disk that cannot be read,
  // asked for until the keys run out, and never written.
  before = ImageBytes(one);
  std::fill(before.begin(), before.begin() + 512, 0);
  PutImageBytes(one, before);
  fs::remove_all(db / "dvaro");
  r = RunWith(Media({one}), "k12");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, Prompt("DISK I") + "\r\nIncorrect disk in drive A:\r\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("Dvsetup cancelled\r\n"));
  EXPECT_TRUE(ImageBytes(one) == before);
}

}  // namespace
