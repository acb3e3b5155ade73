// SPDX-License-Identifier: MIT
// The file helpers of run_program.h, the same on every host.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/run_program.h"

// Errors go to ec and are dropped, so the destructor of TempDir does not throw from here.
void RemoveTree(const std::filesystem::path& path) {
  std::error_code ec;
  // The root comes first, as the iterator must be able to open it; each directory below is opened
  // up before the iterator steps into it.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
    // Changing permissions follows a link and would alter its target, perhaps outside the tree.
    if (entry.is_symlink(ec)) continue;
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path, ec);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string DeepDirectories(std::size_t n) {
  std::string path(n, 'D');
  // For n = 20 the slashes fall at 8 and 17: names of 8, 8 and 2 letters.
  for (std::size_t i = 8; i < n; i += 9) path[i] = '/';
  return path;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no set order.
  std::sort(names.begin(), names.end());
  return names;
}
