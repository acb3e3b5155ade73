// SPDX-License-Identifier: MIT
// Direct console output and the key wait.
#pragma once

#include <string_view>

int ConsoleWrite(std::string_view text);
int PressAnyKey(std::string_view message);
