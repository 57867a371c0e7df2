// SPDX-License-Identifier: MIT
// nivra: a window that animates a glowing burst of light.
#include "Application.h"
#include "Form.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    InitApplication();
    TForm1 form;
    if (!form.Create(instance))
        return 1;
    ShowWindow(form.Handle, show);
    return RunApplication(form.Handle);
}
