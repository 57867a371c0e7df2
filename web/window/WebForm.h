// SPDX-License-Identifier: MIT
// The main window on the page: the form's controls are the page's own elements
// (two <button>s, a panel <div> with the emblem <img> and the link <a>, a <canvas>
// for the client area), and the page's events become the handlers' calls. What the
// handlers do is the unit's own (control/nivramain.h); this form only carries it out
// on the DOM.
#pragma once

#include "Canvas.h"
#include "nivramain.h"

class WebForm final : public MainForm {
public:
    // The form in device pixels: `ratio` of them to a CSS pixel.
    explicit WebForm(double ratio);
    ~WebForm() override;

    platform::HDC CanvasHandle() override { return &Client; }
    bool CanvasHoldsPicture() const override { return Client.HoldsPicture(); }
    // Uploads to the page what the glow copied into the client area since the last time.
    void Present() { Client.Put(); }

protected:
    void SetEnabled(Control control, bool enabled) override;
    void SetVisible(Control control, bool visible) override;
    void Refresh() override;
    std::int32_t Button3Left() const override;
    std::int32_t ClientHeight() const override;
    void OpenHomePage() override;

private:
    double Ratio;
    Canvas Client;
};
