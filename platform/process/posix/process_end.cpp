// SPDX-License-Identifier: MIT
#include "platform/process/process_end.h"

#include <cstdlib>

// std::_Exit runs no atexit handlers and no static destructors.
void EndProcess(int status) { std::_Exit(status); }
