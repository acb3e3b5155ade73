// SPDX-License-Identifier: MIT
// The drive table on a POSIX host: drive C is "/" unless OS2_DRIVE_C says
// otherwise, and media lists are separated by ":" as in PATH.
#include "platform/drives/host_drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/media/host/host_names.h"
#include "platform/media/host/look_ahead.h"

namespace {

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
  if (root == "/") return 0;
  if (dir.compare(0, root.size(), root) != 0) return -1;
  if (dir.size() != root.size() && dir[root.size()] != '/') return -1;
  return static_cast<long>(root.size());
}

// The drives in the order their variables are looked at: C first, then A,
// B and D to Z.
int DriveInReportOrder(int i) {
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
    if (drive.mapped && stat(drive.media.front().c_str(), &st) != 0) {
      return head + "OS2_DRIVE_" + static_cast<char>('A' + d) + " is " + drive.media.front() +
             ", which does not exist";
    }
  }
  if (table.drives[2].mapped) {
    return head + "OS2_DRIVE_C is " + table.drives[2].media.front() + ", which does not hold it";
  }
  return head + "no OS2_DRIVE_<letter> names a directory that holds it";
}

}  // namespace

DriveTable ReadDriveTable() {
  // A file-size limit must show as a full disk, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);

  DriveTable table;
  for (int d = 0; d < 26; ++d) {
    const std::string name = std::string("OS2_DRIVE_") + static_cast<char>('A' + d);
    const char* value = std::getenv(name.c_str());
    if (value == nullptr && d == 2) value = "/";
    if (value == nullptr || *value == '\0') continue;
    DriveState& drive = table.drives[d];
    // A list of media, separated by ":" as in PATH.
    std::string_view list = value;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      const std::string item(list.substr(0, colon));
      if (!item.empty()) drive.media.push_back(CanonicalRoot(item.c_str()));
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
    if (drive.media.empty()) continue;
    drive.mapped = true;
  }

  // A look-ahead setting that is no thread count is refused as a wrong drive is.
  if (std::string why; !LookAheadSettingValid(&why)) RefuseStart(why);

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
    const long len = RootPrefix(drive.media.front(), cwd);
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


// A start refused before main has a status of its own, used by no other end.
constexpr int kStartRefused = 125;

void RefuseStart(const std::string& why) {
  std::fprintf(stderr, "%s: %s\r\n", program_invocation_short_name, why.c_str());
  std::_Exit(kStartRefused);
}
