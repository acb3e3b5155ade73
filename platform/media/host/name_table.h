// SPDX-License-Identifier: MIT
// The names of one host directory, kept flat: the bytes of every name in one
// array, and an open-addressing table of (hash of the folded name, index)
// slots, so that a look-up without regard to ASCII case costs a hash, a slot
// or two and one comparison, and an entry some 30 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NameSlot {
  std::uint32_t hash = 0;
  std::uint32_t index = 0;  // the name's index + 1; 0 empty, kNameTombstone removed
};

struct NameTable {
  std::string bytes;                  // each name followed by a NUL
  std::vector<std::uint32_t> starts;  // where each name begins in bytes
  std::vector<unsigned char> types;   // DT_* of each name
  std::vector<NameSlot> slots;        // a power of two, at most 3/4 taken
  std::size_t taken = 0;              // slots holding a name or a tombstone
};

// Adds a name (or gives a name already there its new type): its index.
std::uint32_t AddName(NameTable& table, std::string_view name, unsigned char type);
// Takes a name out.
void DropName(NameTable& table, std::string_view name);

std::string_view NameAt(const NameTable& table, std::uint32_t index);

// The name that stands for name: its exact spelling when there, else the
// smallest of the names that fold alike.
std::optional<std::uint32_t> ChosenName(const NameTable& table, std::string_view name);
// Every name that folds as name does, smallest first.
std::vector<std::uint32_t> NamesFoldingAs(const NameTable& table, std::string_view name);
