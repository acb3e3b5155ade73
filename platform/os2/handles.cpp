// SPDX-License-Identifier: MIT
#include "platform/os2/handles.h"

#include <utility>
#include <vector>

namespace {

// Open files sit in a vector indexed by handle, built with the three standard streams on first
// use. EntryOf returns a pointer into that vector, which holds only until AddEntry has to grow it.
struct HandleSlot {
  bool inUse = false;
  MediumFile file;
};

// The open files by handle, the standard streams in the first three slots.
std::vector<HandleSlot>& HandleTable() {
  static std::vector<HandleSlot> table = [] {
    std::vector<HandleSlot> t(3);
    for (int fd = 0; fd < 3; ++fd) t[fd] = HandleSlot{true, StandardStreamFile(fd)};
    return t;
  }();
  return table;
}

}  // namespace

MediumFile* EntryOf(HFILE handle) {
  std::vector<HandleSlot>& table = HandleTable();
  if (handle >= table.size() || !table[handle].inUse) return nullptr;
  return &table[handle].file;
}

bool AddEntry(MediumFile&& file, HFILE* handle) {
  std::vector<HandleSlot>& table = HandleTable();
  // The search starts at 3, so a closed standard stream's number never goes to a new file.
  for (std::size_t h = 3; h < table.size(); ++h) {
    if (!table[h].inUse) {
      table[h] = HandleSlot{true, std::move(file)};
      *handle = static_cast<HFILE>(h);
      return true;
    }
  }
  if (table.size() >= kMaxHandles) return false;
  table.push_back(HandleSlot{true, std::move(file)});
  *handle = static_cast<HFILE>(table.size() - 1);
  return true;
}

void RemoveEntry(HFILE handle) {
  std::vector<HandleSlot>& table = HandleTable();
  // The slot is emptied in place, since erasing it would shift the handles above it.
  if (handle < table.size()) table[handle] = HandleSlot{};
}
