// SPDX-License-Identifier: MIT
#include "dvsetup/addon_directory.h"

#include "common/reports/file_copy.h"
#include "common/reports/install_failures.h"
#include "common/files/output.h"
#include "common/files/paths.h"
#include "common/files/program_end.h"
#include "common/files/system_errors.h"
#include "platform/os2/dos_files.h"

// Works out where the add-on goes and whether it fits. LocateTargetDir must run first, because the
// later steps build their paths from InstallDrive and TargetDir. Steps that cannot go on end the
// process instead of returning an error.
std::uint16_t InstallDrive = 0;
std::string TargetDir;

namespace {

constexpr std::size_t kTargetDirBuffer = 80;
// The most characters the current directory may have below its drive's
// root: TargetDir is "\" + those + "\dvaro".
constexpr std::size_t kMaxBelowRoot = kMaxTargetDirLength - 7;

// A directory whose add-on paths would not fit is refused before anything
// is changed, with the limit and the way round it: a drive whose root is
// nearer to the directory.
[[noreturn]] void RefuseDeepDirectory() {
  const std::optional<std::string> current = GetCurrentDirectory(0x10000);
  const std::string where = current.value_or("the current directory");
  LastSystemError = kErrorResultTooLarge;
  PrintSystemError(FormatText("Cannot install Dvaro below %s, its path is too long", where.c_str()));
  if (current && current->size() > 3) {
    const std::string drive(1, (*current)[0]);
    PrintError("the Quorvel directory is " + std::to_string(current->size() - 3) +
               " characters below drive " + drive + "'s root (at most " +
               std::to_string(kMaxBelowRoot) + "): map OS2_DRIVE_" + drive +
               " to a directory nearer to it\n");
  }
  AbortProgram();
}

}  // namespace

void RequireBaseFile(std::string_view name) {
  if (!FileExists(name)) FailMissingBaseFile(name);
}

void LocateTargetDir() {
  const std::optional<std::string> current = GetCurrentDirectory(kTargetDirBuffer);
  if (!current) RefuseDeepDirectory();
  InstallDrive = static_cast<std::uint8_t>((*current)[0]);
  // Dropping "C:" turns "C:\DB" into "\DB", which still needs a separator, while the root "C:\"
  // leaves "\", which already ends in one.
  TargetDir = current->substr(2);
  if (TargetDir.back() != '\\') TargetDir += '\\';
  TargetDir += "dvaro";
  if (TargetDir.size() > kMaxTargetDirLength) RefuseDeepDirectory();
}

void CheckFreeSpace() {
  std::string marker;
  BuildPath(marker, InstallDrive, TargetDir + "\\DVAROOS2.EXE");
  // With the program file already there, the space check is skipped.
  if (FileExists(marker)) return;
  // A look-up that failed for another reason than "not there" tells nothing.
  if (LastSystemError != kErrorNoSuchFile) FailOpen(marker);
  FSALLOCATE figures{};
  if (DosQFSInfo(static_cast<std::uint16_t>(InstallDrive - 64), 1, &figures, sizeof figures) !=
      NO_ERROR) {
    FailDriveQuery(InstallDrive);
  }
  // The cast makes the whole product 64-bit: 512 * 64 * 131072 is 4 GiB, which would wrap to 0 in
  // 32 bits.
  const std::uint64_t freeBytes = static_cast<std::uint64_t>(figures.cbSector) *
                                  figures.cSectorUnit * figures.cUnitAvail;
  if (freeBytes < static_cast<std::uint64_t>(kRequiredFreeBytes)) {
    FailDiskSpace(InstallDrive, static_cast<std::int32_t>(freeBytes));
  }
}

// The source is a bare name, so this must run before the current directory changes to TargetDir.
void InstallSortOrder() { CopyFile(TargetDir + "\\DVAROOS2.SOR", "QRVLOS2.SOR"); }
