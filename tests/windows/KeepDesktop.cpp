// SPDX-License-Identifier: MIT
// Holds Wine's desktop while the tests run. A desktop that no process uses closes, and
// the next test's first window starts another, which then outlives that test by about
// twenty seconds with the test's output still open, so ctest waits for it. This process
// keeps one hidden window until the Wine server stops it.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (!CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr))
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
