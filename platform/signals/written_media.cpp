// SPDX-License-Identifier: MIT
#include "platform/signals/written_media.h"

#include <array>
#include <atomic>

namespace {

// Two media a drive at most (the one let go and the one taken up), 26
// drives: more slots than media a program can hold open at once. A slot
// holds its descriptor plus one; 0 is free.
std::array<std::atomic<int>, 64> gWritten{};

}  // namespace

bool NoteMediumWritten(int fd) {
  for (const std::atomic<int>& slot : gWritten) {
    if (slot.load() == fd + 1) return true;
  }
  for (std::atomic<int>& slot : gWritten) {
    int empty = 0;
    if (slot.compare_exchange_strong(empty, fd + 1)) return true;
  }
  return false;
}

void NoteMediumFlushed(int fd) {
  for (std::atomic<int>& slot : gWritten) {
    int listed = fd + 1;
    slot.compare_exchange_strong(listed, 0);
  }
}

void FlushWrittenMediaNow() {
  for (const std::atomic<int>& slot : gWritten) {
    const int listed = slot.load();
    if (listed > 0) FlushDescriptorNow(listed - 1);
  }
}
