// SPDX-License-Identifier: MIT
// The two options every program answers: "--help" or "--version" as the
// only argument prints a short usage or the version and ends with status 0.
// Any other command line is left to the program.
#pragma once

#include <string_view>

// usage: the program's short usage, "\n"-separated, without the option lines.
void AnswerHelpOrVersion(int argc, char** argv, std::string_view program, std::string_view usage);
