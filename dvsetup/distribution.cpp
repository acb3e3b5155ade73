// SPDX-License-Identifier: MIT
#include "dvsetup/distribution.h"

#include <array>
#include <string>

#include "common/files/file_access.h"
#include "common/reports/file_copy.h"
#include "common/reports/install_failures.h"
#include "common/files/output.h"
#include "common/files/paths.h"
#include "console/console_output.h"
#include "console/screen_primitives.h"
#include "dvsetup/addon_directory.h"
#include "dvsetup/installer_reports.h"
#include "sortorder/stamping.h"

// Asks for each distribution disk, copies its files to the add-on's directory and, after the first
// disk, stamps the video tables on the diskette. Both disks take the same path through
// PromptForDisk and CopyFileList; a missing file makes the result false, while a failed copy ends
// the process inside CopyFile. The caller has to set InstallDrive and change to the add-on's
// directory beforehand, because destinations are built from the drive and the bare file name.
std::uint16_t SourceDrive = 'a';

namespace {

// The first entry doubles as the proof file that PromptForDisk looks for, so reordering the list
// changes how the disk is recognised.
constexpr std::array<std::string_view, 23> kDiskOneFiles{
    "$DVARO.SC",    "$APPADD.DB",   "$APPTREE.DB",  "$GENSCTB.DB",  "$HELP.DB",
    "$KEYFLDS.DB",  "$MENURPT.DB",  "$PROMPTS.DB",  "$GENERAT.DB",  "$SCREEN.DB",
    "$GENSCTB.R",   "$APPTREE.R1",  "$MENURPT.R",   "$APPTREE.R",   "$CPRMSUM.LIB",
    "$SETREN.LIB",  "$VWQRY.LIB",   "$MCRMOD.LIB",  "$EDMNU.LIB",   "$RFEDSET.LIB",
    "$INITDV.LIB",  "$DVSELOP.LIB", "$DVOPS.LIB"};
constexpr std::array<std::string_view, 4> kDiskTwoFiles{"DVAROOS2.EXE", "DVAROOS2.AUX",
                                                        "DVAROOS2.MSG", "DVAROOS2.DVH"};

}  // namespace

const DistributionSet DiskOne{"Devaro DISK I", "\\misc\\", kDiskOneFiles};
const DistributionSet DiskTwo{"Devaro DISK II", "\\dvaro\\", kDiskTwoFiles};

void PromptForDisk(std::string_view sourceDirectory, std::string_view proofFile,
                   std::string_view label, std::uint16_t drive) {
  // Folds the letter to upper case: SourceDrive's 'a' (97) becomes 'A' (65), while an 'A' passes
  // unchanged.
  if (drive >= 'a' && drive <= 'z') drive -= 32;
  std::string proofPath;
  BuildFilePath(proofPath, drive, sourceDirectory, proofFile);
  // The label is a string_view, so its length is passed along for %.*s.
  const std::string prompt = FormatText("\nPlease insert %.*s in drive %c",
                                        static_cast<int>(label.size()), label.data(),
                                        static_cast<char>(drive));
  // A disk already in place gives no prompt. The first miss only asks for the disk; from the
  // second on, it is also called incorrect. There is no limit on the attempts.
  for (int pass = 0; !FileExists(proofPath); ++pass) {
    if (pass > 0) PrintOut(FormatText("Incorrect disk in drive %c:\n", static_cast<char>(drive)));
    PressAnyKey(prompt);
  }
}

bool CopyFileList(std::span<const std::string_view> files, std::string_view sourceDirectory) {
  ConsoleWrite("\r\nCopying Files...Please Wait");
  std::string source, destination;
  for (std::string_view name : files) {
    BuildFilePath(source, SourceDrive, sourceDirectory, name);
    BuildPath(destination, InstallDrive, name);
    // Checked just before each copy, so files copied before a missing one stay in the directory.
    if (!FileExists(source)) return ReportMissingFile(source);
    CopyFile(destination, source);
  }
  ConsoleWrite("\r\n");
  return true;
}

bool InstallDiskOne() {
  PromptForDisk(DiskOne.sourceDirectory, DiskOne.files[0], DiskOne.label, 'A');
  const bool copied = CopyFileList(DiskOne.files, DiskOne.sourceDirectory);
  // Skipped after a failed copy, which leaves the missing-file report as the last output.
  if (copied) StampVideoTables(SourceDrive);
  return copied;
}

bool InstallDiskTwo() {
  PromptForDisk(DiskTwo.sourceDirectory, DiskTwo.files[0], DiskTwo.label, 'A');
  ClearAndHome();
  return CopyFileList(DiskTwo.files, DiskTwo.sourceDirectory);
}

void StampVideoTables(std::uint16_t drive) {
  // The tables are on the first disk, so this asks for it again if it has been taken out since the
  // copy.
  PromptForDisk("\\video\\", "vident.sc", DiskOne.label, drive);
  std::string prefix;
  BuildPath(prefix, drive, "\\video\\");
  StampDirectory(prefix, InstallerReports);
}
