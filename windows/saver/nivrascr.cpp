// SPDX-License-Identifier: MIT
// nivra.scr: the glow as a Windows screen saver.
#include "ScreenSaver.h"

#include <shellapi.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args;
    for (int i = 1; argv && i < count; ++i)
        args.emplace_back(argv[i]);
    LocalFree(argv);
    return RunScreenSaver(instance, ReadScrArguments(args));
}
