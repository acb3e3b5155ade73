// SPDX-License-Identifier: MIT
// The look-ahead fetches only what the program has shown it asks for. With
// the first entry a search hands out, the program's look-ups and opens until
// the search's next call are watched:
// - an open of that very entry gives the access every entry is opened with
//   ahead (none seen: each entry's status and attributes only);
// - a look-up or open, in the same directory, of a name with the same stem
//   (folded) and another extension gives the extension of the file "beside"
//   each entry, as written; the file beside each is opened ahead too when
//   the program opened this one with the entries' access.
// Where the first entry had no file beside it, the first later entry whose
// file beside it the program opens with the entries' access turns those
// opens on. The file beside an entry is its stem with that extension, as
// the directory's name cache spells it when the entry is handed to the
// threads: a guess, not checked against the directory, since the open made
// ahead is taken only for the very name the program opens.
#include "platform/media/host/posix/ahead_rule.h"

#include <algorithm>
#include <optional>

#include "platform/base/case_fold.h"
#include "platform/media/host/posix/host_name_cache.h"

namespace {

struct Watch {
  bool on = false;
  AheadSearch search;
  std::string first;             // the entry handed out
  int access = -1;               // the program opened it so
  int besideAccess = -1;         // and the file beside it so
  std::string besideExtension;   // as written
};

Watch gWatch;

std::string_view Stem(std::string_view name) { return name.substr(0, name.rfind('.')); }

bool FoldsAlike(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldChar(x) == FoldChar(y);
         });
}

// Whether rel, with written as its last component, is a file beside entry
// (the same stem, another extension) in dir: its extension as written.
std::optional<std::string> BesideExtension(const std::string& rel, std::string_view written,
                                           const std::string& dir, std::string_view entry) {
  const std::size_t slash = rel.rfind('/');
  const std::string_view relDir =
      slash == std::string::npos ? std::string_view(".") : std::string_view(rel).substr(0, slash);
  const std::string_view name =
      std::string_view(rel).substr(slash == std::string::npos ? 0 : slash + 1);
  if (relDir != dir || name == entry || name.find('.') == std::string_view::npos ||
      written.find('.') == std::string_view::npos || !FoldsAlike(Stem(name), Stem(entry))) {
    return std::nullopt;
  }
  return std::string(written.substr(written.rfind('.')));
}

}  // namespace

void WatchEntry(const AheadSearch& search, std::uint32_t given) {
  gWatch = Watch{};
  gWatch.on = true;
  gWatch.search = search;
  gWatch.first = std::string(SearchNameAt(search.names, given));
}

void StopWatching() { gWatch = Watch{}; }

bool EndWatch(const void* owner, AheadSearch* search, AheadPlan* plan) {
  if (!gWatch.on || gWatch.search.owner != owner) return false;
  Watch watched = std::move(gWatch);
  gWatch = Watch{};
  *search = std::move(watched.search);
  plan->access = watched.access;
  plan->besideExtension = std::move(watched.besideExtension);
  plan->openBeside = watched.besideAccess >= 0 && watched.besideAccess == watched.access;
  return true;
}

void NoteHostLookup(int drive, const std::string& rel, std::string_view written) {
  if (!gWatch.on || drive != gWatch.search.drive) return;
  if (auto ext = BesideExtension(rel, written, gWatch.search.rel, gWatch.first)) {
    gWatch.besideExtension = std::move(*ext);
  }
}

bool NoteWatchedOpen(int drive, const std::string& rel, std::string_view written, int access) {
  if (!gWatch.on || drive != gWatch.search.drive) return false;
  if (IsNameIn(rel, gWatch.search.rel, gWatch.first)) {
    gWatch.access = access;
  } else if (auto ext = BesideExtension(rel, written, gWatch.search.rel, gWatch.first)) {
    gWatch.besideAccess = access;
    gWatch.besideExtension = std::move(*ext);
  }
  return true;
}

bool ShowsBesideOpen(const AheadSearch& search, int entryAccess, const std::string& besideName,
                     int drive, const std::string& rel, int access) {
  return entryAccess >= 0 && drive == search.drive && access == entryAccess &&
         !besideName.empty() && IsNameIn(rel, search.rel, besideName);
}

std::string HostNameBeside(const AheadSearch& search, const std::string& extension,
                           std::uint32_t i) {
  if (extension.empty()) return {};
  const std::string_view name = SearchNameAt(search.names, i);
  std::string wanted(Stem(name));
  wanted += extension;
  return CachedHostName(search.drive, search.rel, wanted);
}

bool IsNameIn(const std::string& rel, const std::string& dir, std::string_view name) {
  if (dir == ".") return rel == name;
  return rel.size() == dir.size() + 1 + name.size() && rel.starts_with(dir) &&
         rel[dir.size()] == '/' && std::string_view(rel).substr(dir.size() + 1) == name;
}
