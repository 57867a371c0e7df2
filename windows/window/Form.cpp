// SPDX-License-Identifier: MIT
#include "Form.h"

#include "Link.h"
#include "Resources.h"

#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// The form as designed, at 96 pixels per inch.
constexpr int DesignWidth = 276;
constexpr int DesignHeight = 252;
constexpr int DesignLeft = 162;
constexpr int DesignTop = 101;
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr wchar_t PanelClass[] = L"TPanel";

struct Place {
    int Left, Top, Width, Height;
};
constexpr Place Panel1Place{24, 48, 217, 153};
constexpr Place Image1Place{17, 32, 184, 79}; // in the panel
constexpr POINT Label1Pos{40, 128};           // in the panel; it sizes itself to its text
constexpr int LinkMargin = 4;                 // the least room between the link and the panel's edge

struct Button {
    int Id;
    const wchar_t* Caption;
    Place Where;
};
constexpr Button Buttons[] = {
    {IDC_BUTTON3, L"+", {257, 8, 17, 17}},
    {IDC_BUTTON4, L"-", {257, 32, 17, 17}},
    {IDC_BUTTON1, L"@", {257, 56, 19, 17}},
};

// The per-monitor DPI functions of Windows 10, where there are any; earlier
// systems have one DPI for the whole screen.
template <typename F>
F SystemFunction(const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int DpiOf(HWND window)
{
    static const auto forWindow = SystemFunction<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    return forWindow ? static_cast<int>(forWindow(window)) : ScreenDpi();
}

RECT WindowRectFor(const RECT& client, int dpi)
{
    static const auto adjust =
        SystemFunction<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT rect = client;
    if (adjust)
        adjust(&rect, Style, FALSE, 0, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&rect, Style, FALSE, 0);
    return rect;
}

// "MS Sans Serif" is a bitmap face, which GDI enlarges only by whole multiples: above
// 96 DPI the text is drawn in its TrueType twin.
HFONT NewFont(int dpi, bool underlined)
{
    return CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, underlined, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       dpi > 96 ? L"Microsoft Sans Serif" : L"MS Sans Serif");
}

std::wstring HomePageAddress()
{
    return {HomePage, HomePage + sizeof HomePage - 1};
}

// A push button is the default one while it has the focus, as in a dialog.
LRESULT CALLBACK FollowFocus(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    const LRESULT result = DefSubclassProc(button, message, wParam, lParam);
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS)
        SendMessageW(button, BM_SETSTYLE, message == WM_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(button, FollowFocus, 0);
    return result;
}

} // namespace

TForm1::TForm1() = default;

TForm1::~TForm1()
{
    if (Handle)
        DestroyWindow(Handle);
    DeleteObject(Font);
    DeleteObject(UnderlinedFont);
    DeleteObject(Emblem);
    if (Form1 == this)
        Form1 = nullptr;
}

