// SPDX-License-Identifier: MIT
// The main window on the plain Win32 API: the controls as designed, scaled to the
// monitor's DPI, and the window messages turned into the handlers' calls. What the
// handlers do is the unit's own (control/nivramain.h); this form only carries it out on
// its windows.
#pragma once

#include "Accessibility.h"
#include "ClientDC.h"
#include "nivramain.h"

#include "Win32.h"

#include <memory>

class TForm1 final : public MainForm {
public:
    TForm1();
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Creates the window at its place, hidden; false when Windows refuses.
    bool Create(HINSTANCE instance);
    // Shows the window as `command` (ShowWindow's) asks, as far as it can be shown so.
    void Show(int command);

    HWND Handle = nullptr;
    HWND Button3 = nullptr; // "+": starts the animation
    HWND Button4 = nullptr; // "-": stops it
    HWND Button1 = nullptr; // "@": the trace run; hidden, nothing shows it
    HWND Panel1 = nullptr;  // the emblem and the link, shown after "-"
    HWND Image1 = nullptr;
    HWND Label1 = nullptr; // the link, a tab stop after "-"
    HWND Tips = nullptr;   // the buttons' tooltips

    platform::HDC CanvasHandle() override { return Canvas.get(); }
    void Refresh() override;

    // The window class's name, by which tests find the window.
    static constexpr wchar_t ClassName[] = L"TForm1";
    // What "+" and "-" do, in their tooltips and for screen readers.
    static constexpr wchar_t Button3Hint[] = L"Start the glow";
    static constexpr wchar_t Button4Hint[] = L"Stop the glow";

protected:
    void SetEnabled(Control control, bool enabled) override;
    void SetVisible(Control control, bool visible) override;
    std::int32_t Button3Left() const override;
    std::int32_t ClientHeight() const override;
    void OpenHomePage() override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    // Fonts, sizes and places for the window's DPI.
    void ApplyDpi();
    // The client area has a new size: the buttons follow, and the glow is made anew.
    void Resized();
    // The buttons keep their distance from the right edge of the client area.
    void PlaceButtons();
    // Tooltips on "+" and "-"; names, roles and actions for screen readers.
    void DescribeControls();
    // The focus leaves `window`, or the control in it that has it, for the next control
    // in tab order, or for the form itself when there is none.
    void PassFocusFrom(HWND window);
    int Scale(int pixels) const { return MulDiv(pixels, Dpi, 96); }
    HWND Window(Control control) const;

    std::unique_ptr<ClientDC> Canvas;
    std::unique_ptr<FormAccessibility> Accessibility; // outlives the windows
    int Dpi = 96;
    SIZE Sized{-1, -1};   // the client area's size at the last resize
    HFONT Font = nullptr; // "MS Sans Serif", 8 points; above 96 DPI "Microsoft Sans Serif"
    HFONT UnderlinedFont = nullptr;
    HBITMAP Emblem = nullptr;
    HICON BigIcon = nullptr; // the program's icon, 32 × 32, 16 colours
    HICON SmallIcon = nullptr;
    HWND Focused = nullptr; // the control that had the focus when the window lost it
};
