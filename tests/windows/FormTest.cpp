// SPDX-License-Identifier: MIT
// The Win32 form in this process, driven through its window messages: the frames it
// puts on the screen compared bit for bit with the core's, at the very points where
// the animation lets messages in; stopping, starting again, the keyboard, closing,
// resizing and a change of DPI in the middle of an animation.
#include "Form.h"
#include "Application.h"
#include "Screen.h"
#include "platform/MessagePump.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// An animation that no step stops within this many pumps has gone wrong.
constexpr int RunawayPumps = 3000;

// What the test does at each pump of an animation: it runs before the form handles
// the messages pending, with the pump's number, counted from 1 at "+".
std::function<void(int)> Step;
int Pumps = 0;

void TestPump()
{
    ++Pumps;
    if (Step)
        Step(Pumps);
    HandlePendingMessages();
}

// The core on its own for a while: the generator at `seed`, the animation's flags
// clear, `pump` as the message pump; all as they were afterwards.
class CoreAlone {
public:
    CoreAlone(std::uint32_t seed, platform::MessageHook pump)
        : Seed(std::exchange(platform::RandSeed, seed)),
          WasStopped(Stopped.exchange(false)),
          WasTracing(std::exchange(TraceMode, false))
    {
        platform::SetMessagePump(pump);
    }
    ~CoreAlone()
    {
        platform::RandSeed = Seed;
        Stopped = WasStopped;
        TraceMode = WasTracing;
        platform::SetMessagePump(TestPump);
    }

private:
    const std::uint32_t Seed;
    const bool WasStopped, WasTracing;
};

// The frames at whose end a glow of `size` grown from `seed` lets messages in.
std::vector<int> PumpFrames(std::uint32_t seed, int size, int count)
{
    static int pumped;
    pumped = 0;
    const CoreAlone core(seed, [] { ++pumped; });
    FLClass glow;
    glow.Init(size, size);
    std::vector<int> frames;
    for (int frame = 1; static_cast<int>(frames.size()) < count; ++frame) {
        glow.Grow();
        if (pumped > static_cast<int>(frames.size()))
            frames.push_back(frame);
    }
    glow.Done();
    return frames;
}

// Frame `frames` of that glow as 0x00RRGGBB, top-down.
std::vector<std::uint32_t> CoreFrame(std::uint32_t seed, int size, int frames)
{
    const CoreAlone core(seed, nullptr);
    FLClass glow;
    glow.Init(size, size);
    for (int i = 0; i < frames; ++i)
        glow.Grow();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < glow.ColorBuf.Height; ++y)
        for (int x = 0; x < glow.ColorBuf.Width; ++x) {
            const std::uint8_t* p = glow.ColorBuf.Row(y) + x * 4;
            pixels.push_back(std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
        }
    glow.Done();
    return pixels;
}

::testing::AssertionResult Same(const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& frame)
{
    if (shown.size() != frame.size())
        return ::testing::AssertionFailure() << shown.size() << " pixels shown for " << frame.size();
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != frame[i])
            return ::testing::AssertionFailure()
                   << "first difference at pixel " << i << ": " << std::hex << shown[i] << " for " << frame[i];
    return ::testing::AssertionSuccess();
}

class Form : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitApplication();
        platform::SetMessagePump(TestPump);
        Form1 = nullptr;
        Window = std::make_unique<TForm1>();
        ASSERT_TRUE(Window->Create(GetModuleHandleW(nullptr)));
        ShowWindow(Window->Handle, SW_SHOWNORMAL);
        SetForegroundWindow(Window->Handle);
        HandlePendingMessages();
    }

    void TearDown() override
    {
        Step = nullptr;
        FreeGlow();
        Window.reset();
    }

    // Presses `button` through its window messages; returns once its handler has.
    void Press(HWND button, const std::function<void(int)>& step = {})
    {
        Pumps = 0;
        Step = [step](int pump) {
            if (step)
                step(pump);
            if (pump == RunawayPumps)
                PostMessageW(static_cast<TForm1*>(Form1)->Button4, BM_CLICK, 0, 0);
        };
        PostMessageW(button, BM_CLICK, 0, 0);
        HandlePendingMessages();
        Step = nullptr;
    }

    // The glow's square as the window holds it. (Wine hands a window's picture to the
    // X server when the program next handles messages, so the X screen is a pump behind.)
    std::vector<std::uint32_t> Shown(int size) const
    {
        return CaptureWindowDC(Window->Handle, 0, 0, size, size).Pixels;
    }

    bool IsBareWindow(int x, int y, int w, int h) const
    {
        const std::uint32_t face = SystemColour(COLOR_BTNFACE);
        for (std::uint32_t p : CaptureWindowDC(Window->Handle, x, y, w, h).Pixels)
            if (p != face)
                return false;
        return true;
    }

    std::unique_ptr<TForm1> Window;
};