bool TForm1::Create(HINSTANCE instance)
{
    WNDCLASSEXW form{};
    form.cbSize = sizeof(form);
    form.lpfnWndProc = WindowProc;
    form.hInstance = instance;
    BigIcon = LoadIconW(instance, L"IDI_ICON1");
    SmallIcon = static_cast<HICON>(LoadImageW(instance, L"IDI_ICON1", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    form.hIcon = BigIcon;
    form.hIconSm = SmallIcon;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = ClassName;
    WNDCLASSEXW panel = form;
    panel.lpfnWndProc = PanelProc;
    panel.hIcon = panel.hIconSm = nullptr;
    panel.lpszClassName = PanelClass;
    for (const WNDCLASSEXW* windowClass : {&form, &panel})
        if (!RegisterClassExW(windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
    if (!RegisterLinkClass(instance))
        return false;
    Emblem = static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDB_EMBLEM), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));

    // Placed and sized for the screen's DPI; WM_DPICHANGED follows if the monitor
    // the window lands on has another.
    const int dpi = ScreenDpi();
    const RECT client{0, 0, MulDiv(DesignWidth, dpi, 96), MulDiv(DesignHeight, dpi, 96)};
    const RECT outer = WindowRectFor(client, dpi);
    Form1 = this; // the first resize arrives while the window is being created
    CreateWindowExW(0, ClassName, L"nivra", Style, MulDiv(DesignLeft, dpi, 96), MulDiv(DesignTop, dpi, 96),
                    outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, this);
    return Handle != nullptr;
}

void TForm1::CreateControls()
{
    auto* const instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Handle, GWLP_HINSTANCE));
    HWND* const buttons[] = {&Button3, &Button4, &Button1};
    for (int i = 0; i < 3; ++i) {
        DWORD style = WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON;
        if (Buttons[i].Id != IDC_BUTTON1)
            style |= WS_VISIBLE; // the trace button stays hidden
        if (Buttons[i].Id == IDC_BUTTON4)
            style |= WS_DISABLED;
        *buttons[i] = CreateWindowExW(0, L"BUTTON", Buttons[i].Caption, style, 0, 0, 0, 0, Handle,
                                      reinterpret_cast<HMENU>(INT_PTR{Buttons[i].Id}), instance, nullptr);
    }
    for (HWND button : {Button3, Button4})
        SetWindowSubclass(button, FollowFocus, 0, 0);
    Panel1 = CreateWindowExW(WS_EX_CONTROLPARENT, PanelClass, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, Handle,
                             reinterpret_cast<HMENU>(INT_PTR{IDC_PANEL1}), instance, nullptr);
    Image1 = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_REALSIZECONTROL, 0, 0, 0, 0,
                             Panel1, reinterpret_cast<HMENU>(INT_PTR{IDC_IMAGE1}), instance, nullptr);
    SendMessageW(Image1, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(Emblem));
    Label1 = CreateWindowExW(0, LinkClass, HomePageAddress().c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0,
                             Panel1, reinterpret_cast<HMENU>(INT_PTR{IDC_LABEL1}), instance, nullptr);
    DescribeControls();
}

void TForm1::DescribeControls()
{
    auto* const instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Handle, GWLP_HINSTANCE));
    Tips =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle, nullptr, instance, nullptr);
    // Each button twice: the button itself while it takes the mouse, and its place in
    // the form while it is disabled, when the mouse's messages go to the form.
    for (const auto& [button, hint] : {std::pair{Button3, Button3Hint}, std::pair{Button4, Button4Hint}})
        for (const bool disabled : {false, true}) {
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            // Transparent to the mouse: the tip of "+" lies over "-", which stays clickable.
            tool.uFlags = TTF_SUBCLASS | TTF_TRANSPARENT | (disabled ? 0 : TTF_IDISHWND);
            tool.hwnd = Handle;
            tool.uId = disabled ? UINT_PTR(GetDlgCtrlID(button)) : reinterpret_cast<UINT_PTR>(button);
            tool.lpszText = const_cast<wchar_t*>(hint);
            SendMessageW(Tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }

    // The form, then each control after its parent; "@" is left out.
    enum { Form = 0, Panel = 3 };
    const std::wstring address = HomePageAddress();
    Accessibility = std::make_unique<FormAccessibility>(std::vector<FormAccessibility::Control>{
        {Handle, -1, ROLE_SYSTEM_CLIENT, nullptr, nullptr, nullptr, nullptr, nullptr},
        {Button3, Form, ROLE_SYSTEM_PUSHBUTTON, Button3Hint, nullptr, nullptr, L"+", L"Press"},
        {Button4, Form, ROLE_SYSTEM_PUSHBUTTON, Button4Hint, nullptr, nullptr, L"-", L"Press"},
        {Panel1, Form, ROLE_SYSTEM_GROUPING, L"", nullptr, nullptr, nullptr, nullptr},
        {Image1, Panel, ROLE_SYSTEM_GRAPHIC, L"Velmo", L"The maker's emblem: a burst of light beside the name Velmo",
         nullptr, nullptr, nullptr},
        {Label1, Panel, ROLE_SYSTEM_LINK, nullptr, L"Opens the maker's web page", address.c_str(), nullptr, L"Jump"},
    });
}

