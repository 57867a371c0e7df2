// SPDX-License-Identifier: MIT
// nivra-render: the glow's frames computed without a window, written as PNG files or
// as a raw stream of pixels.
#include "RenderOptions.h"
#include "RenderRun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// The text on standard output: 0, or 1 with the system's reason on standard error.
int Print(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t done = ::write(STDOUT_FILENO, text.data(), text.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            const int error = done < 0 ? errno : ENOSPC;
            std::fprintf(stderr, "nivra-render: cannot write to standard output: %s\n", std::strerror(error));
            return 1;
        }
        text.remove_prefix(static_cast<std::size_t>(done));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedOptions parsed = ParseRenderOptions(args);
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "nivra-render: %s\nTry 'nivra-render --help'.\n", parsed.Error.c_str());
        return 2;
    }
    if (parsed.Options.Help)
        return Print(RenderUsage());
    if (parsed.Options.Version)
        return Print("nivra-render " NIVRA_VERSION "\n"
                     "Copyright (c) The nivra authors.\n"
                     "Licence: MIT <https://opensource.org/licenses/MIT>\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n");
    return WriteFrames(parsed.Options);
}
