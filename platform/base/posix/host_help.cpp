// SPDX-License-Identifier: MIT
#include "platform/base/host_help.h"

std::string_view DrivesHelp() {
  return "Drive C is / unless OS2_DRIVE_C names another directory; OS2_DRIVE_A to\n"
         "OS2_DRIVE_Z map the other letters. The working directory must be on a drive.\n";
}

std::string_view DriveAHelp() {
  return "Drive A must be mapped: OS2_DRIVE_A names a directory, a diskette image or\n"
         "a block device (/dev/sdb), or a list of them separated by \":\"; a prompt\n"
         "that finds no disk takes the next: OS2_DRIVE_A=$PWD/DISK1.IMG:$PWD/DISK2.IMG\n";
}

std::string_view TrailingBackslashHelp() {
  return "At a shell prompt quote the backslash with single quotes: restamp 'DATA\\'\n";
}
