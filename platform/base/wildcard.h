// SPDX-License-Identifier: MIT
// OS/2 wildcard matching of one file name, without regard to ASCII case.
#pragma once

#include <string_view>

// "*" matches any run of characters, "?" one character (or none at the end
// of the name or before its dot). A pattern ending in ".*" also matches a
// name without a dot; one ending in "." matches only names without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);
bool HasWildcard(std::string_view text);
