// SPDX-License-Identifier: MIT
#include "ScreenSaver.h"

#include "Win32.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>

namespace {

// Runs the animation in a window of its own, either across the whole virtual screen or as a child
// in a preview. ReadScrArguments turns the command line into a request, and RunScreenSaver acts on
// it and pumps messages until WM_QUIT. Creating the window hands the object to WindowProc, which
// passes messages on to Dispatch. The timer drives Frame, which steps the saver, paints the
// changed box into a memory bitmap and has WM_PAINT copy it to the window. Ways of ending pass
// through WM_DESTROY, which posts the quit message.
constexpr UINT_PTR FrameTimer = 1;

// A window's handle written in decimal, as Windows passes it.
HWND ReadHandle(const std::wstring& text)
{
    // Twenty digits are enough for the largest 64-bit number. Empty text, a sign or a space gives
    // null here, as the text "0" does below.
    if (text.empty() || text.size() > 20 || !std::all_of(text.begin(), text.end(), ::iswdigit))
        return nullptr;
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::wcstoull(text.c_str(), nullptr, 10)));
}

} // namespace

ScrRequest ReadScrArguments(const std::vector<std::wstring>& args)
{
    ScrRequest request;
    if (args.empty())
        return request;
    const std::wstring& first = args[0];
    if (first.size() < 2 || (first[0] != L'/' && first[0] != L'-'))
        return request;
    // The handle after a colon, or else in the next argument.
    std::wstring handle;
    // "/p:1234" has its colon at index 2, so the handle is "1234"; "/p" takes the next argument,
    // if there is one. A longer word such as "/print" is no known form and leaves the request at
    // its default, Settings.
    if (first.size() >= 3 && first[2] == L':')
        handle = first.substr(3);
    else if (first.size() == 2 && args.size() > 1)
        handle = args[1];
    else if (first.size() != 2)
        return request;
    switch (std::towlower(first[1])) {
    case L's': request.What = ScrRequest::FullScreen; break;
    case L'p':
        request.What = ScrRequest::Preview;
        request.Window = ReadHandle(handle); // null, or no window at all: nothing to show it in
        break;
    case L'c': request.Window = ReadHandle(handle); break;
    case L'a': request.What = ScrRequest::Password; break;
    default: break;
    }
    return request;
}

SaverWindow::~SaverWindow()
{
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first, and the context goes before the picture.
    if (Memory) {
        SelectObject(Memory, Before);
        DeleteDC(Memory);
    }
    if (Picture)
        DeleteObject(Picture);
    // WM_DESTROY clears Handle, so this destroys only a window that is still there.
    if (Handle && IsWindow(Handle))
        DestroyWindow(Handle);
}

bool SaverWindow::Register(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(WNDCLASSEXW);
    // The class may be registered already; registering the same name a second time would fail.
    if (GetClassInfoExW(instance, ClassName, &wc))
        return true;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"IDI_ICON1");
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = ClassName;
    return RegisterClassExW(&wc) != 0;
}

bool SaverWindow::CreateFullScreen(HINSTANCE instance)
{
    if (!Register(instance))
        return false;
    // Set before the window exists, because creating and showing it already sends messages that
    // Dispatch answers by Full.
    Full = true;
    GetCursorPos(&MouseAt);
    // The origin is negative when a monitor lies left of or above the primary one.
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    Handle = CreateWindowExW(WS_EX_TOPMOST, ClassName, ApplicationTitle, WS_POPUP, x, y, w, h, nullptr, nullptr,
                             instance, this);
    if (!Handle)
        return false;
    // Lowers the cursor's display count by one; WM_DESTROY raises it again.
    ShowCursor(FALSE);
    ShowWindow(Handle, SW_SHOW);
    SetForegroundWindow(Handle);
    return true;
}

bool SaverWindow::CreatePreview(HINSTANCE instance, HWND parent)
{
    RECT client{};
    // The client rectangle starts at 0, 0, so its right and bottom serve below as the child's
    // width and height.
    if (!IsWindow(parent) || !GetClientRect(parent, &client) || !Register(instance))
        return false;
    Parent = parent;
    Handle = CreateWindowExW(0, ClassName, ApplicationTitle, WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                             parent, nullptr, instance, this);
    return Handle != nullptr;
}

void SaverWindow::Start(int width, int height)
{
    // Start runs again at a change of size, so the old context and picture are released first, in
    // the same order as in the destructor.
    if (Memory) {
        SelectObject(Memory, Before);
        DeleteDC(Memory);
        Memory = nullptr;
    }
    if (Picture) {
        DeleteObject(Picture);
        Picture = nullptr;
        Bits = nullptr;
    }
    Glows.Resize(width, height, SaverClock::now());
    // With no area there is no picture: Bits and Memory stay null, and Frame and Copy then do
    // nothing.
    if (width <= 0 || height <= 0)
        return;
    // The screen's picture, top-down, 4 bytes a pixel.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, so that row y starts at y times the
    // pitch.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    Picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!Picture)
        return;
    // The memory belongs to the bitmap and goes with it, which is why Bits is cleared wherever
    // Picture is deleted.
    Bits = static_cast<std::uint8_t*>(bits);
    std::fill_n(reinterpret_cast<std::uint32_t*>(Bits), std::size_t(width) * height, 0u);
    Memory = CreateCompatibleDC(nullptr);
    Before = static_cast<HBITMAP>(SelectObject(Memory, Picture));
}

void SaverWindow::Copy(HDC dc, const RECT& rect)
{
    if (Memory)
        BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, Memory, rect.left, rect.top,
               SRCCOPY);
}

