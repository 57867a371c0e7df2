// SPDX-License-Identifier: MIT
// nivra: a window that animates a glowing burst of light.
#include "Application.h"
#include "Form.h"

// The parameters keep the names of Windows' own declaration of WinMain.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nShowCmd)
{
    InitApplication();
    TForm1 form;
    if (!form.Create(hInstance))
        return 1;
    form.Show(nShowCmd);
    return RunApplication(form.Handle);
}
