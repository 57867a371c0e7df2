// SPDX-License-Identifier: MIT
#include "Application.h"

#include "platform/MessagePump.h"

#include <commctrl.h>
#include <objbase.h>

namespace {

HWND MainWindow = nullptr;
bool QuitReceived = false;
int ExitCode = 0;

void Handle(MSG& msg)
{
    // Enter presses the focused push button, as Space does.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN
        && (SendMessageW(msg.hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
        return;
    }
    // Tab and the arrows move between the controls, Space presses a button.
    if (!MainWindow || !IsDialogMessageW(MainWindow, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

void InitApplication()
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The shell may use COM to open the home page.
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

bool Terminated()
{
    return QuitReceived;
}
