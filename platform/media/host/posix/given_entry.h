// SPDX-License-Identifier: MIT
// The status a search gave of the entry it handed out last: the program's
// open of that very entry, which follows at once, takes the file's kind and
// write bit from it instead of looking again. It holds until the search's
// next call, a change of names or attributes by the program, or a wait for
// a key (when the look-ahead is stopped too).
#pragma once

#include <sys/stat.h>

#include <string>

// The search on drive handed out the regular file rel (below the root) with
// status st.
void NoteEntryGiven(int drive, const std::string& rel, const struct stat& st);
// The status given of rel on drive, once, when it is the entry handed out
// last and still holds.
bool TakeEntryGiven(int drive, const std::string& rel, struct stat* st);
// Nothing given holds any more.
void ForgetEntryGiven();
