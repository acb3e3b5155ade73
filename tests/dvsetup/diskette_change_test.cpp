// SPDX-License-Identifier: MIT
// A person changes the diskette behind the same path while dvsetup waits for
// a key: another directory or image renamed in, another diskette mounted on
// the mount point, another image attached to the loop device. The program
// holds nothing of drive A across the wait, sees the new disk, and has
// flushed what it wrote before it asks for the next one.
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/dvsetup/dvsetup_images.h"
#include "tests/platform/fat_image_kit.h"
#include "tests/support/loop_numbers.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// The full path of a program on the PATH, or "" (a wrapper is run without a PATH search).
std::string Which(const std::string& name) {
  const std::string out = Shell("command -v " + name);
  return out.substr(0, out.find('\n'));
}

// Starts dvsetup, waits for the prompt, lets change() swap the disk, then
// presses a key and runs to the end.
template <typename Change>
ProgramRun ChangeAtPrompt(ProgramSetup setup, const std::string& prompt, Change change) {
  setup.keepInputOpen = true;
  RunningProgram running = StartProgram("dvsetup", setup);
  EXPECT_TRUE(WaitForOutput(running, prompt)) << running.outSoFar;
  change(running);
  SendInput(running, "k");
  return FinishProgram(running);
}

TEST_F(DvsetupTest, ADirectoryRenamedInAtTheSamePathIsTheNextDisk) {
  // DISK I holds misc only; the video step asks for it, and DISK II follows.
  struct Case {
    const char* prompt;
    bool videoOnDiskTwo;
  };
  for (const Case c : {Case{"Please insert Devaro DISK II", false},
                       Case{"Please insert Devaro DISK I in drive A", true}}) {
    SCOPED_TRACE(c.prompt);
    fs::remove_all(db / "dvaro");
    fs::remove_all(disk);
    const fs::path next = root.path / "next", old = root.path / "old";
    fs::remove_all(next);
    fs::remove_all(old);
    MakeDiskOne(disk);
    MakeDiskOne(next);
    fs::remove_all(next / "misc");
    MakeDiskTwo(next);
    if (c.videoOnDiskTwo) {
      fs::remove_all(disk / "video");
    } else {
      fs::remove_all(next / "video");
    }
    const ProgramRun r = ChangeAtPrompt(SetupFor("k"), c.prompt, [&](RunningProgram&) {
      fs::rename(disk, old);
      fs::rename(next, disk);
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(Has(r.out, "Incorrect disk")) << r.out;
    EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.DVH"), "disk two DVAROOS2.DVH");
    EXPECT_EQ(ReadFile((c.videoOnDiskTwo ? disk : old) / "video" / "V1.DB")[41], '\xB7');
  }
}

TEST_F(DvsetupImagesTest, AnImageReplacedAtItsPathIsTheNextDisk) {
  const fs::path drive = images / "DRIVE.IMG";
  fs::copy_file(one, drive);
  ProgramSetup setup = SetupFor("k");
  setup.env["OS2_DRIVE_A"] = drive.string();
  const ProgramRun r = ChangeAtPrompt(setup, "Please insert Devaro DISK II", [&](RunningProgram&) {
    fs::rename(two, drive);
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "Incorrect disk")) << r.out;
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.MSG"), "disk two DVAROOS2.MSG");
}

// The command prefix that runs a command in the mount namespace of pid, as
// the test changes the mount there.
std::string InMountsOf(const std::string& pid) { return "nsenter -t " + pid + " -m "; }

// Whether this machine lets a test do what the test does: a process in a
// mount namespace of its own with a directory bound there, and that mount
// undone from outside with nsenter (which, in a chroot, enters the
// namespace at its real root, where the test's paths are not).
bool CanUnshareMounts(const fs::path& scratch, std::string* why) {
  fs::create_directories(scratch / "from");
  fs::create_directories(scratch / "to");
  int status = 0;
  const std::string out = Shell(
      "command -v nsenter >/dev/null || { echo nsenter is not installed; exit 1; }\n"
      "unshare -m --propagation private sh -c "
      "'mount --bind \"$0\" \"$1\" && echo ready >\"$2\" && exec sleep 30' " +
          Quote(scratch / "from") + " " + Quote(scratch / "to") + " " + Quote(scratch / "ready") +
          " 2>&1 &\n"
          "pid=$!\n"
          "for i in $(seq 200); do [ -s " + Quote(scratch / "ready") +
          " ] || ! kill -0 $pid 2>/dev/null && break; sleep 0.05; done\n"
          "if [ -s " + Quote(scratch / "ready") + " ]; then " + InMountsOf("$pid") + "umount " +
          Quote(scratch / "to") + " 2>&1; status=$?; else status=1; fi\n"
          "kill $pid 2>/dev/null; wait $pid 2>/dev/null\n"
          "exit $status",
      &status);
  *why = "a mount namespace cannot be made and changed from outside here "
         "(unshare -m, mount --bind, nsenter -m, umount): " + out;
  return status == 0;
}

TEST_F(DvsetupTest, AMountPointIsUnmountedAndAnotherDisketteMountedWhileThePromptWaits) {
  std::string why;
  if (!CanUnshareMounts(root.path / "probe", &why)) GTEST_SKIP() << why;
  // The program runs in a mount namespace of its own, drive A a mount point
  // with DISK I bound on it; the test changes the mount inside that namespace.
  const fs::path mnt = root.path / "mnt", second = root.path / "second";
  fs::create_directories(mnt);
  fs::remove_all(disk / "dvaro");
  MakeDiskTwo(second);
  ProgramSetup setup = SetupFor("k");
  setup.env["OS2_DRIVE_A"] = mnt.string();
  setup.wrapper = {Which("unshare"), "-m", "--propagation", "private", "sh", "-c",
                   "mount --bind \"$1\" \"$2\" || exit 99; shift 2; exec \"$@\"", "sh",
                   disk.string(), mnt.string()};
  auto remount = [&](RunningProgram& p) {
    const std::string in = InMountsOf(std::to_string(p.pid));
    int status = 0;
    const std::string said = Shell(in + "umount " + Quote(mnt) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "umount while the prompt waits: " << said;
    ShellOk(in + "mount --bind " + Quote(second) + " " + Quote(mnt));
  };
  const ProgramRun r = ChangeAtPrompt(setup, "Please insert Devaro DISK II", remount);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "Incorrect disk")) << r.out;
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.EXE"), "disk two DVAROOS2.EXE");
  EXPECT_EQ(ReadFile(disk / "video" / "V1.DB")[41], '\xB7');
}

// A loop device of the test's own, numbered high (or in the range that
// DEVARO_LOOP_DEVICES gives) so that no "losetup -f" running beside it
// takes it, with an image attached or nothing; detached and removed at the
// end whatever happens. Empty path when the machine cannot make one (why
// says so).
struct LoopDevice {
  explicit LoopDevice(const fs::path& image = {}, bool readOnly = false) {
    if (Which("losetup").empty()) {
      why = "losetup is not installed (Debian: mount)";
      return;
    }
    control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
      why = std::string("no loop devices here (/dev/loop-control): ") + std::strerror(errno);
      return;
    }
    const LoopNumbers numbers = LoopNumbersToUse();
    if (!numbers.why.empty()) {
      why = numbers.why;
      return;
    }
    for (int n = numbers.first; n <= numbers.last && index < 0; ++n) {
      if (ioctl(control, LOOP_CTL_ADD, n) >= 0) index = n;
    }
    if (index < 0) {
      why = "no loop device numbered " + std::to_string(numbers.first) + " to " +
            std::to_string(numbers.last) + " (DEVARO_LOOP_DEVICES) can be added: " + std::strerror(errno);
      return;
    }
    // The node appears when the kernel's device file system has made it.
    const std::string node = "/dev/loop" + std::to_string(index);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(node) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    if (!fs::exists(node)) {
      why = "loop device " + std::to_string(index) + " was added but " + node + " never appeared";
      return;
    }
    path = node;
    if (!image.empty()) Attach(image, readOnly);
  }
  ~LoopDevice() {
    Detach();
    if (index >= 0) ioctl(control, LOOP_CTL_REMOVE, index);
    if (control >= 0) close(control);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  // Puts an image in, as a person puts a diskette into the drive.
  void Attach(const fs::path& image, bool readOnly = false) {
    Detach();
    ShellOk(std::string("losetup ") + (readOnly ? "-r " : "") + path + " " + Quote(image));
    attached = true;
  }
  void Detach() {
    if (attached) ShellOk("losetup -d " + path);
    attached = false;
  }
  int control = -1, index = -1;
  bool attached = false;
  std::string path, why;
};

TEST_F(DvsetupImagesTest, InstallsFromTwoLoopDevicesInWholeSectors) {
  LoopDevice first(one), second(two);
  if (first.path.empty()) GTEST_SKIP() << first.why;
  if (second.path.empty()) GTEST_SKIP() << second.why;
  ProgramSetup setup = SetupFor("kk");
  setup.env["OS2_DRIVE_A"] = first.path + ":" + second.path;
  const fs::path trace = root.path / "trace";
  int status = 0;
  Shell("strace -o /dev/null true 2>&1", &status);
  const bool traced = status == 0;
  if (traced) {
    setup.wrapper = {Which("strace"), "-f", "-y", "-s", "0", "-e", "trace=pread64,pwrite64",
                     "-o", trace.string()};
  }
  const ProgramRun r = RunProgram("dvsetup", setup);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, Prompt("DISK II")));
  EXPECT_FALSE(Has(r.out, "Incorrect disk"));
  EXPECT_EQ(ReadFile(db / "dvaro" / "$VWQRY.LIB"), "disk one $VWQRY.LIB");
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.MSG"), "disk two DVAROOS2.MSG");
  first.Detach();
  EXPECT_EQ(ShellOk("mtype -i " + Quote(one) + " ::/video/V1.QX")[44], static_cast<char>(129));
  std::string report;
  EXPECT_TRUE(FsckClean(one, &report)) << report;
  if (!traced) GTEST_SKIP() << "strace cannot run here: the sizes of the transfers are not checked";
  // Every transfer on a device moves whole sectors.
  std::ifstream in(trace);
  std::size_t calls = 0;
  for (std::string line; std::getline(in, line);) {
    // "pread64(3</dev/loop200>, ""..., 512, 1024) = 512": the last two arguments.
    if (line.find("</dev/loop") == std::string::npos || line.find(") = ") == std::string::npos) {
      continue;
    }
    const std::string args = line.substr(0, line.rfind(") = "));
    const std::size_t lastComma = args.rfind(", ");
    const std::size_t countComma = args.rfind(", ", lastComma - 1);
    ++calls;
    EXPECT_EQ(std::stoull(args.substr(countComma + 2)) % 512, 0u) << line;
    EXPECT_EQ(std::stoull(args.substr(lastComma + 2)) % 512, 0u) << line;
  }
  EXPECT_GT(calls, 10u);
}

