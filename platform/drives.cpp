// SPDX-License-Identifier: MIT
#include "platform/drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_names.h"
#include "platform/os2_types.h"

namespace {

// Links are resolved because the root is compared as text with what getcwd returns, which has
// none. A path that realpath cannot resolve is kept as written, less its trailing slashes, so that
// NoDriveHolds can still name it.
std::string CanonicalRoot(const char* value) {
  std::string root = value;
  if (char* real = realpath(value, nullptr)) {
    root = real;
    std::free(real);
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Length of root when it is a whole-component prefix of dir, else -1.
long RootPrefix(const std::string& root, const std::string& dir) {
  // "/" already ends in its separator, so the component test below would fail for it.
  if (root == "/") return 0;
  if (dir.compare(0, root.size(), root) != 0) return -1;
  // The match must end at a slash: "/srv/c" does not hold "/srv/cd".
  if (dir.size() != root.size() && dir[root.size()] != '/') return -1;
  return static_cast<long>(root.size());
}

// A start refused before main has a status of its own, used by no other end.
constexpr int kStartRefused = 125;

[[noreturn]] void RefuseStart(const std::string& why) {
  std::fprintf(stderr, "%s: %s\r\n", program_invocation_short_name, why.c_str());
  // _Exit runs no destructors or exit handlers, as the drive table may be only half built at this
  // point.
  std::_Exit(kStartRefused);
}

// The drives in the order their variables are looked at: C first, then A,
// B and D to Z.
int DriveInReportOrder(int i) {
  // Places 0, 1, 2, 3 give indexes 2, 0, 1, 3, that is C, A, B, D.
  if (i == 0) return 2;
  return i <= 2 ? i - 1 : i;
}

// Why no drive holds the working directory, naming the variable to look at:
// a mapped drive whose directory is missing, else C.
std::string NoDriveHolds(const DriveTable& table, const std::string& cwd) {
  const std::string head = "the working directory " + cwd + " is on no drive: ";
  for (int i = 0; i < 26; ++i) {
    const int d = DriveInReportOrder(i);
    const DriveState& drive = table.drives[d];
    struct stat st{};
    if (drive.mapped && stat(drive.root.c_str(), &st) != 0) {
      return head + "OS2_DRIVE_" + static_cast<char>('A' + d) + " is " + drive.root +
             ", which does not exist";
    }
  }
  if (table.drives[2].mapped) {
    return head + "OS2_DRIVE_C is " + table.drives[2].root + ", which does not hold it";
  }
  return head + "no OS2_DRIVE_<letter> names a directory that holds it";
}

// The letters are mapped from the environment first; then the drive that holds the working
// directory becomes the current one.
DriveTable MakeDriveTable() {
  // A file-size limit must show as a full disk, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);

  DriveTable table;
  for (int d = 0; d < 26; ++d) {
    const std::string name = std::string("OS2_DRIVE_") + static_cast<char>('A' + d);
    const char* value = std::getenv(name.c_str());
    // Only an unset variable gives C its default; one set to an empty text leaves C unmapped.
    if (value == nullptr && d == 2) value = "/";
    if (value == nullptr || *value == '\0') continue;
    DriveState& drive = table.drives[d];
    // A list of media, separated by ":" as in PATH.
    std::string_view list = value;
    // Empty items are dropped: "/a::/b" gives two media, and ":" alone gives none and leaves the
    // drive unmapped.
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      const std::string item(list.substr(0, colon));
      if (!item.empty()) drive.media.push_back(CanonicalRoot(item.c_str()));
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
    if (drive.media.empty()) continue;
    drive.mapped = true;
    drive.root = drive.media.front();
  }

  std::string cwd;
  if (char* real = getcwd(nullptr, 0)) {
    cwd = real;
    std::free(real);
  } else {
    RefuseStart(std::string("cannot read the working directory: ") + std::strerror(errno));
  }
  long best = -1;
  for (int d = 0; d < 26; ++d) {
    const DriveState& drive = table.drives[d];
    if (!drive.mapped) continue;
    // With C at "/" (length 0) and D at "/srv/d" (length 6), the working directory "/srv/d/x"
    // makes D current, with "x" as its directory. No match gives -1, which the test for C must not
    // take as a tie with the starting value.
    const long len = RootPrefix(drive.root, cwd);
    // The longest root wins; among equal roots drive C, then the lowest letter.
    if (len > best || (len == best && len >= 0 && d == 2)) {
      best = len;
      table.current = d;
    }
  }
  if (table.current < 0) RefuseStart(NoDriveHolds(table, cwd));
  table.drives[table.current].current = SplitHostPath(std::string_view(cwd).substr(best));
  return table;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

DriveTable& Drives() {
  static DriveTable table = MakeDriveTable();
  return table;
}

// The index must be 0 to 25; it is not checked here.
void RequireMappedDrive(int drive) {
  if (Drives().drives[drive].mapped) return;
  const char letter = static_cast<char>('A' + drive);
  RefuseStart(std::string("drive ") + letter + " is not mapped: set OS2_DRIVE_" + letter +
              " to its directory, diskette image or list of media");
}

namespace {

// Another medium than the one known: nothing learnt of the old one holds.
void TakeNewMedium(DriveState& drive) {
  // At the first take-up no medium is known yet, and the current directory found at the start has
  // to survive it.
  if (drive.known != MediumKind::Absent) drive.current.clear();
  UnmountFatVolume(&drive.volume);
  drive.known = MediumKind::Absent;
  ++drive.generation;
}

std::uint16_t TakeUpDirectory(DriveState& drive) {
  const int fd = open(drive.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  // The opened directory itself is examined, not its path again, so the device and inode noted
  // below belong to the descriptor that is kept.
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    return ERROR_NOT_READY;
  }
  // The same device and inode mean the same directory as before the last release, so the current
  // directory and the generation stay.
  if (drive.known != MediumKind::Host || drive.knownDevice != st.st_dev ||
      drive.knownInode != st.st_ino) {
    TakeNewMedium(drive);
  }
  drive.rootFd = fd;
  drive.kind = drive.known = MediumKind::Host;
  drive.knownDevice = st.st_dev;
  drive.knownInode = st.st_ino;
  return NO_ERROR;
}

std::uint16_t TakeUpVolume(DriveState& drive) {
  // Mounted into a volume of its own first, so a failed mount leaves what the drive knows
  // untouched.
  FatVolume fresh;
  const std::uint16_t rc = MountFatVolume(drive.root, &fresh);
  if (rc != NO_ERROR) return rc;
  if (drive.known == MediumKind::Fat && SameFatMedium(drive.volume, fresh)) {
    // The same diskette: its checked chains still hold. The owners of its
    // clusters are counted again, as someone may have written it meanwhile.
    fresh.chains = std::move(drive.volume.chains);
  } else {
    TakeNewMedium(drive);
  }
  drive.volume = std::move(fresh);
  drive.kind = drive.known = MediumKind::Fat;
  return NO_ERROR;
}

// Closes what the drive holds of its medium, its writes flushed first.
void LetGoOfMedium(DriveState& drive) {
  if (drive.kind == MediumKind::Host) {
    // The names go before the descriptor is closed, since the host may give its number to the next
    // file opened.
    ForgetHostNames(drive.rootFd);
    close(drive.rootFd);
    drive.rootFd = -1;
  }
  if (drive.kind == MediumKind::Fat) {
    FlushFatVolume(&drive.volume);
    close(drive.volume.fd);
    drive.volume.fd = -1;
  }
  // Only kind is reset. What is known of the medium stays, so that the next take-up can tell
  // whether it is still the same one.
  drive.kind = MediumKind::Absent;
}

}  // namespace

// Takes up the drive's medium if it is not held already: a directory as a host tree, a regular
// file or block device as a FAT volume. After ReleaseMediaForKeyWait the next call here opens it
// afresh and notices a change.
std::uint16_t ReadyMedium(int index) {
  DriveState& drive = Drives().drives[index];
  if (drive.kind != MediumKind::Absent) return NO_ERROR;
  struct stat st {};
  if (stat(drive.root.c_str(), &st) != 0) return ERROR_NOT_READY;
  if (S_ISDIR(st.st_mode)) return TakeUpDirectory(drive);
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return TakeUpVolume(drive);
  return ERROR_NOT_READY;
}

void NoteLookup(int drive, bool found) { Drives().drives[drive].lastLookupMissed = !found; }

void ReleaseMediaForKeyWait() {
  for (DriveState& drive : Drives().drives) {
    if (!drive.mapped) continue;
    LetGoOfMedium(drive);
    // A drive with several media moves on only if its last lookup found nothing, as if the user
    // had put in the next diskette.
    if (drive.media.size() < 2 || !drive.lastLookupMissed) continue;
    // Goes round: with three media, 0, 1, 2 and then 0 again.
    drive.medium = (drive.medium + 1) % drive.media.size();
    drive.root = drive.media[drive.medium];
    // Cleared here as well, because TakeNewMedium leaves it alone when no medium was known.
    drive.current.clear();
    // One miss moves the list on by one medium; another step needs a new miss.
    drive.lastLookupMissed = false;
    TakeNewMedium(drive);
  }
}

void FlushMedia() {
  for (DriveState& drive : Drives().drives) FlushFatVolume(&drive.volume);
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
  // Up to here out is untouched, so a refused path leaves it as it was.
  if (!table.drives[drive].mapped) return ERROR_INVALID_DRIVE;

  out->drive = drive;
  const bool fromRoot = !path.empty() && IsSeparator(path.front());
  const std::vector<std::string>& current = table.drives[drive].current;
  out->components.clear();
  const auto separators = std::count_if(path.begin(), path.end(), IsSeparator);
  out->components.reserve((fromRoot ? 0 : current.size()) + 1 + static_cast<std::size_t>(separators));
  // A path without a leading separator starts from the current directory of its own drive: "D:X"
  // begins where D stands, whatever the current drive is.
  if (!fromRoot) out->components.assign(current.begin(), current.end());
  std::size_t i = 0;
  // Doubled, leading and trailing separators give empty parts, which are skipped. From the
  // directory "DOS", "..\A\.\B" gives "A" and "B".
  while (i <= path.size()) {
    std::size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    const std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      // At the root ".." has nothing to remove and stays there.
      if (!out->components.empty()) out->components.pop_back();
    } else if (!part.empty() && part != ".") {
      out->components.emplace_back(part);
    }
    i = j + 1;
  }
  return NO_ERROR;
}

void SplitLastComponent(std::string_view path, std::string_view* dir, std::string_view* name) {
  // Both results are views into path and last no longer than its text. The directory part keeps
  // its separator: "A:\X\*.C" gives "A:\X\" and "*.C", and "A:F" gives "A:" and "F".
  std::size_t cut = 0;
  if (path.size() >= 2 && path[1] == ':') cut = 2;
  for (std::size_t i = cut; i < path.size(); ++i) {
    if (IsSeparator(path[i])) cut = i + 1;
  }
  *dir = path.substr(0, cut);
  *name = path.substr(cut);
}
