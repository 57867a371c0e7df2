// nivra-render: the glow's frames computed without a window, written as PNG files or
// as a raw stream of pixels.
#include "Frames.h"
#include "RenderOptions.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

int Print(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedOptions parsed = ParseRenderOptions(args);
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "nivra-render: %s\n", parsed.Error.c_str());
        return 2;
    }
    if (parsed.Options.Help)
        return Print(RenderUsage());
    if (parsed.Options.Version)
        return Print("nivra-render " NIVRA_VERSION "\n");
    return WriteFrames(parsed.Options);
}
