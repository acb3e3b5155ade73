// SPDX-License-Identifier: MIT
// Look-ahead for directory searches on a host medium. A search with more
// than a few entries hands the next entries to a small pool of threads,
// which fetch what the following calls will ask: each entry's status and
// attributes (the search's own snapshot, as the listing is), and, once the
// program has shown with the first entry that it opens each one (and looks
// up a file of the same stem beside it), those opens and the first bytes
// of each file. The program's calls still come one at a time and in order:
// an entry's facts are taken when the search reaches it, an open made ahead
// is handed over when the program opens that very name with that very
// access, with the failure the open ahead met, and a read inside the first
// bytes is served from them, with the failure that read met, unless the
// program wrote to that file (by any name) since they were read. Nothing is
// written ahead. Whatever the program did not take is closed when its entry
// is passed, when the search ends, and at every change of names or sizes
// the program makes itself (then the remaining entries are looked at again,
// one by one).
//
// The threads are woken in batches (an eighth of the window at a time), so
// that the hand-off costs no wake per entry. Where the search still waits
// for them past the first batch (the medium is slow), one more is started
// at each wait, up to 16. They block every signal; a
// process that ends while they run ends them with it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/host/name_table.h"
#include "platform/base/os2_types.h"

// The names a search hands out: their indices in the name table of the
// directory, which the search shares with the directory's cache (names are
// only added to it, and only when no look-ahead runs).
struct SearchNames {
  std::shared_ptr<const NameTable> table;
  const std::uint32_t* indices = nullptr;  // the listing's, kept as they are
  std::uint32_t count = 0;
};
std::string_view SearchNameAt(const SearchNames& names, std::uint32_t i);

// What a search tells of one entry.
struct EntryFacts {
  std::uint16_t rc = 0;  // NO_ERROR, ERROR_FILE_NOT_FOUND to pass it over, or a failure
  bool link = false;     // a link: the search follows it itself (below the root only)
  struct stat st {};
  std::uint16_t attributes = 0;
  FILESTATUS status{};   // its dates and sizes, with the attributes
};
// Looks at an entry of the directory dirFd (host path hostDir) without
// following a link: its status, for a regular file or directory its
// attributes. Any thread.
EntryFacts LookAtEntry(int dirFd, const std::string& hostDir, std::string_view name);
// The attributes, dates and sizes of an entry whose status is known (a
// regular file or a directory; anything else is passed over). Any thread.
EntryFacts WithAttributes(const std::string& hostPath, EntryFacts facts);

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

// The search has handed out its first entry, entry given: the program's
// opens until its next call are watched to learn what it does with each.
void WatchFirstEntry(const AheadSearch& search, std::uint32_t given);
// The search's next call: starts fetching entries [first, count) ahead when
// there are enough of them. Ends any other search's look-ahead.
void StartLookAhead(const void* owner, std::uint32_t first);
// Entry i of owner's search, in order: true with its facts when fetched
// ahead, false when the search must look itself.
bool TakeAheadFacts(const void* owner, std::uint32_t i, EntryFacts* facts);
// Ends the look-ahead of owner's search (any search for null): waits for
// the threads and closes whatever was opened ahead and not taken.
void StopLookAhead(const void* owner);
// The program changed names itself: nothing fetched ahead holds any more.
void DropLookAhead();

// A look-up and an open of an existing file by the program (rel below the
// root, the last component as written): learned from while the first entry
// is watched (and, for the opens of the file beside each, after).
void NoteHostLookup(int drive, const std::string& rel, std::string_view written);
void NoteHostOpen(int drive, const std::string& rel, std::string_view written, int access);
// An open fetched ahead: the descriptor and its status, or the errno that
// the open (openError) or the status of what it opened (statError) met.
struct AheadOpen {
  int fd = -1;
  int openError = 0;
  int statError = 0;
  struct stat st {};
  // The first bytes of the file (at most kAheadHead) as read ahead, or the
  // errno of that read; not known where the program wrote to the file since.
  bool headKnown = false;
  int headError = 0;
  std::string head;
};
constexpr std::size_t kAheadHead = 512;

// A file's device and inode in one number.
std::uint64_t InodeKey(const struct stat& st);
// The program is writing to the file of InodeKey inode: first bytes read
// ahead of it no longer hold.
void NoteHostWrite(std::uint64_t inode);
// Hands over the open of rel fetched ahead for the entry the search gave
// last (or the file beside it), when it was opened with access.
bool TakeOpenedAhead(int drive, const std::string& rel, int access, AheadOpen* out);
