// SPDX-License-Identifier: MIT
#include "Application.h"

#include "Resources.h"
#include "glow/flex.h"
#include "platform/MessagePump.h"

#include <commctrl.h>
#include <objbase.h>

namespace {

HWND MainWindow = nullptr;
HACCEL Keys = nullptr; // "+" and "-", for the buttons of those names
bool QuitReceived = false;
int ExitCode = 0;

void Handle(MSG& msg)
{
    if (MainWindow && Keys && TranslateAcceleratorW(MainWindow, Keys, &msg))
        return;
    // Enter presses the focused push button, as Space does; held down, it repeats, and
    // the repeats (the key already down before) are no further presses.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN
        && (SendMessageW(msg.hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        if (!(HIWORD(msg.lParam) & KF_REPEAT))
            SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
        return;
    }
    // Tab and the arrows move between the controls, Space presses a button.
    if (!MainWindow || !IsDialogMessageW(MainWindow, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void HandleQueue()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Taken here, inside a handler: the loop ends when that handler returns.
            QuitReceived = true;
            ExitCode = static_cast<int>(msg.wParam);
            return;
        }
        Handle(msg);
    }
}

} // namespace

void InitApplication()
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    Keys = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDA_KEYS));
    // The shell may use COM to open the home page; screen readers reach the form through it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    platform::SetMessagePump(HandlePendingMessages);
}

int RunApplication(HWND main)
{
    MainWindow = main;
    MSG msg;
    while (!QuitReceived) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            break;
        if (got == 0) {
            ExitCode = static_cast<int>(msg.wParam);
            break;
        }
        Handle(msg);
    }
    return ExitCode;
}

void HandlePendingMessages()
{
    HandleQueue();
    // Minimised, the window shows nothing: the animation waits here, its thread asleep
    // until a message comes, and goes on with its next frame once the window is shown
    // again, or ends when a handler has stopped it or the application is ending.
    while (MainWindow && IsIconic(MainWindow) && !QuitReceived && !Stopped) {
        WaitMessage();
        HandleQueue();
    }
}

bool Terminated()
{
    return QuitReceived;
}
