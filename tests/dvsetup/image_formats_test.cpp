// SPDX-License-Identifier: MIT
// Diskettes as people hold them: the demo's images in the formats of
// libdsk (made here with dsktrans), installed and their stamps written back
// in their own format, whole even when the program is killed; and raw
// images that are sound although fsck.fat's peers would hesitate: cut
// after their last used cluster, an odd media byte, one sector too many.
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/dvsetup/dvsetup_images.h"
#include "tests/platform/fat_image_kit.h"
#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const kTables[] = {"VIDEO1.DB", "VIDEO1.QX", "VIDEO2.DB"};

// Why the formats cannot be tried here, or "".
std::string FormatsMissing() {
#if !DEVARO_HAVE_LIBDSK
  return "this build reads no other image formats: libdsk was not found when it was configured";
#else
  int status = 0;
  Shell("command -v dsktrans", &status);
  return status == 0 ? "" : "dsktrans (libdsk-utils) not found: no images of other formats made";
#endif
}

std::string Tables(const fs::path& raw) {
  std::string text;
  for (const char* t : kTables) text += ShellOk("mtype -i " + Quote(raw) + " ::/video/" + t);
  return text;
}

bool Leftovers(const fs::path& directory) {
  for (const auto& e : fs::directory_iterator(directory)) {
    if (e.path().filename().string().starts_with(".")) return true;
  }
  return false;
}

}  // namespace

struct ImageFormatsTest : DvsetupImagesTest {
  void SetUp() override {
    DvsetupImagesTest::SetUp();
    if (IsSkipped()) return;
    MakeDemoImages();
  }
  // The raw image in the format, beside it.
  fs::path Convert(const fs::path& raw, const std::string& type) {
    const fs::path out = images / (raw.stem().string() + "." + type);
    fs::remove(out);
    ShellOk("dsktrans -itype raw -otype " + type + " -format ibm1440 " + Quote(raw) + " " +
            Quote(out) + " >/dev/null 2>&1");
    return out;
  }
  // The image read back to raw by dsktrans (which must read it).
  fs::path BackToRaw(const fs::path& image) {
    const fs::path raw = root.path / "back.img";
    fs::remove(raw);
    ShellOk("dsktrans -otype raw " + Quote(image) + " " + Quote(raw) + " >/dev/null 2>&1");
    return raw;
  }
  // The tables as an install from the raw images stamps them, and before.
  void StampedReference(std::string* before, std::string* after) {
    const fs::path copy = root.path / "reference.img";
    fs::copy_file(one, copy, fs::copy_options::overwrite_existing);
    *before = Tables(copy);
    const ProgramRun r = RunWith(Media({copy, two}), "kk");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    *after = Tables(copy);
    ASSERT_NE(*before, *after);
    fs::remove_all(db / "dvaro");
  }
};

TEST_F(ImageFormatsTest, EachFormatInstallsAndIsWrittenBackInItsOwnFormat) {
  if (const std::string why = FormatsMissing(); !why.empty()) GTEST_SKIP() << why;
  std::string before, stamped;
  StampedReference(&before, &stamped);
  for (const std::string type : {"imd", "copyqm", "tele"}) {
    SCOPED_TRACE(type);
    const fs::path a = Convert(one, type), b = Convert(two, type);
    ASSERT_EQ(chmod(a.c_str(), 0640), 0);
    const ProgramRun r = RunWith(Media({a, b}), "kk");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Has(r.out, "successfully installed")) << r.out;
    EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.DVH"), ReadFile(root.path / "sample/disk2/dvaro/DVAROOS2.DVH"));
    const fs::path raw = BackToRaw(a);
    EXPECT_EQ(Tables(raw), stamped);
    std::string report;
    EXPECT_TRUE(FsckClean(raw, &report)) << report;
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(Leftovers(images));
    fs::remove_all(db / "dvaro");
  }
}

// An image libdsk reads that may not be written is a write-protected
// diskette: its files are copied, the video step is refused, nothing moves.
TEST_F(ImageFormatsTest, AReadOnlyImageOfAnotherFormatIsAWriteProtectedDiskette) {
  if (const std::string why = FormatsMissing(); !why.empty()) GTEST_SKIP() << why;
  const fs::path a = Convert(one, "imd"), b = Convert(two, "imd");
  ASSERT_EQ(chmod(a.c_str(), 0444), 0);
  const Bytes before = ImageBytes(a);
  const ProgramRun r = RunWith(Media({a, b}), "kk");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "Permission denied")) << r.err;
  EXPECT_TRUE(Has(r.out, "\r\nInstallation Unsuccessful - Error Code: 5\r\n")) << r.out;
  EXPECT_TRUE(ImageBytes(a) == before);
  EXPECT_FALSE(Leftovers(images));
}

