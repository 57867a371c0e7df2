// SPDX-License-Identifier: MIT
#include "Link.h"

namespace {

// One per link window: allocated on WM_NCCREATE, kept in the window's GWLP_USERDATA, deleted on
// WM_NCDESTROY.
struct LinkState {
    // Borrowed from whoever sent WM_SETFONT and not deleted here, so it must outlive its use by
    // the link. While null, Paint takes the stock GUI font.
    HFONT Font = nullptr;
    bool Pressed = false; // the left button went down inside the link and is still down
};

// SendMessageW returns only after the parent has handled the click, so the link's own state must
// be settled before this call.
void Follow(HWND link)
{
    SendMessageW(GetParent(link), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(link), STN_CLICKED),
                 reinterpret_cast<LPARAM>(link));
}

void Paint(HWND link, HDC dc, const LinkState& state)
{
    RECT rect;
    GetClientRect(link, &rect);
    // The parent's colours for a static control: by default the window text on the button face.
    auto* brush = reinterpret_cast<HBRUSH>(
        SendMessageW(GetParent(link), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(link)));
    FillRect(dc, &rect, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    // Room for 63 characters and the terminator; longer text is drawn cut off.
    wchar_t text[64];
    const int length = GetWindowTextW(link, text, 64);
    const HGDIOBJ before = SelectObject(dc, state.Font ? state.Font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, length, &rect, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    // The font belongs to others, so it must not stay selected in the DC.
    SelectObject(dc, before);
    if (GetFocus() == link && !(SendMessageW(link, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS))
        DrawFocusRect(dc, &rect);
}

LRESULT CALLBACK LinkProc(HWND link, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<LinkState*>(GetWindowLongPtrW(link, GWLP_USERDATA));
    switch (message) {
    // The break matters: DefWindowProcW stores the window's text and returns the TRUE without
    // which creation fails.
    case WM_NCCREATE: SetWindowLongPtrW(link, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new LinkState)); break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(link, GWLP_USERDATA, 0);
        delete state;
        break;
    case WM_SETFONT:
        state->Font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(link, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(state->Font);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(link, &paint);
        Paint(link, dc, *state);
        EndPaint(link, &paint);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_UPDATEUISTATE:
        InvalidateRect(link, nullptr, TRUE); // the focus rectangle comes or goes
        break;
    case WM_GETDLGCODE:
        // Enter comes to the link itself, not to a default button.
        if (const auto* msg = reinterpret_cast<const MSG*>(lParam);
            msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
            return DLGC_WANTMESSAGE;
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_SPACE) {
            // KF_REPEAT is set when the key was already down before this message.
            if (!(HIWORD(lParam) & KF_REPEAT)) // a held key repeats: it is one press
                Follow(link);
            return 0;
        }
        break;
    case BM_CLICK: Follow(link); return 0;
    case WM_LBUTTONDOWN:
        SetFocus(link);
        // With the capture, the release arrives here even when the pointer has left the link.
        SetCapture(link);
        state->Pressed = true;
        return 0;
    case WM_LBUTTONUP:
        if (state->Pressed) {
            state->Pressed = false;
            RECT rect;
            GetClientRect(link, &rect);
            // Signed, because captured coordinates can lie left of or above the link: 0xFFFB is
            // -5, not 65531.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // This sends WM_CAPTURECHANGED, which clears Pressed; hence the test of Pressed comes
            // earlier. The capture is gone before the parent acts on the click.
            ReleaseCapture();
            if (PtInRect(&rect, at))
                Follow(link);
        }
        return 0;
    // Losing the capture to another window cancels the press, so a later release follows nothing.
    case WM_CAPTURECHANGED: state->Pressed = false; return 0;
    }
    return DefWindowProcW(link, message, wParam, lParam);
}

} // namespace

bool RegisterLinkClass(HINSTANCE instance)
{
    WNDCLASSEXW link{};
    link.cbSize = sizeof(link);
    link.lpfnWndProc = LinkProc;
    link.hInstance = instance;
    link.hCursor = LoadCursorW(nullptr, IDC_HAND);
    link.lpszClassName = LinkClass;
    // A second registration in the same process counts as success.
    return RegisterClassExW(&link) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
