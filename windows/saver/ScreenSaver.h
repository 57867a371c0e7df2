// SPDX-License-Identifier: MIT
// nivra.scr, the screen saver on Windows: the saver's loop (control/Saver.h) in a window
// across the whole virtual screen (/s: one glow over every monitor) or in the
// preview of Windows' screen saver settings (/p HWND), paced by a timer. Its frames
// are scaled by the saver's own Paint into a picture of the window's size and copied
// with GDI; WM_PAINT copies from that picture.
#pragma once

#include "Saver.h"

#include "Win32.h"

#include <string>
#include <vector>

// What Windows asks of a screen saver, in any of the forms it writes: /s, -s, /S,
// /p 1234, /p:1234, /c, /c:1234, /a; no argument (or an unknown one) is /c. A preview
// asked for without a window to show it in (none given, not a number, 0, or no window
// of that handle) is refused as Windows' own savers refuse it: quietly, with status 1,
// since it is the settings dialog that asks, not a user who would read a message.
struct ScrRequest {
    enum Kind { Settings, FullScreen, Preview, Password } What = Settings;
    HWND Window = nullptr; // the preview's parent, or the settings' owner
};
ScrRequest ReadScrArguments(const std::vector<std::wstring>& args);

class SaverWindow {
public:
    explicit SaverWindow(const SaverOptions& options) : Glows(options), Delay(options.Delay) {}
    ~SaverWindow();
    SaverWindow(const SaverWindow&) = delete;
    SaverWindow& operator=(const SaverWindow&) = delete;

    // Over the whole virtual screen, topmost, the cursor hidden; it ends on a key, a
    // click, a move of the mouse by more than MouseSlack pixels or the loss of
    // activation.
    bool CreateFullScreen(HINSTANCE instance);
    // A child covering `parent`'s client area; it ends when the parent goes.
    bool CreatePreview(HINSTANCE instance, HWND parent);

    HWND Handle = nullptr;
    static constexpr wchar_t ClassName[] = L"NivraSaver";
    static constexpr int MouseSlack = 4;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    static bool Register(HINSTANCE instance);
    void Start(int width, int height);
    void Frame();
    void Copy(HDC dc, const RECT& rect);
    void Close();

    Saver Glows;
    std::int64_t Delay; // microseconds between frames
    bool Full = false;
    bool Closing = false;
    HWND Parent = nullptr;
    HDC Memory = nullptr;
    HBITMAP Picture = nullptr, Before = nullptr;
    std::uint8_t* Bits = nullptr;
    POINT MouseAt{};
};

// The message that nivra.scr has no settings; `owner` may be null.
void ShowSettings(HWND owner);

// Runs what `request` asks until it ends; gives the exit code.
int RunScreenSaver(HINSTANCE instance, const ScrRequest& request);
