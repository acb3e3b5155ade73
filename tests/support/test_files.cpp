// SPDX-License-Identifier: MIT
// The file helpers of run_program.h, the same on every host.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/run_program.h"

void RemoveTree(const std::filesystem::path& path) {
  std::error_code ec;
  // The root needs its permissions first, or the iterator below could not list it.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
    // Setting permissions follows links, which would change a target outside the tree.
    if (entry.is_symlink(ec)) continue;
    // The iterator enters a directory only on its next step, so access granted here comes in time
    // for the descent.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path, ec);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here too, as it leaves the stream in a failed state.
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, not an exception.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
