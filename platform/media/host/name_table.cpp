// SPDX-License-Identifier: MIT
#include "platform/media/host/name_table.h"

#include <algorithm>

#include "platform/base/case_fold.h"

namespace {

// Stores names end to end in one byte string and finds them by an open-addressed hash of their
// folded spelling, so names that differ only in case lie on one probe path. A slot holds a name's
// index plus one; 0 means empty and ends a probe, while a tombstone is walked past. Growing
// rebuilds only the slots, so an index once given out stays good.
constexpr std::uint32_t kNameTombstone = 0xFFFFFFFFu;
constexpr std::size_t kFirstSlots = 16;

// FNV-1a of the folded bytes.
std::uint32_t FoldedHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(FoldChar(c));
    h *= 16777619u;
  }
  return h;
}

bool FoldsAlike(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

void PutInSlot(std::vector<NameSlot>& slots, NameSlot slot) {
  // The mask works as a modulo only because Grow keeps the slot count a power of two.
  const std::size_t mask = slots.size() - 1;
  std::size_t i = slot.hash & mask;
  while (slots[i].index != 0) i = (i + 1) & mask;
  slots[i] = slot;
}

// A table at most half taken by the live names, without the tombstones.
void Grow(NameTable& table) {
  std::size_t live = 0;
  for (const NameSlot& s : table.slots) live += s.index != 0 && s.index != kNameTombstone;
  // The extra one is room for the name about to be added: 8 live names need 18 slots, so the size
  // becomes 32.
  std::size_t size = kFirstSlots;
  while (size < (live + 1) * 2) size *= 2;
  std::vector<NameSlot> slots(size);
  for (const NameSlot& s : table.slots) {
    if (s.index != 0 && s.index != kNameTombstone) PutInSlot(slots, s);
  }
  table.slots = std::move(slots);
  table.taken = live;
}

// Calls visit(slot) for every slot of a name folding as name, until it returns true.
template <typename Visit>
void ForEachFolding(const NameTable& table, std::string_view name, Visit visit) {
  if (table.slots.empty()) return;
  const std::uint32_t hash = FoldedHash(name);
  const std::size_t mask = table.slots.size() - 1;
  for (std::size_t i = hash & mask; table.slots[i].index != 0; i = (i + 1) & mask) {
    const NameSlot& s = table.slots[i];
    // Tombstones must go first, as their index leads to no name; comparing hashes then spares most
    // byte comparisons.
    if (s.index == kNameTombstone || s.hash != hash) continue;
    if (FoldsAlike(NameAt(table, s.index - 1), name) && visit(i)) return;
  }
}

std::optional<std::size_t> ExactSlot(const NameTable& table, std::string_view name) {
  std::optional<std::size_t> found;
  ForEachFolding(table, name, [&](std::size_t i) {
    if (NameAt(table, table.slots[i].index - 1) != name) return false;
    found = i;
    return true;
  });
  return found;
}

}  // namespace

std::string_view NameAt(const NameTable& table, std::uint32_t index) {
  const std::uint32_t start = table.starts[index];
  // The next start less one leaves out the closing NUL: "ab" and "c" start at 0 and 3, so "ab"
  // ends at 2.
  const std::uint32_t end = index + 1 < table.starts.size()
                                ? table.starts[index + 1] - 1
                                : static_cast<std::uint32_t>(table.bytes.size() - 1);
  return std::string_view(table.bytes).substr(start, end - start);
}

std::uint32_t AddName(NameTable& table, std::string_view name, unsigned char type) {
  // The same spelling again keeps its index and only takes the new type.
  if (const auto at = ExactSlot(table, name)) {
    table.types[table.slots[*at].index - 1] = type;
    return table.slots[*at].index - 1;
  }
  // At most three quarters are taken, so every probe meets an empty slot: of 16 slots the twelfth
  // name still fits, the thirteenth grows the table.
  if ((table.taken + 1) * 4 > table.slots.size() * 3) Grow(table);
  const auto index = static_cast<std::uint32_t>(table.starts.size());
  table.starts.push_back(static_cast<std::uint32_t>(table.bytes.size()));
  table.bytes.append(name);
  table.bytes.push_back('\0');
  table.types.push_back(type);
  PutInSlot(table.slots, NameSlot{FoldedHash(name), index + 1});
  ++table.taken;
  return index;
}

// The slot still counts as taken until Grow, and the name added again gets a new index.
void DropName(NameTable& table, std::string_view name) {
  // The bytes stay; only the slot goes.
  if (const auto at = ExactSlot(table, name)) table.slots[*at].index = kNameTombstone;
}

std::optional<std::uint32_t> ChosenName(const NameTable& table, std::string_view name) {
  std::optional<std::uint32_t> chosen;
  ForEachFolding(table, name, [&](std::size_t i) {
    const std::uint32_t index = table.slots[i].index - 1;
    const std::string_view candidate = NameAt(table, index);
    if (candidate == name) {
      chosen = index;
      return true;
    }
    // For "readme", "README" is chosen over "Readme", as bytes compare and "E" sorts before "e".
    if (!chosen || candidate < NameAt(table, *chosen)) chosen = index;
    return false;
  });
  return chosen;
}

std::vector<std::uint32_t> NamesFoldingAs(const NameTable& table, std::string_view name) {
  std::vector<std::uint32_t> found;
  ForEachFolding(table, name, [&](std::size_t i) {
    found.push_back(table.slots[i].index - 1);
    return false;
  });
  // Probe order depends on the table's size and past insertions; sorting makes the result
  // independent of both.
  std::sort(found.begin(), found.end(), [&](std::uint32_t a, std::uint32_t b) {
    return NameAt(table, a) < NameAt(table, b);
  });
  return found;
}