TEST_F(DvsetupImagesTest, AnotherImageAttachedToTheLoopDeviceAtThePromptIsTheNextDisk) {
  LoopDevice drive(one);
  if (drive.path.empty()) GTEST_SKIP() << drive.why;
  ProgramSetup setup = SetupFor("k");
  setup.env["OS2_DRIVE_A"] = drive.path;
  const ProgramRun r = ChangeAtPrompt(setup, "Please insert Devaro DISK II",
                                      [&](RunningProgram&) { drive.Attach(two); });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "Incorrect disk")) << r.out;
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.AUX"), "disk two DVAROOS2.AUX");
  std::string report;
  EXPECT_TRUE(FsckClean(one, &report)) << report;
}

TEST_F(DvsetupImagesTest, AReadOnlyLoopDeviceIsAWriteProtectedDiskette) {
  const std::vector<std::uint8_t> before = ImageBytes(one);
  LoopDevice first(one, true), second(two);
  if (first.path.empty()) GTEST_SKIP() << first.why;
  if (second.path.empty()) GTEST_SKIP() << second.why;
  const ProgramRun r = RunWith(first.path + ":" + second.path, "kk");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\r\nCannot open file a:\\video\\V1.DB : Permission denied\r\n");
  EXPECT_TRUE(Has(r.out, "\r\nInstallation Unsuccessful - Error Code: 5\r\n"));
  first.Detach();
  EXPECT_TRUE(ImageBytes(one) == before);
}

