// SPDX-License-Identifier: MIT
#include "platform/os2/replace_file.h"

#include <utility>

#include "platform/drives/places.h"
#include "platform/media/medium_files.h"
#include "platform/os2/dos_files.h"
#include "platform/os2/handles.h"
#include "platform/signals/dos_signals.h"

// A replacement lives behind an ordinary handle, so DosWrite can fill it between the open and the
// commit. DropReplacement runs before each open and after each commit that gets past the handle
// check.
std::uint16_t DosOpenReplacement(std::string_view path, std::uint16_t attribute,
                                 HFILE* handle) {
  DeliverPendingBreak();
  DropReplacement();
  Place found;
  ResolvePlace(path, &found);
  // A missing last component is accepted, as there need not be an old file.
  if (found.error != NO_ERROR && !found.lastMissing) return found.error;
  MediumFile file;
  if (const std::uint16_t rc = OpenReplacementAt(found, attribute, &file); rc != NO_ERROR) {
    return rc;
  }
  if (!AddEntry(std::move(file), handle)) {
    DiscardMediumFile(file);  // not taken: the table is full
    DropReplacement();
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  return NO_ERROR;
}

std::uint16_t DosCommitReplacement(HFILE handle) {
  DeliverPendingBreak();
  MediumFile* file = EntryOf(handle);
  if (file == nullptr || !IsReplacement(*file)) return ERROR_INVALID_HANDLE;
  std::uint16_t rc = CommitReplacement(*file);
  const std::uint16_t closed = DosClose(handle);
  // The handle is closed even after a failed commit, and the commit's error outranks that of the
  // close.
  if (rc == NO_ERROR) rc = closed;
  DropReplacement();
  return rc;
}
