// SPDX-License-Identifier: MIT
#include "platform/base/host_help.h"

std::string_view DrivesHelp() {
  return "Drive letters are Windows' own; OS2_DRIVE_<letter> maps a letter to a\n"
         "directory instead. The working directory must be on a drive letter.\n";
}

std::string_view DriveAHelp() {
  return "Drive A is the real A: unless OS2_DRIVE_A names a directory or a diskette\n"
         "image, or a list of them separated by \";\"; a prompt that finds no disk\n"
         "takes the next: set OS2_DRIVE_A=D:\\DISK1.IMG;D:\\DISK2.IMG\n";
}

std::string_view TrailingBackslashHelp() {
  return "In cmd.exe and PowerShell type the backslash as it is, unquoted: restamp DATA\\\n";
}
