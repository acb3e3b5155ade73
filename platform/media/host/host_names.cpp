// SPDX-License-Identifier: MIT
// The host-neutral part of host_names.h.
#include <algorithm>

#include "platform/media/host/host_names.h"

#include "platform/media/host/host_medium.h"

// Converts between path strings kept below a drive's root, their components and full host paths.
// An empty path and "." both mean the root itself, so neither is ever put in front of a name or
// behind the root.
bool DosExpressible(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return c == '\\' || b < 0x20 || b == 0x7F;
  });
}

std::string JoinBelow(const std::string& rel, const std::string& name) {
  return rel.empty() || rel == "." ? name : rel + '/' + name;
}

std::vector<std::string> SplitHostPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    // "/a//b" gives "a" and "b": where two slashes meet, j equals i.
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

std::string HostPathOf(const Place& place) {
  return HostPathBelow(place.drive, HostPlaceOf(place).rel);
}

std::string HostPathBelow(int drive, const std::string& rel) {
  const std::string& root = MediumOf(drive).root;
  if (rel.empty() || rel == ".") return root;
  std::string path;
  path.reserve(root.size() + 1 + rel.size());
  path += root;
  // A root of "/" already ends in the separator: with "a/b" it gives "/a/b", not "//a/b".
  if (root != "/") path += '/';
  path += rel;
  return path;
}
