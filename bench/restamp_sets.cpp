// SPDX-License-Identifier: MIT
// The scratch tree and the sets of tables the restamp benchmark times, the
// commands it runs on a set, and the check that restamp stamps a set.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "restamp_bench.h"

namespace fs = std::filesystem;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "restamp_bench: %s\n", what.c_str());
  std::exit(2);
}

namespace {

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("cannot create " + path + ": " + std::strerror(errno));
  const ssize_t n = write(fd, bytes.data(), bytes.size());
  if (n != static_cast<ssize_t>(bytes.size()) || close(fd) != 0) Die("cannot write " + path);
}

// Our own header bytes: a short tag, the stamp area zeroed, then a pattern.
std::vector<unsigned char> FileBytes(std::size_t size, std::size_t seed, char kind) {
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 7 + seed) & 0xFF);
  const std::string tag = std::string("BENCH-") + kind;
  std::copy(tag.begin(), tag.end(), bytes.begin());
  std::fill_n(bytes.begin() + kStampOffset, kStampSize, 0);
  bytes[kStampOffset + 4] = static_cast<unsigned char>(seed & 0x7F);
  return bytes;
}

unsigned char ByteAt(const std::string& path, off_t offset) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  unsigned char b = 0;
  if (fd < 0 || pread(fd, &b, 1, offset) != 1) Die("cannot read " + path);
  close(fd);
  return b;
}

}  // namespace

std::string TableName(std::size_t i, bool lowerCase, bool index) {
  char name[32];
  std::snprintf(name, sizeof name, lowerCase ? "t%06zu.%s" : "T%06zu.%s", i,
                lowerCase ? (index ? "qx" : "db") : (index ? "QX" : "DB"));
  return name;
}

void CreateSet(const Tree& tree, const TableSet& set) {
  const std::string dir = tree.work + "/" + set.dirName;
  if (mkdir(dir.c_str(), 0755) != 0) Die("cannot create " + dir);
  for (std::size_t i = 0; i < set.tables; ++i) {
    WriteFile(dir + "/" + TableName(i, set.lowerCase, false), FileBytes(kTableBytes, i, 'T'));
    // Every other table has an index file.
    if (i % 2 == 0) {
      WriteFile(dir + "/" + TableName(i, set.lowerCase, true), FileBytes(kIndexBytes, i, 'X'));
    }
  }
}

Tree CreateTree(const Options& options) {
  std::string pattern = options.parent + "/restamp-bench.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) Die("cannot create a directory under " + options.parent);
  Tree tree;
  tree.root = buffer.data();
  tree.work = tree.root + "/QRVL";
  if (mkdir(tree.work.c_str(), 0755) != 0) Die("cannot create " + tree.work);
  std::vector<unsigned char> sor(64, ' ');
  const std::string head = "\"intl\"";
  std::copy(head.begin(), head.end(), sor.begin());
  WriteFile(tree.work + "/QRVLOS2.SOR", sor);
  return tree;
}

// The device and file system type of the mount that holds path.
std::string DescribeDisk(const std::string& path) {
  std::error_code ec;
  const std::string real = fs::canonical(path, ec).string();
  std::ifstream mounts("/proc/self/mounts");
  std::string line, bestDevice, bestMount, bestType;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, mount, type;
    if (!(fields >> device >> mount >> type)) continue;
    const bool under = real == mount || mount == "/" ||
                       (real.compare(0, mount.size(), mount) == 0 && real[mount.size()] == '/');
    if (under && mount.size() >= bestMount.size()) {
      bestDevice = device;
      bestMount = mount;
      bestType = type;
    }
  }
  struct statfs info {};
  const bool tmpfs = statfs(path.c_str(), &info) == 0 && info.f_type == 0x01021994;
  std::string text = bestDevice + " (" + bestType + ", mounted on " + bestMount + ")";
  if (tmpfs) text += ", tmpfs: memory, not disk";
  return text;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) std::printf("could not remove %s: %s\n", path.c_str(), ec.message().c_str());
}

// Runs restamp once and checks that a table and its index got the stamp.
void CheckRestampWorks(const Commands& commands, const Tree& tree, const TableSet& set) {
  const int status = RunProcess(commands[0]);
  if (status != 0) Die("restamp exited with " + std::to_string(status) + " on " + set.dirName);
  const std::string dir = tree.work + "/" + set.dirName + "/";
  for (bool index : {false, true}) {
    const std::string path = dir + TableName(0, set.lowerCase, index);
    if (ByteAt(path, kStampOffset) != kExpectedStampByte) Die("restamp did not stamp " + path);
  }
}

// The commands timed for one set: restamp on "DIR\" and the two loops on
// the same host directory.
Commands CommandsFor(const Options& options, const Tree& tree, const TableSet& set,
                     const std::string& self) {
  Launch restamp;
  restamp.argv = {options.binDir + "/restamp", set.dirName + "\\"};
  restamp.cwd = tree.work;
  restamp.driveRoot = tree.root;
  Launch loop;
  loop.argv = {self, "--loop", tree.work + "/" + set.dirName};
  if (set.lowerCase) loop.argv.push_back("--caseless");
  loop.cwd = tree.work;
  loop.driveRoot = tree.root;
  Launch rules = loop;
  rules.argv = {self, "--rules", tree.work + "/" + set.dirName};
  return {restamp, loop, rules};
}
