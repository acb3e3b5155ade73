// SPDX-License-Identifier: MIT
// What the look-ahead fetches for each entry of a search: learned from what
// the program does with the first entry it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/media/host/posix/entry_facts.h"

// The search whose entries may be fetched ahead (at most one at a time).
struct AheadSearch {
  const void* owner = nullptr;  // the search
  int drive = -1;
  std::string rel;              // the directory, below the root
  std::string hostDir;
  int dirFd = -1;
  SearchNames names;
  std::uint16_t attribute = 0;  // the search attribute
};

// What the program showed it does with each entry.
struct AheadPlan {
  int access = -1;              // each entry is opened so; -1: status and attributes only
  std::string besideExtension;  // the file beside each is looked up, as written
  bool openBeside = false;      // and opened with the same access
};

// Watches the program's look-ups and opens after the search handed out
// entry given, until the search's next call; StopWatching ends any watch.
void WatchEntry(const AheadSearch& search, std::uint32_t given);
void StopWatching();
// The search's next call: true, with the search and what was learned, when
// owner's first entry was watched. The watch ends.
bool EndWatch(const void* owner, AheadSearch* search, AheadPlan* plan);

// A look-up by the program (rel below the root, the last component as
// written): learned from while the first entry is watched.
void NoteHostLookup(int drive, const std::string& rel, std::string_view written);
// An open of an existing file by the program: true when it was learned from
// (a watch is on for the drive).
bool NoteWatchedOpen(int drive, const std::string& rel, std::string_view written, int access);
// Whether an open by the program after the watch (rel with access) shows
// that it opens the file beside each entry too: besideName, the file beside
// the entry it was given last, opened as the entries are (entryAccess).
bool ShowsBesideOpen(const AheadSearch& search, int entryAccess, const std::string& besideName,
                     int drive, const std::string& rel, int access);

// The host name of the file beside entry i (its stem with extension), as
// the directory's name cache spells it at that moment; empty for none. The
// program's thread only.
std::string HostNameBeside(const AheadSearch& search, const std::string& extension,
                           std::uint32_t i);
// Whether rel (below the root) is name in the directory dir.
bool IsNameIn(const std::string& rel, const std::string& dir, std::string_view name);