void TForm1::ApplyDpi()
{
    DeleteObject(Font);
    DeleteObject(UnderlinedFont);
    Font = NewFont(Dpi, false);
    UnderlinedFont = NewFont(Dpi, true);
    for (HWND button : {Button3, Button4, Button1})
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(Font), TRUE);
    SendMessageW(Label1, WM_SETFONT, reinterpret_cast<WPARAM>(UnderlinedFont), TRUE);

    // The link is as wide as its text in the font it shows it in. A wider face (a
    // substitute for the dialog font) moves it left, so that it ends inside the panel's
    // bevel, and beyond the whole panel's width the panel grows with it.
    wchar_t text[64];
    const int length = GetWindowTextW(Label1, text, 64);
    HDC dc = GetDC(Label1);
    const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Label1, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    SelectObject(dc, before);
    ReleaseDC(Label1, dc);
    const int margin = Scale(LinkMargin), width = static_cast<int>(extent.cx);
    const int panelWidth = std::max(Scale(Panel1Place.Width), width + 2 * margin);
    const int linkLeft = std::max(margin, std::min(Scale(Label1Pos.x), panelWidth - margin - width));
    MoveWindow(Panel1, Scale(Panel1Place.Left), Scale(Panel1Place.Top), panelWidth, Scale(Panel1Place.Height), TRUE);
    MoveWindow(Image1, Scale(Image1Place.Left), Scale(Image1Place.Top), Scale(Image1Place.Width),
               Scale(Image1Place.Height), TRUE);
    MoveWindow(Label1, linkLeft, Scale(Label1Pos.y), width, extent.cy, TRUE);
    PlaceButtons();
}

void TForm1::Resized()
{
    RECT client;
    GetClientRect(Handle, &client);
    Sized = {client.right, client.bottom};
    PlaceButtons();
    FormResize();
}

void TForm1::Show(int command)
{
    // Without a maximise box the window has no larger size: a first show asked to
    // maximise it (start /max, a shortcut set to run maximised) shows it as it is.
    if (!(Style & WS_MAXIMIZEBOX) && (command == SW_MAXIMIZE || command == SW_SHOWMAXIMIZED))
        command = SW_SHOWNORMAL;
    ShowWindow(Handle, command);
}

