// A command line of the render tool as text, for the messages of failed cases; each
// argument quoted, so that an empty one shows.
#pragma once

#include <string>

template <class Arguments> std::string Joined(const Arguments& args)
{
    std::string text = "nivra-render";
    for (const auto& arg : args)
        text.append(" '").append(arg).append("'");
    return text;
}
