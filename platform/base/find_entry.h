// SPDX-License-Identifier: MIT
// The entry a directory search hands out, as both kinds of medium fill it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/os2_types.h"

// What the entry's name field holds; longer names are never offered.
constexpr std::size_t kMaxNameLength = 12;

// Hidden, system and directory entries need their bit in the search attribute.
bool AttributeAllowed(std::uint16_t found, std::uint16_t wanted);

// The entry of a file with this status (its attributes included) and name.
void FillFindEntry(const FILESTATUS& status, std::string_view name, FILEFINDBUF* buffer);
// An entry holding only the name: the one whose status could not be read.
void FillFindName(std::string_view name, FILEFINDBUF* buffer);