void TForm1::PlaceButtons()
{
    RECT client;
    GetClientRect(Handle, &client);
    const HWND buttons[] = {Button3, Button4, Button1};
    for (int i = 0; i < 3; ++i) {
        const Place& p = Buttons[i].Where;
        MoveWindow(buttons[i], client.right - Scale(DesignWidth - p.Left), Scale(p.Top), Scale(p.Width),
                   Scale(p.Height), TRUE);
    }
    // The disabled buttons' tooltips follow their places.
    for (HWND button : {Button3, Button4}) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = Handle;
        tool.uId = UINT_PTR(GetDlgCtrlID(button));
        GetWindowRect(button, &tool.rect);
        MapWindowPoints(HWND_DESKTOP, Handle, reinterpret_cast<POINT*>(&tool.rect), 2);
        SendMessageW(Tips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

HWND TForm1::Window(Control control) const
{
    switch (control) {
    case Control::Button3: return Button3;
    case Control::Button4: return Button4;
    case Control::Button1: return Button1;
    case Control::Panel1: return Panel1;
    }
    return nullptr;
}

void TForm1::PassFocusFrom(HWND window)
{
    const HWND focus = GetFocus();
    if (!focus || (focus != window && !IsChild(window, focus)))
        return;
    const HWND next = GetNextDlgTabItem(Handle, focus, FALSE);
    SetFocus(next && next != focus && next != window && !IsChild(window, next) ? next : Handle);
}

// A control disabled or hidden cannot keep the focus: the next one in tab order takes it.
void TForm1::SetEnabled(Control control, bool enabled)
{
    HWND window = Window(control);
    if (!enabled)
        PassFocusFrom(window);
    EnableWindow(window, enabled);
}

void TForm1::SetVisible(Control control, bool visible)
{
    HWND window = Window(control);
    if (!visible)
        PassFocusFrom(window);
    ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void TForm1::Refresh()
{
    // Synchronous: the background is painted afresh before this returns.
    RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

std::int32_t TForm1::Button3Left() const
{
    RECT rect;
    GetWindowRect(Button3, &rect);
    MapWindowPoints(HWND_DESKTOP, Handle, reinterpret_cast<POINT*>(&rect), 2);
    return rect.left;
}

std::int32_t TForm1::ClientHeight() const
{
    RECT client;
    GetClientRect(Handle, &client);
    return client.bottom;
}

void TForm1::OpenHomePage()
{
    ShellExecuteA(nullptr, "open", HomePage, nullptr, nullptr, SW_SHOWNORMAL);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    return form->Dispatch(message, wParam, lParam);
}

LRESULT TForm1::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        Dpi = DpiOf(Handle);
        Canvas = std::make_unique<ClientDC>(Handle);
        // The program's icon in the title bar and the taskbar.
        SendMessageW(Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(BigIcon));
        SendMessageW(Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(SmallIcon));
        CreateControls();
        ApplyDpi();
        return 0;
    case WM_SIZE:
        // Minimised, the client area is hidden, not resized, and restored it comes back
        // at the size it had: neither is a new size, and the glow goes on.
        if (wParam != SIZE_MINIMIZED && (LOWORD(lParam) != Sized.cx || HIWORD(lParam) != Sized.cy))
            Resized();
        return 0;
    case WM_DPICHANGED: {
        Dpi = HIWORD(wParam);
        ApplyDpi();
        // The layout has changed even where the client area keeps its size.
        Sized = {-1, -1};
        const RECT& r = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(Handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (Sized.cx < 0)
            Resized();
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == 1 && !lParam) {
            // A key of the accelerator table ("+", "-") presses the button of its name,
            // when that can be pressed.
            HWND button = GetDlgItem(Handle, LOWORD(wParam));
            if (button && IsWindowVisible(button) && IsWindowEnabled(button))
                SendMessageW(button, BM_CLICK, 0, 0);
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case IDC_BUTTON3:
                Button3Click(); // returns only when the animation has stopped
                return 0;
            case IDC_BUTTON4: Button4Click(); return 0;
            case IDC_BUTTON1: Button1Click(); return 0;
            }
        }
        break;
    case DM_GETDEFID: {
        // Asked by the dialog keys: the default button is the push button with the focus.
        const HWND focus = GetFocus();
        if (focus && (focus == Button3 || focus == Button4))
            return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            Focused = GetFocus();
        } else {
            if (!Focused || !IsChild(Handle, Focused) || !IsWindowEnabled(Focused) || !IsWindowVisible(Focused))
                Focused = GetNextDlgTabItem(Handle, nullptr, FALSE);
            SetFocus(Focused ? Focused : Handle);
        }
        return 0;
    case WM_CLOSE: {
        bool CanClose = true;
        FormCloseQuery(CanClose);
        // The window is destroyed once the message loop has ended, so that no handler
        // still running on its controls (the animation) outlives them.
        if (CanClose)
            PostQuitMessage(0);
        return 0;
    }
    case WM_NCDESTROY: {
        const LRESULT result = DefWindowProcW(Handle, message, wParam, lParam);
        Handle = nullptr;
        return result;
    }
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

LRESULT CALLBACK TForm1::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT rect;
        GetClientRect(window, &rect);
        // A raised bevel, one pixel wide at 96 DPI: at 200 % two, ring inside ring.
        const int width = Form1 ? static_cast<TForm1*>(Form1)->Scale(1) : 1;
        for (int ring = 0; ring < width; ++ring) {
            DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
            InflateRect(&rect, -1, -1);
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_COMMAND:
        if (Form1 && LOWORD(wParam) == IDC_LABEL1 && HIWORD(wParam) == STN_CLICKED) {
            Form1->Label1Click();
            return 0;
        }
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
