// SPDX-License-Identifier: MIT
// The two reference loops the benchmark times restamp against, each run as
// its own process: the least-work loop (`restamp_bench --loop DIR`) and the
// loop with the calls the DOS rules add (`restamp_bench --rules DIR`).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "restamp_bench.h"

namespace {

namespace fs = std::filesystem;

char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

bool IsTableName(std::string_view name) {
  return name.size() > 3 && Folded(name.substr(name.size() - 3)) == ".db";
}

// open, pread 5 bytes at 41, pwrite them back, close.
bool StampOne(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<unsigned char, kStampSize> stamp{};
  bool ok = pread(fd, stamp.data(), stamp.size(), kStampOffset) == static_cast<ssize_t>(kStampSize);
  ok = ok && pwrite(fd, stamp.data(), stamp.size(), kStampOffset) == static_cast<ssize_t>(kStampSize);
  return close(fd) == 0 && ok;
}

// One read of the directory: the tables, and with folded the map from
// folded names to names. Closes d.
void ReadTables(DIR* d, bool folded, std::vector<std::string>* tables,
                std::unordered_map<std::string, std::string>* byFolded) {
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (IsTableName(name)) tables->emplace_back(name);
    if (folded) byFolded->try_emplace(Folded(name), name);
  }
  closedir(d);
}

}  // namespace

// The loop with the calls the DOS rules add: the table's status and
// user.DOSATTRIB as a search reads them, a check of each opened file's kind
// and write bit, and a stat of the directory before each look-up of an index
// by folded name (as the name cache is checked). Every table is stamped: the
// sets have no hidden or read-only files.
int RunRulesLoop(const std::string& dir) {
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = dirFd < 0 ? nullptr : fdopendir(dup(dirFd));
  if (d == nullptr) {
    std::perror(dir.c_str());
    return 2;
  }
  std::vector<std::string> tables;
  std::unordered_map<std::string, std::string> byFolded;
  ReadTables(d, true, &tables, &byFolded);
  const std::string absolute = fs::absolute(dir).string() + '/';
  const std::string prefix = dir.back() == '/' ? dir : dir + '/';
  auto stampChecked = [&](const std::string& name) {
    const int fd = open((prefix + name).c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::array<unsigned char, kStampSize> stamp{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0;
    ok = ok && pread(fd, stamp.data(), stamp.size(), kStampOffset) == static_cast<ssize_t>(kStampSize);
    ok = ok && pwrite(fd, stamp.data(), stamp.size(), kStampOffset) == static_cast<ssize_t>(kStampSize);
    return close(fd) == 0 && ok;
  };
  int indexes = 0;
  for (const std::string& table : tables) {
    struct stat st {};
    char value[64];
    if (fstatat(dirFd, table.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        (getxattr((absolute + table).c_str(), "user.DOSATTRIB", value, sizeof value - 1) < 0 &&
         errno != ENODATA && errno != ENOTSUP)) {
      std::perror(table.c_str());
      return 2;
    }
    if (!stampChecked(table)) {
      std::perror(table.c_str());
      return 2;
    }
    if (stat(dir.c_str(), &st) != 0) return 2;
    const auto hit = byFolded.find(Folded(table.substr(0, table.rfind('.')) + ".QX"));
    if (hit == byFolded.end()) continue;
    if (!stampChecked(hit->second)) {
      std::perror(hit->second.c_str());
      return 2;
    }
    ++indexes;
  }
  close(dirFd);
  return indexes > 0 ? 0 : 1;
}

// Reads the directory once, then per table: stamp it, stat the index path
// and stamp the index when it exists. With caseless, the index is looked up
// by folded name in a map made from the same directory read.
int RunLoop(const std::string& dir, bool caseless) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    std::perror(dir.c_str());
    return 2;
  }
  std::vector<std::string> tables;
  std::unordered_map<std::string, std::string> byFolded;
  ReadTables(d, caseless, &tables, &byFolded);

  const std::string prefix = dir.back() == '/' ? dir : dir + '/';
  int indexes = 0;
  for (const std::string& table : tables) {
    if (!StampOne(prefix + table)) {
      std::perror(table.c_str());
      return 2;
    }
    std::string index = table.substr(0, table.rfind('.')) + ".QX";
    if (caseless) {
      const auto hit = byFolded.find(Folded(index));
      if (hit == byFolded.end()) continue;
      index = hit->second;
    }
    const std::string path = prefix + index;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;
    if (!StampOne(path)) {
      std::perror(index.c_str());
      return 2;
    }
    ++indexes;
  }
  return indexes > 0 ? 0 : 1;
}
