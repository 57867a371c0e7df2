// SPDX-License-Identifier: MIT
#include "nivramain.h"

#include "platform/Random.h"

MainForm* Form1 = nullptr;
std::unique_ptr<FLClass> Glow;
std::int32_t GlowWidth = 0;
std::int32_t GlowHeight = 0;

namespace {

// Whether an animation loop is on the stack: a "+" handled inside its event processing
// hands the new glow to it rather than nesting a second loop, which fast input (keys,
// posted clicks) would stack without bound.
bool Animating = false;
// Set when such a "+" has started a glow that the loop has yet to grow; until it does,
// the pass that handled the "+" shows nothing, as the nested loop's first pass did not.
bool StartPending = false;

} // namespace

void MainForm::FormResize()
{
    if (Glow)
        FreeGlow();
    GlowWidth = Button3Left();
    GlowHeight = ClientHeight();
    if (GlowHeight < GlowWidth)
        GlowWidth = GlowHeight;
    else
        GlowHeight = GlowWidth;
    Refresh();
    CreateGlow();
}

void MainForm::FormCloseQuery(bool& CanClose)
{
    FreeGlow();
    CanClose = true;
}

void MainForm::Button3Click()
{
    SetVisible(Control::Panel1, false);
    // "-" first, so that the keyboard focus can pass from "+" to it, not into nowhere.
    SetEnabled(Control::Button4, true);
    SetEnabled(Control::Button3, false);
    if (!Glow)
        CreateGlow();
    if (Glow)
        RunAnimation(); // returns when the animation has stopped, or at once inside one
}

void MainForm::Button4Click()
{
    SetEnabled(Control::Button3, true);
    SetEnabled(Control::Button4, false);
    FreeGlow();
    SetVisible(Control::Panel1, true);
    Refresh();
}

void MainForm::Button1Click()
{
    SetVisible(Control::Panel1, false);
    platform::Randomize();
    CreateGlow();
    TraceMode = true;
    Stopped = false;
    TargetDC = CanvasHandle();
    Glow->Grow(); // paints the rings one by one; handles no events until it is done
    Glow->Done();
    Glow.reset();
}

void MainForm::Label1Click()
{
    OpenHomePage();
}

void CreateGlow()
{
    if (Glow)
        return;
    Glow = std::make_unique<FLClass>();
    TargetDC = Form1->CanvasHandle();
    Glow->Init(GlowWidth, GlowHeight);
}

void FreeGlow()
{
    Stopped = true;
    StartPending = false;
    if (Glow) {
        Glow->Done();
        Glow.reset();
    }
}

void RunAnimation()
{
    Stopped = false;
    TraceMode = false;
    if (Animating) {
        StartPending = true; // the loop below on the stack grows it from its next pass
        return;
    }
    Animating = true;
    do {
        StartPending = false;
        if (Glow && Glow->ColorBuf.Ready)
            Glow->Grow();
        // The events handled at the end of Grow may have freed or replaced the glow.
        if (!StartPending && Glow && Glow->ColorBuf.Ready) {
            TargetDC = Form1->CanvasHandle();
            if (Form1->CanvasHoldsPicture())
                Glow->ShowChanged(TargetDC, OriginX, OriginY); // only what changed
            else
                Glow->ColorBuf.CopyTo(TargetDC, OriginX, OriginY);
        }
        // A glow whose buffers could not be had never grows, and a trace run (the
        // hidden button, pressed inside this animation) leaves TraceMode set, under
        // which a frame lets no event in: either way nothing could stop the loop, so it
        // ends rather than spin.
    } while (!Stopped && !TraceMode && Glow && Glow->ColorBuf.Ready && Glow->Intensity.Ready);
    Animating = false;
    StartPending = false;
}
