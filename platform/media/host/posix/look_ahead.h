// SPDX-License-Identifier: MIT
// Look-ahead for directory searches on a host medium. A search whose
// program waits for the medium (its data not in memory) hands the next
// entries to a small pool of threads, which fetch what the following calls
// will ask: each entry's status and attributes (the search's own snapshot,
// as the listing is), and, once the program has shown with the first entry
// that it opens each one (and looks up a file of the same stem beside it),
// those opens and the first bytes of each file, leaving no access time
// behind and opening nothing past a failure. The program's calls still come one at a time and in order:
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
// In pieces, each below the next: entry_facts.h (what a search tells of an
// entry), ahead_rule.h (what to fetch, learned from the first entry),
// ahead_items.h (what was fetched, and when it stops holding), ahead_pool.h
// (the threads and the batches handed to them), and here the look-ahead of
// one search from its start to its end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/media/host/posix/ahead_items.h"
#include "platform/media/host/posix/ahead_rule.h"
#include "platform/media/host/posix/entry_facts.h"

// The search has handed out its first entry, entry given: the program's
// opens until its next call are watched to learn what it does with each.
void WatchFirstEntry(const AheadSearch& search, std::uint32_t given);
// Each of the search's next calls, for entry first: starts fetching entries
// [first, count) ahead when there are enough of them and the program waits
// for the medium. Ends any other search's look-ahead.
void StartLookAhead(const void* owner, std::uint32_t first);
// Entry i of owner's search, in order: true with its facts when fetched
// ahead, false when the search must look itself.
bool TakeAheadFacts(const void* owner, std::uint32_t i, EntryFacts* facts);
// Ends the look-ahead of owner's search (any search for null): waits for
// the threads and closes whatever was opened ahead and not taken.
void StopLookAhead(const void* owner);
// The program changed names or sizes itself: nothing fetched ahead holds
// any more.
void DropLookAhead();

// An open of an existing file by the program (rel below the root, the last
// component as written): learned from while the first entry is watched
// and, for the opens of the file beside each, after.
void NoteHostOpen(int drive, const std::string& rel, std::string_view written, int access);
// Hands over the open of rel fetched ahead for the entry the search gave
// last (or the file beside it), when it was opened with access.
bool TakeOpenedAhead(int drive, const std::string& rel, int access, AheadOpen* out);
// The program is writing to the file of InodeKey inode: first bytes read
// ahead of it no longer hold.
void NoteHostWrite(std::uint64_t inode);

// Our own changes of names below the root: nothing fetched ahead holds any
// more, and the directory's name cache takes the name in or out with the
// directory's new status (host_name_cache.h).
void NoteHostCreated(int drive, const std::string& rel, unsigned char type);
void NoteHostRemoved(int drive, const std::string& rel);