TEST_F(Form, CarriesTheProgramsIcon)
{
    for (WPARAM size : {ICON_BIG, ICON_SMALL})
        EXPECT_NE(SendMessageW(Window->Handle, WM_GETICON, size, 0), 0) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(SendMessageW(Window->Handle, WM_GETICON, ICON_BIG, 0)), &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

TEST_F(Form, FirstAnimationShowsTheCoresFramesFromSeedZero)
{
    ASSERT_EQ(platform::RandSeed, 0u);
    ASSERT_TRUE(Glow);
    EXPECT_EQ(Glow->ColorBuf.Width, 252);
    EXPECT_EQ(Glow->ColorBuf.Height, 252);
    // At each pump the frame before the one just computed is on the screen.
    const std::vector<int> frames = PumpFrames(0, 252, 12);
    std::vector<int> checked;
    Press(Window->Button3, [&](int pump) {
        if (pump <= 12 && frames[pump - 1] > 1) {
            const int shown = frames[pump - 1] - 1;
            EXPECT_TRUE(Same(Shown(252), CoreFrame(0, 252, shown))) << "frame " << shown;
            checked.push_back(shown);
        }
        if (pump == 12)
            PostMessageW(Window->Button4, BM_CLICK, 0, 0);
    });
    EXPECT_GE(checked.size(), 10u);
    EXPECT_EQ(Pumps, 12) << "the frame that let \"-\" in was the last";
}

TEST_F(Form, StopWipesThePictureAndShowsThePanel)
{
    Press(Window->Button3, [&](int pump) {
        if (pump == 20)
            PostMessageW(Window->Button4, BM_CLICK, 0, 0);
    });
    EXPECT_FALSE(Glow);
    EXPECT_TRUE(IsWindowVisible(Window->Panel1));
    EXPECT_TRUE(IsWindowEnabled(Window->Button3));
    EXPECT_FALSE(IsWindowEnabled(Window->Button4));
    // Around the panel (24, 48, 217 × 153) the window is bare again.
    EXPECT_TRUE(IsBareWindow(0, 0, 257, 48));
    EXPECT_TRUE(IsBareWindow(0, 201, 257, 51));
    EXPECT_TRUE(IsBareWindow(0, 48, 24, 153));
    EXPECT_TRUE(IsBareWindow(241, 48, 16, 153));
}

TEST_F(Form, StartingAgainGrowsADarkGlowOnTheGeneratorsCourse)
{
    Press(Window->Button3, [&](int pump) {
        if (pump == 30)
            PostMessageW(Window->Button4, BM_CLICK, 0, 0);
    });
    const std::uint32_t seed = platform::RandSeed;
    const std::vector<int> frames = PumpFrames(seed, 252, 3);
    int checked = 0;
    Press(Window->Button3, [&](int pump) {
        if (pump == 1) {
            EXPECT_FALSE(IsWindowVisible(Window->Panel1));
        }
        if (pump <= 3 && frames[pump - 1] > 1) {
            EXPECT_TRUE(Same(Shown(252), CoreFrame(seed, 252, frames[pump - 1] - 1)));
            ++checked;
        }
        if (pump == 3)
            PostMessageW(Window->Button4, BM_CLICK, 0, 0);
    });
    EXPECT_GT(checked, 0);
}

TEST_F(Form, HiddenTraceButtonPaintsTheRingsWhite)
{
    EXPECT_FALSE(IsWindowVisible(Window->Button1));
    Press(Window->Button1);
    EXPECT_FALSE(Glow);
    EXPECT_TRUE(TraceMode);
    EXPECT_TRUE(IsWindowEnabled(Window->Button3)) << "the buttons are left as they were";
    EXPECT_FALSE(IsWindowEnabled(Window->Button4));
    // The rings' coverage, white on the dark glow, over most of the square.
    const std::vector<std::uint32_t> shown = Shown(252);
    int white = 0, other = 0;
    for (std::uint32_t p : shown)
        white += p == 0xFFFFFF, other += p != 0xFFFFFF && p != 0;
    EXPECT_GT(white, 252 * 252 / 2);
    EXPECT_EQ(other, 0) << "pixels neither white nor dark";
}

// Space or Enter on the focused button: starts, stops, and the focus follows.
class Keyboard : public Form, public ::testing::WithParamInterface<WPARAM> {
protected:
    void Key(HWND target)
    {
        PostMessageW(target, WM_KEYDOWN, GetParam(), 0);
        PostMessageW(target, WM_KEYUP, GetParam(), 0xC0000000);
    }
};

TEST_P(Keyboard, StartsAndStopsWithTheFocusOnTheOtherButton)
{
    ASSERT_EQ(GetFocus(), Window->Button3);
    for (int round = 0; round < 2; ++round) {
        Pumps = 0;
        HWND focusWhileRunning = nullptr;
        Step = [&](int pump) {
            if (pump == 5) {
                focusWhileRunning = GetFocus();
                Key(GetFocus());
            }
            if (pump == RunawayPumps)
                PostMessageW(Window->Button4, BM_CLICK, 0, 0);
        };
        Key(GetFocus());
        HandlePendingMessages();
        Step = nullptr;
        EXPECT_EQ(focusWhileRunning, Window->Button4) << "round " << round;
        EXPECT_LT(Pumps, RunawayPumps) << "the key did not stop it";
        EXPECT_TRUE(IsWindowVisible(Window->Panel1));
        EXPECT_EQ(GetFocus(), Window->Button3) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(SpaceAndEnter, Keyboard, ::testing::Values(VK_SPACE, VK_RETURN),
                         [](const auto& key) { return key.param == VK_SPACE ? "Space" : "Enter"; });

TEST_F(Form, ClosingDuringTheAnimationStopsItAndEndsTheApplication)
{
    Press(Window->Button3, [&](int pump) {
        if (pump == 5)
            PostMessageW(Window->Handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_LT(Pumps, RunawayPumps);
    EXPECT_FALSE(Glow);
    EXPECT_TRUE(Stopped);
    EXPECT_TRUE(Terminated());
}

// Minimised in the middle of an animation and restored, the window keeps its glow:
// the animation goes on with the frames of the same course, the buttons as they were.
TEST_F(Form, MinimisingAndRestoringKeepTheAnimation)
{
    const std::vector<int> frames = PumpFrames(0, 252, 16);
    const FLClass* glow = Glow.get();
    bool same = true;
    Press(Window->Button3, [&](int pump) {
        if (pump == 5)
            ShowWindow(Window->Handle, SW_MINIMIZE);
        if (pump == 6) {
            EXPECT_TRUE(IsIconic(Window->Handle));
        }
        if (pump == 9)
            ShowWindow(Window->Handle, SW_RESTORE);
        if (pump >= 6)
            same = same && Glow.get() == glow && !IsWindowEnabled(Window->Button3) && IsWindowEnabled(Window->Button4);
        if (pump == 15) {
            EXPECT_FALSE(IsIconic(Window->Handle));
            EXPECT_TRUE(Same(Shown(252), CoreFrame(0, 252, frames[pump - 1] - 1))) << "after restoring";
        }
        if (pump == 16)
            PostMessageW(Window->Button4, BM_CLICK, 0, 0);
    });
    EXPECT_TRUE(same) << "the glow or the buttons changed";
    EXPECT_EQ(Pumps, 16) << "the animation stopped before \"-\"";
}

// A change of DPI in the middle of an animation is a new size: it stops the animation
// with a new dark glow, and leaves the buttons as they are.
TEST_F(Form, ADpiChangeDuringTheAnimationStopsIt)
{
    Press(Window->Button3, [&](int pump) {
        if (pump == 5) {
            RECT outer{0, 0, 552, 504};
            AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(Window->Handle, GWL_STYLE)), FALSE, 0);
            OffsetRect(&outer, 100 - outer.left, 50 - outer.top);
            SendMessageW(Window->Handle, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&outer));
        }
    });
    EXPECT_LT(Pumps, RunawayPumps);
    ASSERT_TRUE(Glow);
    EXPECT_EQ(Glow->ColorBuf.Width, 504);
    EXPECT_EQ(Glow->ColorBuf.Height, 504);
    EXPECT_FALSE(IsWindowEnabled(Window->Button3));
    EXPECT_TRUE(IsWindowEnabled(Window->Button4));
}

// A resize in the middle of an animation stops it and leaves the buttons as they are.
struct Resize {
    int ClientHeight, GlowWidth, GlowHeight;
};
class Resizing : public Form, public ::testing::WithParamInterface<Resize> {};

TEST_P(Resizing, StopsTheAnimationWithANewDarkGlow)
{
    const Resize r = GetParam();
    Press(Window->Button3, [&](int pump) {
        if (pump == 5) {
            RECT outer{0, 0, 276, r.ClientHeight};
            AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(Window->Handle, GWL_STYLE)), FALSE, 0);
            SetWindowPos(Window->Handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                         SWP_NOMOVE | SWP_NOZORDER);
        }
    });
    EXPECT_LT(Pumps, RunawayPumps);
    ASSERT_TRUE(Glow);
    EXPECT_EQ(Glow->ColorBuf.Width, r.GlowWidth);
    EXPECT_EQ(Glow->ColorBuf.Height, r.GlowHeight);
    EXPECT_FALSE(IsWindowEnabled(Window->Button3));
    EXPECT_TRUE(IsWindowEnabled(Window->Button4));
    // The new glow's dark picture is copied once; around it the window is bare.
    const Shot shot = CaptureWindowDC(Window->Handle, 0, 0, 257, r.ClientHeight);
    const std::uint32_t face = SystemColour(COLOR_BTNFACE);
    int wrong = 0;
    for (int y = 0; y < shot.Height; ++y)
        for (int x = 0; x < shot.Width; ++x)
            wrong += shot.At(x, y) != (x < r.GlowWidth && y < r.GlowHeight ? 0u : face);
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Heights, Resizing,
                         ::testing::Values(Resize{200, 200, 200}, Resize{250, 248, 250}, Resize{300, 256, 257}));

TEST_F(Form, TwiceTheDpiDoublesTheLayoutAndTheGlow)
{
    RECT outer{0, 0, 552, 504};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(Window->Handle, GWL_STYLE)), FALSE, 0);
    OffsetRect(&outer, 324 - outer.left, 202 - outer.top);
    SendMessageW(Window->Handle, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&outer));
    RECT client;
    GetClientRect(Window->Handle, &client);
    EXPECT_EQ(client.right, 552);
    EXPECT_EQ(client.bottom, 504);
    RECT button;
    GetWindowRect(Window->Button3, &button);
    MapWindowPoints(HWND_DESKTOP, Window->Handle, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_EQ(button.left, 514);
    EXPECT_EQ(button.top, 16);
    EXPECT_EQ(button.right - button.left, 34);
    ASSERT_TRUE(Glow);
    EXPECT_EQ(Glow->ColorBuf.Width, 504);
    EXPECT_EQ(Glow->ColorBuf.Height, 504);
    // The first animation at that size, pixel for pixel on the screen.
    const std::vector<int> frames = PumpFrames(0, 504, 3);
    int checked = 0;
    Press(Window->Button3, [&](int pump) {
        if (pump <= 3 && frames[pump - 1] > 1) {
            EXPECT_TRUE(Same(Shown(504), CoreFrame(0, 504, frames[pump - 1] - 1)));
            ++checked;
        }
        if (pump == 3)
            PostMessageW(Window->Button4, BM_CLICK, 0, 0);
    });
    EXPECT_GT(checked, 0);
}

