// SPDX-License-Identifier: MIT
// The look-ahead of a host directory search: while the program works
// through the entries one at a time, threads fetch what its next calls
// will ask of the medium, and leave no trace the run without them would
// not leave.
// - It starts only where the program's own calls wait for the medium: the
//   program's thread is sampled (how often it waited) over a run of
//   entries. DEVARO_LOOKAHEAD_THREADS starts it at once with that many
//   threads (0: never).
// - The threads fetch the status and attributes of the next entries,
//   which leave no trace. What the program does with the first entries the
//   search hands out (the access it opens the first with, how far into
//   them it reads: the header, and the file of the same stem it opens
//   beside one, watched until it has or for a sample of entries) says what
//   it does with each.
// - They open ahead only an entry whose status shows the program will open
//   it and get past it: a regular file, openable by mode and attribute with
//   that access, at least as long as the header; with it the file "beside"
//   it (its stem with the extension of the file of the first entry's stem
//   the program opened so), where there is one, which must show the same.
//   Never one at or past an entry whose status shows otherwise (or a link,
//   which the search follows itself) that the program has not passed:
//   the barrier holds on every thread, as an entry is opened only once
//   every entry before it is fetched and clean. An open ahead that fails where no status showed it
//   would (an I/O error, an access list) is kept for the program, the opens
//   already made past it are closed unread and unwritten, and nothing more
//   is opened.
// - The program's open of the entry handed out (or of the file beside it)
//   takes the descriptor opened ahead, or the failure, or the status the
//   search gave (then it looks no more). An entry's facts fetched ahead are handed out only where one
//   look shows the entry still the same file with the same status.
// - Nothing is read for the program: where the medium is slow, an open
//   ahead asks for the file's first page, which the program's read finds.
//   The program's reads, its access times and the events an inotify
//   watcher sees are then those of the run without the look-ahead.
// - When the program meets a failure (an entry whose status shows one is
//   handed out, an open, read or write fails), at a key wait, at a change
//   of names or sizes of its own, and at the search's end, the look-ahead
//   is stopped and its threads joined, before the program can report
//   anything; whatever the program did not take is closed.
// The policy is here and in ahead_ring.cpp; its host calls are in
// ahead_host.h. The five files hold some 880 lines where one idea is about
// 600: the comments that say the rules above take a fifth of them, and the
// exact barrier is kept under one lock across threads that open at once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/media/host/entry_facts.h"
#include "platform/media/host/host_search.h"

// Whether DEVARO_LOOKAHEAD_THREADS, where set, is a thread count (0 to 64):
// false, with why, where it is not. Checked at the start of each program.
bool LookAheadSettingValid(std::string* why);

// The search of l on drive asks for the facts of entry i (in order): true
// with them where the look-ahead fetched them, false where the search must
// look itself. Starts the look-ahead where it pays; ends any other
// search's.
bool TakeAheadEntry(const HostListing& l, int drive, std::uint32_t i, EntryFacts* facts);
// The search hands out entry i with facts.
void NoteEntryGiven(const HostListing& l, int drive, std::uint32_t i, const EntryFacts& facts);

// What the program's open of the entry handed out last takes over.
struct GivenOpen {
  EntryFacts facts;
  bool statusGiven = true;  // facts hold its status; else it is looked at once open
  int fd = -1;      // the descriptor opened ahead, or -1: the program opens itself
  int error = 0;    // the errno the open ahead met (then no descriptor)
};
// The program opens rel (below drive's root) with access: true where it is
// the entry handed out last (once), or the file beside it opened ahead.
bool TakeGivenOpen(int drive, const std::string& rel, int access, GivenOpen* given);
// The program's open of the entry handed out made descriptor fd.
void NoteGivenOpened(int fd);
// The program opened rel (below drive's root) itself, with access.
void NoteOwnOpen(int drive, const std::string& rel, int access);
// The program reads length bytes of fd at position.
void NoteHostRead(int fd, std::uint64_t position, std::uint64_t length);

// The program met a failure, or waits for a key, or changed names or sizes
// below a root: the look-ahead is stopped and its threads joined.
void StopLookAhead();
// The search of owner (its listing's table) ends.
void EndLookAhead(const void* owner);

// Between look_ahead.cpp (when it starts, the hand-out, the hand-over) and
// ahead_ring.cpp (the entries fetched ahead, the threads, the barrier).
struct AheadPlan {
  int access = -1;           // each entry is opened so; -1: status only
  std::uint64_t header = 0;  // and read so far into
  std::string beside;        // the extension of the file beside each, opened so too
};
enum class Verdict : std::uint8_t { Opens, StatusOnly, PassOver, Barrier, Failure };
// What the look-ahead may do with an entry of facts found by a search of
// attribute; beside: the facts of the file beside it (rc
// ERROR_FILE_NOT_FOUND: none there), null where the plan has none.
Verdict JudgeEntry(const AheadPlan& plan, std::uint16_t attribute, const EntryFacts& entry,
                   const EntryFacts* beside);
// The name of the file beside the entry name: its stem with the plan's
// extension.
std::string BesideName(const AheadPlan& plan, std::string_view name);
struct AheadRing;
// Starts threads fetching the entries of l from first on; slow: the
// first pages of what is opened ahead are asked for.
AheadRing* StartRing(const HostListing& l, int drive, const AheadPlan& plan, std::uint32_t first,
                     bool slow, unsigned threads);
enum class RingTake : std::uint8_t { Facts, LookYourself, Stop };
// Entry i, the next in order, handed out: its facts, or the search looks
// itself and the look-ahead goes on, or stops (out of order, or a
// failure). slowNow: the first pages are asked for from now on.
RingTake TakeFromRing(AheadRing& ring, std::uint32_t i, bool slowNow, EntryFacts* facts);
// Entry i changed since it was fetched: its facts as they are now, and
// whether the look-ahead may go on past it.
bool LookAgain(AheadRing& ring, std::uint32_t i, EntryFacts* facts);
// The program opens entry i with access: no thread opens it any more, and
// the open made ahead (or its failure) is handed over where the entry's
// facts were fetched ahead and the access is the plan's.
void TakeRingOpen(AheadRing& ring, std::uint32_t i, int access, bool fetchedAhead,
                  GivenOpen* given);
// The program opens the file beside entry i with access: the open made
// ahead, or its failure; false where none was made.
bool TakeBesideOpen(AheadRing& ring, std::uint32_t i, int access, GivenOpen* given);
// Stops the threads, waits for them and closes what the program did not take.
void StopRing(AheadRing* ring);
