// SPDX-License-Identifier: MIT
#include "tests/platform/fat_image_kit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// Runs the host's FAT tools through a shell to make, fill and check diskette images, and reads or
// changes image bytes directly for states the tools would not produce. The helpers build command
// strings with quoted paths and hand them to ShellOk, which fails the test on a nonzero status, or
// to Shell where the status is itself the answer. Byte edits work on a copy of the whole image in
// memory, so they reach the file only when PutImageBytes writes that copy back.
std::string Shell(const std::string& command, int* status) {
  const std::string full = "MTOOLS_SKIP_CHECK=1 TZ=UTC; export MTOOLS_SKIP_CHECK TZ; " + command;
  std::string out;
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // Closed only after the output has been read to its end, since a command with a full pipe would
  // otherwise be cut off. A command killed by a signal has no exit status and gives -1.
  const int raw = pclose(pipe);
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

std::string ShellOk(const std::string& command) {
  int status = 0;
  std::string out = Shell(command + " 2>&1", &status);
  EXPECT_EQ(status, 0) << command << "\n" << out;
  return out;
}

std::string Quote(const fs::path& path) {
  std::string q = "'";
  // An apostrophe cannot be escaped inside single quotes, so the quotes are closed, an escaped one
  // is added and they are opened again: it's becomes 'it'\''s'.
  for (const char c : path.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void MakeImage(const fs::path& image, int fatBits, int kilobytes, const std::string& extra) {
  ShellOk("mkfs.fat -F " + std::to_string(fatBits) + " " + extra + " -C " + Quote(image) + " " +
          std::to_string(kilobytes) + " >/dev/null");
}

void CopyIn(const fs::path& image, const fs::path& file, const std::string& target) {
  ShellOk("mcopy -o -m -i " + Quote(image) + " " + Quote(file) + " '" + target + "'");
}

bool FsckClean(const fs::path& image, std::string* report) {
  int status = 0;
  const std::string out = Shell("fsck.fat -n " + Quote(image) + " 2>&1", &status);
  if (report) *report = out;
  return status == 0;
}

namespace {

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = std::string(path != nullptr ? path : "") + ":/usr/sbin";
  // The last directory has no colon after it; its end is the string's end, and at then passes
  // dirs.size() and stops the loop.
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(at, end - at);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::string FatToolsMissing() {
  static const std::string why = [] {
    std::string missing;
    struct Package {
      const char* name;
      std::array<const char*, 2> tools;
    };
    for (const Package& p : {Package{"dosfstools", {"mkfs.fat", "fsck.fat"}},
                             Package{"mtools", {"mcopy", "mdir"}}}) {
      std::string absent;
      for (const char* tool : p.tools) {
        if (!OnPath(tool)) absent += std::string(absent.empty() ? "" : " and ") + tool;
      }
      if (absent.empty()) continue;
      missing += (missing.empty() ? "" : ", ") + absent + " (Debian: " + p.name + ")";
    }
    return missing.empty() ? missing
                           : "needs " + missing + " to make diskette images; not found on the PATH "
                                                  "or in /usr/sbin";
  }();
  return why;
}

std::vector<std::uint8_t> ImageBytes(const fs::path& image) {
  std::ifstream in(image, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutImageBytes(const fs::path& image, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(image, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t Fat12Entry(const std::vector<std::uint8_t>& image, std::uint32_t cluster) {
  // An entry takes a byte and a half, and 512 skips the boot sector. Cluster 5 starts at 512 + 5 +
  // 2 = 519 and, being odd, has the upper 12 bits of the pair.
  const std::size_t at = 512 + cluster + cluster / 2;
  const std::uint32_t pair = image[at] | (image[at + 1] << 8);
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

void SetFat12Entry(std::vector<std::uint8_t>& image, std::uint32_t cluster, std::uint32_t value) {
  const std::size_t at = 512 + cluster + cluster / 2;
  std::uint32_t pair = image[at] | (image[at + 1] << 8);
  // The pair shares four bits with a neighbouring entry: the lowest four for an odd cluster, the
  // highest four for an even one. They are kept, or the neighbour's chain would change too.
  pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
  image[at] = static_cast<std::uint8_t>(pair & 0xFF);
  image[at + 1] = static_cast<std::uint8_t>(pair >> 8);
}

std::string PatternBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // The multiplier is odd, so different group numbers give different values modulo 2^32, and a
    // block read from the wrong place cannot match.
    const std::uint32_t group = static_cast<std::uint32_t>(i / 4) * 2654435761u + seed;
    bytes[i] = static_cast<char>(group >> (8 * (i % 4)));
  }
  return bytes;
}