void SaverWindow::Frame()
{
    if (Parent && !IsWindow(Parent)) {
        Close();
        return;
    }
    const auto now = SaverClock::now();
    // A tick comes up to a millisecond early (the delay is whole milliseconds) or
    // late: a frame due within the next two is due.
    if (now + std::chrono::milliseconds(2) < Glows.Due() || !Bits)
        return;
    // With a frame due at 16.0 ms, a tick at 14.5 gets here, since 14.5 + 2 is past it, while one
    // at 13.9 waits for the next tick.
    const Box changed = Glows.Step(now).Screen;
    if (changed.Empty())
        return;
    // Rows of 32-bit pixels need no padding. For a width of 100 the pitch is 400, and a box at
    // left 3, top 2 starts at byte 2 * 400 + 3 * 4 = 812.
    const std::ptrdiff_t pitch = std::ptrdiff_t{Glows.Width()} * 4;
    Glows.Paint(changed, Bits + changed.Top * pitch + std::ptrdiff_t{changed.Left} * 4, pitch);
    GdiFlush();
    // Shown by the window's own paint, as a child in another process's window needs.
    const RECT rect{changed.Left, changed.Top, changed.Right, changed.Bottom};
    InvalidateRect(Handle, &rect, FALSE);
    // Sends WM_PAINT at once instead of leaving it until the queue is empty, so the frame is on
    // the window before Frame returns.
    UpdateWindow(Handle);
}

void SaverWindow::Close()
{
    // Once: going away deactivates the window, which would close it again.
    if (Handle && !Closing) {
        Closing = true;
        DestroyWindow(Handle);
    }
}

LRESULT CALLBACK SaverWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // CreateWindowExW hasn't returned yet, so Handle is set here: WM_CREATE, which follows, needs
    // it for its timer. Messages that come before this one find no object and get the default
    // handling.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<SaverWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<SaverWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->Dispatch(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT SaverWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        Start(create->cx, create->cy);
        // A tick a frame; the saver's clock says whether a frame is due.
        SetTimer(Handle, FrameTimer, static_cast<UINT>(std::max<std::int64_t>(USER_TIMER_MINIMUM, Delay / 1000)),
                 nullptr);
        return 0;
    }
    case WM_SIZE:
        // The first WM_SIZE normally repeats the size WM_CREATE started with; starting again for
        // it would throw away a fresh picture.
        if (LOWORD(lParam) != Glows.Width() || HIWORD(lParam) != Glows.Height()) {
            Start(LOWORD(lParam), HIWORD(lParam));
            InvalidateRect(Handle, nullptr, FALSE);
        }
        return 0;
    case WM_TIMER:
        if (wParam == FrameTimer)
            Frame();
        return 0;
    case WM_ERASEBKGND: return 1; // the picture covers it all
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(Handle, &paint);
        Copy(dc, paint.rcPaint);
        EndPaint(Handle, &paint);
        return 0;
    }
    case WM_SETCURSOR:
        if (Full) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (Full) {
            POINT at;
            GetCursorPos(&at);
            // Windows can send this message without any movement, so the position is compared with
            // the one at the start. MouseAt never changes afterwards, so slow movement adds up: 4
            // pixels off is still allowed, 5 closes.
            if (std::abs(at.x - MouseAt.x) > MouseSlack || std::abs(at.y - MouseAt.y) > MouseSlack)
                Close();
        }
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        if (Full) {
            Close();
            return 0;
        }
        break;
    case WM_ACTIVATEAPP:
        if (Full && !wParam)
            Close();
        break;
    case WM_ACTIVATE:
        if (Full && LOWORD(wParam) == WA_INACTIVE)
            Close();
        break;
    // The low four bits of wParam are used by Windows itself and are masked off before comparing.
    case WM_SYSCOMMAND:
        // Not started again over itself, and not moved or closed from a menu.
        if (Full && ((wParam & 0xfff0) == SC_SCREENSAVE || (wParam & 0xfff0) == SC_MONITORPOWER))
            return 0;
        break;
    case WM_DESTROY:
        KillTimer(Handle, FrameTimer);
        if (Full)
            ShowCursor(TRUE);
        // Keeps Close and the destructor from destroying the window again; the quit message then
        // ends the loop in RunScreenSaver.
        Handle = nullptr;
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

void ShowSettings(HWND owner)
{
    MessageBoxW(owner,
                L"nivra has no settings: its glow fills the screen at about 60 frames a second, "
                L"each glow pixel as large as the light needs to fill the screen's shorter side, "
                L"and every 20 seconds a new glow starts dark.",
                ApplicationTitle, MB_OK | MB_ICONINFORMATION);
}

int RunScreenSaver(HINSTANCE instance, const ScrRequest& request)
{
    switch (request.What) {
    case ScrRequest::Password: return 0; // no password of its own to change
    case ScrRequest::Settings:
        ShowSettings(request.Window && IsWindow(request.Window) ? request.Window : nullptr);
        return 0;
    case ScrRequest::FullScreen:
    case ScrRequest::Preview: break;
    }
    SaverOptions options; // the defaults: there are no settings to read
    SaverWindow saver(options);
    timeBeginPeriod(1); // timer ticks a millisecond apart, not the system's 15.6
    // Each timeBeginPeriod needs a timeEndPeriod with the same value; the destructor sees to it on
    // both returns below.
    struct EndPeriod {
        ~EndPeriod() { timeEndPeriod(1); }
    } endPeriod;
    const bool created = request.What == ScrRequest::FullScreen ? saver.CreateFullScreen(instance)
                                                                : saver.CreatePreview(instance, request.Window);
    if (!created)
        return 1;
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, and either ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
