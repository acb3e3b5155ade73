// SPDX-License-Identifier: MIT
#include "platform/drives/drives.h"

#include <algorithm>

#include "platform/base/os2_types.h"
#include "platform/drives/host_drives.h"
#include "platform/media/medium.h"

namespace {

// Keeps one process-wide table of 26 drive letters and turns DOS paths into a drive index plus the
// components from its root. The table is built on the first call of Drives(), while each medium's
// own state sits apart and is reached by MediumOf under the same index. A current directory holds
// for one count of medium replacements, so the code here reaches it through CurrentDirectory,
// which empties it once that count has moved.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The table as the host gives it, each mapped drive's medium where it is.
DriveTable FirstTable() {
  // Runs inside the initialiser of the static in Drives(), so nothing called from here may call
  // Drives() again.
  DriveTable table = ReadDriveTable();
  for (int d = 0; d < 26; ++d) {
    // The first entry agrees with DriveState::medium starting at 0. An unmapped drive can have an
    // empty list, which has no front().
    if (table.drives[d].mapped) MediumOf(d).root = table.drives[d].media.front();
  }
  return table;
}

}  // namespace

DriveTable& Drives() {
  static DriveTable table = FirstTable();
  return table;
}

void RequireMappedDrive(int drive) {
  // The index is not checked, so drive must be 0 to 25; 2 gives OS2_DRIVE_C.
  if (Drives().drives[drive].mapped) return;
  const char letter = static_cast<char>('A' + drive);
  RefuseStart(std::string("drive ") + letter + " is not mapped: set OS2_DRIVE_" + letter +
              " to its directory, diskette image or list of media");
}

std::uint16_t ReadyMedium(int index) { return TakeUpMedium(index); }

std::vector<std::string>& CurrentDirectory(int index) {
  DriveState& drive = Drives().drives[index];
  const std::uint32_t replacements = MediumOf(index).replacements;
  if (drive.currentReplacements != replacements) {
    drive.current.clear();
    drive.currentReplacements = replacements;
  }
  return drive.current;
}

void ReleaseMediaForKeyWait() {
  for (int d = 0; d < 26; ++d) {
    DriveState& drive = Drives().drives[d];
    if (!drive.mapped) continue;
    LetGoMedium(d);
    // A drive whose last look-up found something keeps its medium and its directory.
    if (drive.media.size() < 2 || !MediumOf(d).lastLookupMissed) continue;
    // With three media, position 2 goes to (2 + 1) % 3 = 0.
    drive.medium = (drive.medium + 1) % drive.media.size();
    CurrentDirectory(d).clear();
    ForgetMedium(d, drive.media[drive.medium]);
  }
}

void FlushMedia() {
  for (int d = 0; d < 26; ++d) FlushMediumWrites(d);
}

std::uint16_t ParseDosPath(std::string_view path, DosPath* out) {
  DriveTable& table = Drives();
  int drive = table.current;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = path[0];
    if (letter >= 'a' && letter <= 'z') {
      drive = letter - 'a';
    } else if (letter >= 'A' && letter <= 'Z') {
      drive = letter - 'A';
    } else {
      return ERROR_INVALID_DRIVE;
    }
    path.remove_prefix(2);
  }
  if (!table.drives[drive].mapped) return ERROR_INVALID_DRIVE;

  out->drive = drive;
  // With the drive cut off, "C:X" starts from drive C's own current directory and "C:\X" from its
  // root.
  const bool fromRoot = !path.empty() && IsSeparator(path.front());
  const std::vector<std::string>& current = CurrentDirectory(drive);
  out->components.clear();
  const auto separators = std::count_if(path.begin(), path.end(), IsSeparator);
  out->components.reserve((fromRoot ? 0 : current.size()) + 1 + static_cast<std::size_t>(separators));
  if (!fromRoot) out->components.assign(current.begin(), current.end());
  std::size_t i = 0;
  // The <= gives an empty path or a trailing separator one last empty part, which is dropped. From
  // directory X, "..\B\" yields "..", "B" and "", leaving just B.
  while (i <= path.size()) {
    std::size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    const std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!out->components.empty()) out->components.pop_back();
    } else if (!part.empty() && part != ".") {
      out->components.emplace_back(part);
    }
    i = j + 1;
  }
  return NO_ERROR;
}

// The directory part keeps its separator: "C:\A\F" gives "C:\A\" and "F", "C:F" gives "C:" and
// "F". Both results are views into the text of path.
void SplitLastComponent(std::string_view path, std::string_view* dir, std::string_view* name) {
  std::size_t cut = 0;
  if (path.size() >= 2 && path[1] == ':') cut = 2;
  for (std::size_t i = cut; i < path.size(); ++i) {
    if (IsSeparator(path[i])) cut = i + 1;
  }
  *dir = path.substr(0, cut);
  *name = path.substr(cut);
}