TEST_F(DvsetupImagesTest, ALoopDeviceWithNothingAttachedIsAnEmptyDrive) {
  LoopDevice empty;
  if (empty.path.empty()) GTEST_SKIP() << empty.why;
  const ProgramRun r = RunWith(empty.path, "k12");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, Prompt("DISK I") + "\r\nIncorrect disk in drive A:\r\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("Dvsetup cancelled\r\n"));
}

TEST_F(DvsetupImagesTest, TheStampedImageIsFlushedBeforeTheNextDiskIsAskedFor) {
  int status = 0;
  Shell("strace -o /dev/null true 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "strace cannot run here";
  ProgramSetup setup = SetupFor("kk");
  setup.env["OS2_DRIVE_A"] = Media({one, two});
  const fs::path trace = root.path / "trace";
  setup.wrapper = {Which("strace"), "-f", "-y", "-s", "65536",
                   "-e", "trace=pwrite64,fsync,fdatasync,write", "-o", trace.string()};
  const ProgramRun r = RunProgram("dvsetup", setup);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string image = "<" + one.string() + ">";
  auto on = [&](std::size_t i, const char* call) {
    return lines[i].find(call) != std::string::npos && lines[i].find(image) != std::string::npos;
  };
  // The last write into the image, and the first flush of it after that.
  std::size_t lastWrite = lines.size(), flush = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (on(i, "pwrite64(")) lastWrite = i;
  }
  ASSERT_LT(lastWrite, lines.size()) << "the image was never written";
  for (std::size_t i = lastWrite; i < lines.size() && flush == lines.size(); ++i) {
    if (on(i, "fsync(") || on(i, "fdatasync(")) flush = i;
  }
  // Standard output as traced (a print may be one write per byte), and the
  // line of the write that begins the prompt.
  std::string out;
  std::vector<std::size_t> lineOf;  // for each byte of out, its trace line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // "write(1<pipe:[7]>, "text", 4) = 4": the text between the quotes, as escaped.
    const std::string& l = lines[i];
    if (l.find(" write(1<") == std::string::npos) continue;
    const std::size_t open = l.find('"'), close = l.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    out += l.substr(open + 1, close - open - 1);
    lineOf.resize(out.size(), i);
  }
  const std::size_t at = out.find("Please insert Devaro DISK II");
  ASSERT_NE(at, std::string::npos) << "no prompt in the trace";
  EXPECT_LT(lastWrite, lineOf[at]) << "the stamps come after the prompt";
  EXPECT_LT(flush, lineOf[at]) << "the prompt came before the image was flushed";
}

}  // namespace