// Killed as the new image is about to be renamed over the old one, the
// old one is whole; killed at the key wait after the write-back, the new.
TEST_F(ImageFormatsTest, AKillDuringTheWriteBackLeavesTheOldImageOrTheNewWhole) {
  if (const std::string why = FormatsMissing(); !why.empty()) GTEST_SKIP() << why;
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  std::string before, stamped;
  StampedReference(&before, &stamped);
  const fs::path a = Convert(one, "imd"), b = Convert(two, "imd");
  const Bytes old = ImageBytes(a);
  ProgramSetup setup = SetupFor("kk");
  setup.env["OS2_DRIVE_A"] = Media({a, b});
  const fs::path temporary = images / ("." + a.filename().string() + ".writing");
  setup.wrapper = Straced(
      {"-P", temporary.string(), "-e", "inject=rename,renameat,renameat2:signal=SIGKILL"}, "/dev/null");
  ProgramRun r = RunProgram("dvsetup", setup);
  EXPECT_EQ(r.status, 128 + SIGKILL) << r.out;
  EXPECT_TRUE(ImageBytes(a) == old);
  EXPECT_EQ(Tables(BackToRaw(a)), before);

  fs::remove_all(db / "dvaro");
  setup = SetupFor("k");
  setup.env["OS2_DRIVE_A"] = Media({a, b});
  setup.keepInputOpen = true;
  RunningProgram running = StartProgram("dvsetup", setup);
  ASSERT_TRUE(WaitForOutput(running, "Please insert Devaro DISK II"));
  ASSERT_TRUE(WaitFor([&] {
    return InSystemCall(running.pid, SYS_read) || InSystemCall(running.pid, SYS_ppoll);
  }));
  kill(running.pid, SIGKILL);
  r = FinishProgram(running);
  EXPECT_EQ(r.status, 128 + SIGKILL);
  EXPECT_EQ(Tables(BackToRaw(a)), stamped);
}

// A file given as drive A that holds no FAT volume says why, once after
// each key wait, beside the prompt's "Incorrect disk".
TEST_F(ImageFormatsTest, ARefusedImageSaysWhyOnceAfterEachKeyWait) {
  const fs::path text = images / "DISK1.IMD";
  WriteFile(text, std::string(4096, 'x'));
  const ProgramRun r = RunWith(Media({text}), "k12");
  EXPECT_EQ(r.status, 1);
  const std::string line = "a:\\ DISK1.IMD: not a FAT volume: no FAT boot sector\r\n";
  std::size_t said = 0;
  for (std::size_t at = r.err.find(line); at != std::string::npos; at = r.err.find(line, at + 1)) {
    ++said;
  }
  std::size_t incorrect = 0;
  for (std::size_t at = r.out.find("Incorrect disk"); at != std::string::npos;
       at = r.out.find("Incorrect disk", at + 1)) {
    ++incorrect;
  }
  EXPECT_GE(said, 1u) << r.err;
  EXPECT_LE(said, incorrect + 1) << r.err;
  EXPECT_EQ(r.err.size(), said * line.size()) << r.err;
}

// Raw images that fsck.fat -n takes without a word on their boot sector.
TEST_F(ImageFormatsTest, SoundRawImagesInstall) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  // The end of the last cluster in use on DISK I, from its FAT.
  auto lastUsed = [](const Bytes& b) {
    std::size_t last = 0;
    for (std::size_t c = 2; c < 2849; ++c) {
      const std::size_t at = 512 + c + c / 2;
      const unsigned v = (b[at] | (b[at + 1] << 8));
      if (((c & 1) ? v >> 4 : v & 0xFFF) != 0) last = c;
    }
    return 33 * 512 + (last - 1) * 512;
  };
  const Case cases[] = {
      {"cut after its last used cluster", [&](Bytes& b) { b.resize(lastUsed(b)); }},
      {"media byte F2", [](Bytes& b) { b[21] = 0xF2; }},
      {"media byte F4", [](Bytes& b) { b[21] = 0xF4; }},
      {"total sectors one past the image's end", [](Bytes& b) { b[19] += 1; }},
  };
  const Bytes sound = ImageBytes(one);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = sound;
    c.change(bytes);
    PutImageBytes(one, bytes);
    fs::remove_all(db / "dvaro");
    const ProgramRun r = RunWith(Media({one, two}), "kk");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(ShellOk("mtype -i " + Quote(one) + " ::/video/VIDEO1.DB"),
              ReadFile(root.path / "sample/disk1/video/VIDEO1.DB"));
  }
}
