// SPDX-License-Identifier: MIT
// A command line as text, for the messages of failed cases; each argument quoted, so
// that an empty one shows.
#pragma once

#include <string>

template <class Arguments>
std::string Joined(const Arguments& args)
{
    std::string text;
    for (const auto& arg : args)
        text.append(text.empty() ? "'" : " '").append(arg).append("'");
    return text.empty() ? "(no arguments)" : text;
}