// At 96 and at 192 DPI: the panel's raised bevel is 1 and 2 device pixels wide, read
// from the screen, and the text's face is the bitmap one at 96, its TrueType twin above.
struct AtDpi {
    int Dpi, Bevel;
    const wchar_t* Face;
};
class HighDpi : public Form, public ::testing::WithParamInterface<AtDpi> {};

TEST_P(HighDpi, BevelAndFaceFollowTheDpi)
{
    const AtDpi d = GetParam();
    if (d.Dpi != 96) {
        RECT outer{0, 0, MulDiv(276, d.Dpi, 96), MulDiv(252, d.Dpi, 96)};
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(Window->Handle, GWL_STYLE)), FALSE, 0);
        OffsetRect(&outer, 100 - outer.left, 50 - outer.top);
        SendMessageW(Window->Handle, WM_DPICHANGED, MAKEWPARAM(d.Dpi, d.Dpi), reinterpret_cast<LPARAM>(&outer));
    }
    for (HWND control : {Window->Button3, Window->Button4, Window->Label1}) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        EXPECT_EQ(std::wstring(font.lfFaceName), d.Face);
        EXPECT_EQ(font.lfHeight, -MulDiv(8, d.Dpi, 72));
    }
    Press(Window->Button3, [&](int pump) {
        if (pump == 3)
            PostMessageW(Window->Button4, BM_CLICK, 0, 0);
    });
    ASSERT_TRUE(IsWindowVisible(Window->Panel1));
    RECT panel;
    GetClientRect(Window->Panel1, &panel);
    const std::uint32_t light = SystemColour(COLOR_BTNHIGHLIGHT), dark = SystemColour(COLOR_BTNSHADOW),
                        face = SystemColour(COLOR_BTNFACE);
    // Across the top and down the left: light, then the face; up from the bottom and in
    // from the right: dark, then the face. Halfway along each side, clear of the corners.
    std::vector<std::uint32_t> expected(std::size_t(d.Bevel), light);
    expected.push_back(face);
    const auto run = [&](int x, int y, int dx, int dy) {
        std::vector<std::uint32_t> seen;
        for (int i = 0; i <= d.Bevel; ++i) {
            const Shot shot = Capture(Window->Panel1, x + i * dx, y + i * dy, 1, 1);
            seen.push_back(shot.Pixels.empty() ? 0xFF000000 : shot.Pixels[0]);
        }
        return seen;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            HandlePendingMessages();
            return run(panel.right / 2, 0, 0, 1) == expected;
        },
        5000))
        << "top";
    EXPECT_EQ(run(0, panel.bottom / 2, 1, 0), expected) << "left";
    std::fill(expected.begin(), expected.end() - 1, dark);
    EXPECT_EQ(run(panel.right / 2, panel.bottom - 1, 0, -1), expected) << "bottom";
    EXPECT_EQ(run(panel.right - 1, panel.bottom / 2, -1, 0), expected) << "right";
}

INSTANTIATE_TEST_SUITE_P(Dpi, HighDpi,
                         ::testing::Values(AtDpi{96, 1, L"MS Sans Serif"}, AtDpi{192, 2, L"Microsoft Sans Serif"}),
                         [](const auto& d) { return "At" + std::to_string(d.param.Dpi); });

// The link is the hand under the pointer; it is a tab stop after the buttons.
TEST_F(Form, LinkIsAHandAndATabStop)
{
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(Window->Label1, GCLP_HCURSOR)),
              LoadCursorW(nullptr, IDC_HAND));
    EXPECT_TRUE(GetWindowLongW(Window->Label1, GWL_STYLE) & WS_TABSTOP);
    ShowWindow(Window->Panel1, SW_SHOWNA);
    EXPECT_EQ(GetNextDlgTabItem(Window->Handle, Window->Button3, FALSE), Window->Label1) << "\"-\" is disabled";
    EXPECT_EQ(GetNextDlgTabItem(Window->Handle, Window->Label1, FALSE), Window->Button3);
}

} // namespace
