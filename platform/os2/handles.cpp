// SPDX-License-Identifier: MIT
#include "platform/os2/handles.h"

#include <utility>
#include <vector>

namespace {

std::vector<OpenFileEntry>& Table() {
  static std::vector<OpenFileEntry> table = [] {
    std::vector<OpenFileEntry> t(3);
    for (int fd = 0; fd < 3; ++fd) {
      t[fd].fd = fd;
      t[fd].inUse = true;
    }
    return t;
  }();
  return table;
}

}  // namespace

OpenFileEntry* EntryOf(HFILE handle) {
  std::vector<OpenFileEntry>& table = Table();
  if (handle >= table.size() || !table[handle].inUse) return nullptr;
  return &table[handle];
}

bool AddEntry(OpenFileEntry entry, HFILE* handle) {
  std::vector<OpenFileEntry>& table = Table();
  for (std::size_t h = 3; h < table.size(); ++h) {
    if (!table[h].inUse) {
      table[h] = std::move(entry);
      table[h].inUse = true;
      *handle = static_cast<HFILE>(h);
      return true;
    }
  }
  if (table.size() >= kMaxHandles) return false;
  table.push_back(std::move(entry));
  table.back().inUse = true;
  *handle = static_cast<HFILE>(table.size() - 1);
  return true;
}

void RemoveEntry(HFILE handle) {
  std::vector<OpenFileEntry>& table = Table();
  if (handle < table.size()) table[handle] = OpenFileEntry{};
}

void ForgetHeads(std::uint64_t inode) {
  for (OpenFileEntry& e : Table()) {
    if (e.inUse && e.headKnown && e.inode == inode) e.headKnown = false;
  }
}
