// SPDX-License-Identifier: MIT
// Opens made ahead leave no trace: an open alone changes no access time,
// one that reads ahead reads without changing it, and a read of the
// program's that the bytes read ahead would answer is answered from them
// only where the program's own read would not have changed the access time
// either.
#pragma once

#include <sys/stat.h>

// Opens name in the directory dirFd as the program will (access), ahead of
// it and without changing its access time: the descriptor, or -errno. A
// host that does not allow that for this file (O_NOATIME is refused to all
// but the owner without CAP_FOWNER) gets -EPERM and nothing is opened; once
// refused, a file of another owner is not tried again.
int OpenWithoutTrace(int dirFd, const char* name, int access, const struct stat& st);
// Opens name in the directory dirFd as the program will, ahead of it, for a
// file whose first bytes are not read ahead: the descriptor, or -errno.
int OpenUnread(int dirFd, const char* name, int access);
// The descriptor opened so is done with ahead: it is the program's, whose
// reads change the access time from now on.
void HandToProgram(int fd);

// The mount flags of the file system of the directory dirFd (statvfs
// f_flag), 0 where unknown.
unsigned long MountFlagsOf(int dirFd);
// Whether the program's read of the file of status st (fetched when it was
// opened ahead, on a mount of mountFlags) would have left its access time as
// it is: only then may the bytes read ahead answer it.
bool ReadLeavesAccessTime(const struct stat& st, unsigned long mountFlags);
