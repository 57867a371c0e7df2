// SPDX-License-Identifier: MIT
// The handlers and the animation loop over a window held in memory, with the presses
// a user or a screen reader makes delivered where a real window delivers them: in the
// event processing at the end of a frame.
#include "nivramain.h"

#include "MemorySurface.h"
#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The window of the design: "+" at 257, a client area 252 high. A press on a disabled
// button is ignored, as every toolkit's button ignores it.
class MemoryForm final : public MainForm {
public:
    platform::MemorySurface Surface{276, 252};
    bool Enabled[4] = {true, false, false, true};
    bool Visible[4] = {true, true, false, false};
    int Refreshed = 0;

    platform::HDC CanvasHandle() override { return &Surface; }
    void Press(Control control)
    {
        if (!Enabled[int(control)])
            return;
        if (control == Control::Button3)
            Button3Click();
        else if (control == Control::Button4)
            Button4Click();
    }
    bool IsEnabled(Control control) const { return Enabled[int(control)]; }
    bool IsVisible(Control control) const { return Visible[int(control)]; }

protected:
    void SetEnabled(Control control, bool enabled) override { Enabled[int(control)] = enabled; }
    void SetVisible(Control control, bool visible) override { Visible[int(control)] = visible; }
    void Refresh() override
    {
        ++Refreshed;
        Surface.Fill(0xFFC0C0C0u);
    }
    std::int32_t Button3Left() const override { return 257; }
    std::int32_t ClientHeight() const override { return 252; }
    void OpenHomePage() override {}
};

// What the event processing at the end of a frame does, and how deep it is nested.
std::function<void()> OnEvents;
int Depth = 0, DeepestDepth = 0, Calls = 0;
// An animation that nothing has stopped after this many event processings ran away.
constexpr int Runaway = 20000;

void HandleEvents()
{
    DeepestDepth = std::max(DeepestDepth, ++Depth);
    if (++Calls > Runaway)
        FreeGlow();
    else if (OnEvents)
        OnEvents();
    --Depth;
}

class Handlers : public ::testing::Test {
protected:
    MemoryForm Form;

    void SetUp() override
    {
        platform::RandSeed = 0;
        Stopped = false;
        TraceMode = false;
        Depth = DeepestDepth = Calls = 0;
        OnEvents = nullptr;
        Form1 = &Form;
        platform::SetMessagePump(HandleEvents);
        Form.FormResize();
    }
    void TearDown() override
    {
        platform::SetMessagePump(nullptr);
        OnEvents = nullptr;
        FreeGlow();
        Form1 = nullptr;
        Stopped = false;
    }

    // The surface's pixels, top row first.
    static std::vector<std::uint8_t> Shot(const platform::MemorySurface& surface)
    {
        const std::uint8_t* first = surface.Row(0);
        return {first, first + std::size_t(surface.Width) * surface.Height * 4};
    }
    // Whether `shown` (a shot of the surface) shows in its top-left corner `frames`
    // frames of a new glow grown from `seed`.
    static bool ShowsCoreFrame(const std::vector<std::uint8_t>& shown, std::uint32_t seed, int frames)
    {
        const std::size_t pitch = std::size_t(276) * 4;
        const std::uint32_t kept = platform::RandSeed;
        const bool stopped = Stopped;
        Stopped = false; // a stopped glow's frame ends at its first ring
        platform::SetMessagePump(nullptr);
        platform::RandSeed = seed;
        FLClass core;
        core.Init(GlowWidth, GlowHeight);
        for (int i = 0; i < frames; ++i)
            core.Grow();
        bool same = true;
        for (int y = 0; y < core.ColorBuf.Height && same; ++y)
            same =
                std::memcmp(shown.data() + y * pitch, core.ColorBuf.Row(y), std::size_t(core.ColorBuf.Width) * 4) == 0;
        core.Done();
        platform::RandSeed = kept;
        Stopped = stopped;
        platform::SetMessagePump(HandleEvents);
        return same;
    }
};

