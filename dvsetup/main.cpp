// SPDX-License-Identifier: MIT
// dvsetup: the hard-disk installer of the Devaro add-on, started in the base
// product's directory. Introduction screen, checks, the add-on's directory
// "dvaro" and its copy of the sort-order file, both distribution disks with
// the video tables, and the success or failure screen.
//
// Exit status: 0 when installed; 2 when the installation failed and said so
// (the directory could not be made, a disk file is missing); 1 after a
// failed copy, read or write, and on Ctrl+C; 3 when it could not start
// (no QRVLOS2.SOR, no drive, too little space); 125 when started on no drive
// or with drive A, where the disks are asked for, unmapped.
#include <array>
#include <string>

#include "common/reports/file_copy.h"
#include "common/files/help_version.h"
#include "platform/base/host_help.h"
#include "common/reports/install_failures.h"
#include "common/files/paths.h"
#include "common/files/program_end.h"
#include "console/installer_screens.h"
#include "console/console_output.h"
#include "console/screen_primitives.h"
#include "dvsetup/addon_directory.h"
#include "dvsetup/distribution.h"
#include "dvsetup/installer_reports.h"
#include "platform/drives/drives.h"
#include "sortorder/sort_code.h"

const FileFailureReports InstallerReports{FailOpen, FailRead, FailWrite};

namespace {

constexpr int kInstallationFailed = 2;

bool MakeTargetDir() {
  std::string path;
  BuildPath(path, InstallDrive, TargetDir);
  if (FileExists(path) || MakeDirectory(path)) return true;
  return ReportDirectoryError(path);
}

bool InstallAddOnFiles() {
  if (!ChangeDirectory(TargetDir)) return ReportDirectoryError(TargetDir);
  if (!InstallDiskOne()) return false;
  return InstallDiskTwo();
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelpOrVersion(argc, argv, "dvsetup",
                      std::string("Usage: dvsetup\n"
                                  "Installs the Devaro add-on from its distribution disks in drive A into\n"
                                  "the subdirectory dvaro of the Quorvel directory it is started in,\n"
                                  "the one that holds QRVLOS2.SOR.\n") +
                          std::string(DriveAHelp()) + std::string(ImagesHelp()) +
                          std::string(DrivesHelp()) +
                          "Keys are typed at the console, or read from standard input when that is\n"
                          "a pipe or a file.\n");
  // Without drive A the disks could only be asked for for ever.
  RequireMappedDrive(0);
  InitFailureReporting("Dvsetup");
  ShowIntroScreen();
  ClearAndHome();
  RequireBaseFile("QRVLOS2.SOR");
  LocateTargetDir();
  CheckFreeSpace();
  if (!MakeTargetDir()) EndProgram(kInstallationFailed);
  InstallSortOrder();

  std::array<std::uint8_t, kSortOrderHeadSize> head{};
  ReadSortOrderHeader(TargetDir + "\\DVAROOS2.SOR", "DVAROOS2.SOR", head, InstallerReports);
  ComputeSortCode(head, "DVAROOS2.SOR", InstallerReports);

  const bool installed = InstallAddOnFiles();
  if (installed) {
    ShowSuccessScreen();
  } else {
    PressAnyKey("");
    ShowFailureScreen();
  }
  EndProgram(installed ? 0 : kInstallationFailed);
}
