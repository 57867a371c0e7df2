// SPDX-License-Identifier: MIT
// The main window's unit without its toolkit: the animation control and what each
// event handler does. It owns at most one glow: created at the size the window
// allows, grown inside the "+" handler until "-", a resize or closing stops it, then
// freed. A new glow always starts dark. Each front end (Qt, Win32) implements the
// few things the handlers ask of a window and turns its toolkit's events into calls.
#pragma once

#include "glow/flex.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <memory>

// The controls whose state the handlers change.
enum class Control { Button3, Button4, Button1, Panel1 };

class MainForm {
public:
    virtual ~MainForm() = default;

    // Event handlers; while an animation runs they are called nested inside it.
    void FormResize();
    void FormCloseQuery(bool& CanClose);
    void Button3Click();
    void Button4Click();
    void Button1Click();
    void Label1Click();

    // The device context of the client area (the form's canvas handle).
    virtual platform::HDC CanvasHandle() = 0;
    // True while the client area still shows the last picture copied into it, so that
    // a frame need copy only what changed; false after a repaint wiped it, and always
    // for a front end whose window keeps no picture of its own.
    virtual bool CanvasHoldsPicture() const { return false; }

protected:
    // Disabling the control that has the keyboard focus passes the focus on to the next
    // enabled control in the tab order, as a dialog does.
    virtual void SetEnabled(Control control, bool enabled) = 0;
    virtual void SetVisible(Control control, bool visible) = 0;
    // Repaints the whole window, which wipes the picture from the client area.
    virtual void Refresh() = 0;
    // Where "+" stands and how high the client area is, in device pixels.
    virtual std::int32_t Button3Left() const = 0;
    virtual std::int32_t ClientHeight() const = 0;
    // Asks the desktop to open the home page; the result is ignored.
    virtual void OpenHomePage() = 0;
};

// The maker's web page; the domain is reserved for examples.
inline constexpr char HomePage[] = "https://velmo.example/nivra";

extern MainForm* Form1;
extern std::unique_ptr<FLClass> Glow;
extern std::int32_t GlowWidth;  // requested size of the next glow, in device pixels,
extern std::int32_t GlowHeight; // set on every resize of the window

// Creates a dark glow of GlowWidth × GlowHeight unless one exists.
void CreateGlow();
// Stops the animation and frees the glow, if any.
void FreeGlow();
// Grows and shows frame after frame until Stopped is set, the glow is gone, or the
// glow cannot grow (its buffers could not be had). Called from inside a running
// animation (a "+" after a "-" in its event processing), it only hands the glow on
// hand to that animation, which grows it from its next pass, and returns at once: one
// loop on the stack at most.
void RunAnimation();