// "-" and "+" in turn, `presses` of them, all handled in one event processing of a
// running animation: the last press decides, and no second loop starts inside the first.
TEST_F(Handlers, BurstOfPressesLeavesOneLoopAndTheLastPressDecides)
{
    for (const int presses : {1, 2, 3, 1000, 1001}) {
        SCOPED_TRACE(presses);
        SetUp();
        const bool endsInPlus = presses % 2 == 0;
        bool burst = false;
        std::uint32_t seed = 0;
        int before = 0, shownAfter = 0;
        std::vector<std::uint8_t> shot;
        OnEvents = [&] {
            if (!burst) {
                burst = true;
                for (int i = 0; i < presses; ++i)
                    Form.Press(i % 2 == 0 ? Control::Button4 : Control::Button3);
                seed = platform::RandSeed; // where the glow started last takes the sequence up
                before = Form.Surface.Received;
                return;
            }
            // Later: the frames the last glow shows; then "-".
            if (Form.Surface.Received - before >= 6 && !shownAfter) {
                shownAfter = Form.Surface.Received - before;
                shot = Shot(Form.Surface);
                Form.Press(Control::Button4);
            }
        };
        Form.Press(Control::Button3);

        EXPECT_TRUE(burst);
        EXPECT_LE(Calls, Runaway) << "the animation ran on after the last press";
        EXPECT_EQ(DeepestDepth, 1) << "an animation loop started inside another";
        EXPECT_FALSE(Glow);
        EXPECT_TRUE(Form.IsEnabled(Control::Button3));
        EXPECT_FALSE(Form.IsEnabled(Control::Button4));
        EXPECT_TRUE(Form.IsVisible(Control::Panel1));
        if (endsInPlus) {
            ASSERT_GT(shownAfter, 0);
            EXPECT_TRUE(ShowsCoreFrame(shot, seed, shownAfter)) << "frame " << shownAfter;
        } else {
            EXPECT_EQ(Form.Surface.Received, before) << "a frame shown after the last \"-\"";
        }
        TearDown();
    }
}

// A resize handled after such a "+" stops the animation as a resize does: the new
// dark glow is shown once, the buttons stay as "+" left them.
TEST_F(Handlers, ResizeAfterAPlusInsideTheAnimationStopsIt)
{
    bool burst = false;
    int before = 0;
    OnEvents = [&] {
        if (burst)
            return;
        burst = true;
        Form.Press(Control::Button4);
        Form.Press(Control::Button3);
        Form.FormResize();
        before = Form.Surface.Received;
    };
    Form.Press(Control::Button3);

    EXPECT_EQ(DeepestDepth, 1);
    ASSERT_TRUE(Glow);
    EXPECT_EQ(Form.Surface.Received, before + 1);
    EXPECT_TRUE(ShowsCoreFrame(Shot(Form.Surface), 0, 0));
    EXPECT_FALSE(Form.IsEnabled(Control::Button3));
    EXPECT_TRUE(Form.IsEnabled(Control::Button4));
}

// Pressed again after the burst, "+" starts a loop of its own as ever.
TEST_F(Handlers, PlusStartsAnAnimationAgainAfterABurst)
{
    int calls = 0;
    OnEvents = [&] {
        if (++calls == 1)
            for (int i = 0; i < 10; ++i)
                Form.Press(i % 2 == 0 ? Control::Button4 : Control::Button3);
        else if (calls == 4)
            Form.Press(Control::Button4);
    };
    Form.Press(Control::Button3);
    ASSERT_TRUE(Form.IsEnabled(Control::Button3));
    const int before = Form.Surface.Received;
    calls = 1;
    Form.Press(Control::Button3);
    EXPECT_GT(Form.Surface.Received, before);
    EXPECT_TRUE(Form.IsVisible(Control::Panel1));
    EXPECT_EQ(DeepestDepth, 1);
}

} // namespace
