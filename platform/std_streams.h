// Standard output (handle 1) and error (handle 2) as byte streams. Output is
// buffered unless it is a character device; error is written at once.
#pragma once

#include <cstdint>
#include <string_view>

void StreamWrite(std::uint16_t handle, std::string_view bytes);
void StreamFlush();
