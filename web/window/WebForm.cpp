// SPDX-License-Identifier: MIT
#include "WebForm.h"

#include <emscripten.h>

#include <cmath>

namespace {

// The form as designed, in CSS pixels; the page's style sheet lays it out so.
constexpr double DesignWidth = 276;
constexpr double DesignHeight = 252;
constexpr double Button3X = 257;

std::int32_t DevicePixels(double css, double ratio)
{
    return static_cast<std::int32_t>(std::lround(css * ratio));
}

const char* ElementId(Control control)
{
    switch (control) {
    case Control::Button3: return "Button3";
    case Control::Button4: return "Button4";
    case Control::Button1: return "Button1";
    case Control::Panel1: return "Panel1";
    }
    return "";
}

} // namespace

// clang-format off
// Disabling the focused button passes the focus to the next control of the tab order
// that can take it, as a desktop dialog does; the browser would drop it to the page.
EM_JS(void, ElementSetEnabled, (const char* id, bool enabled), {
    const element = document.getElementById(UTF8ToString(id));
    if (!element)
        return;
    const focused = document.activeElement === element;
    element.disabled = !enabled;
    if (focused && !enabled)
        nivraFocusNext(element);
});

EM_JS(void, ElementSetVisible, (const char* id, bool visible), {
    const element = document.getElementById(UTF8ToString(id));
    if (element)
        element.hidden = !visible;
});

EM_JS(void, LinkSetAddress, (const char* address), {
    const link = document.getElementById("Label1");
    link.href = UTF8ToString(address);
    link.textContent = UTF8ToString(address);
});
// clang-format on

WebForm::WebForm(double ratio)
    : Ratio(ratio),
      Client("Canvas", DevicePixels(DesignWidth, ratio), DevicePixels(DesignHeight, ratio))
{
    LinkSetAddress(HomePage);
}

WebForm::~WebForm()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void WebForm::SetEnabled(Control control, bool enabled)
{
    ElementSetEnabled(ElementId(control), enabled);
}

void WebForm::SetVisible(Control control, bool visible)
{
    ElementSetVisible(ElementId(control), visible);
}

void WebForm::Refresh()
{
    Client.Clear();
}

// The glow is computed in device pixels, so it stays crisp on dense screens.
std::int32_t WebForm::Button3Left() const
{
    return DevicePixels(Button3X, Ratio);
}

std::int32_t WebForm::ClientHeight() const
{
    return DevicePixels(DesignHeight, Ratio);
}

// The link is the page's own <a>: the browser opens it in a new tab when it is
// followed, as any link, so there is nothing left to do here.
void WebForm::OpenHomePage() {}
