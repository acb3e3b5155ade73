// SPDX-License-Identifier: MIT
#include "platform/signals/copy_temporary.h"

#include <atomic>

namespace {

// The path is withdrawn before the string changes, so a signal arriving
// while it is rewritten finds nothing published rather than a moved buffer.
std::string gPath;
std::atomic<const char*> gPublished{nullptr};

}  // namespace

void SetCopyTemporary(const std::string& hostPath) {
  gPublished.store(nullptr);
  gPath = hostPath;
  gPublished.store(gPath.c_str());
}

void ClearCopyTemporary() { gPublished.store(nullptr); }

void RemoveCopyTemporary() {
  const char* path = gPublished.exchange(nullptr);
  if (path != nullptr) RemoveHostFileNow(path);
}
