// SPDX-License-Identifier: MIT
// The real nivra.exe, started and driven from outside as a user would: clicks and keys
// through Windows' input, the picture read back from the screen, the process watched,
// what a screen reader reads asked of it, and what it asks the desktop to open read
// from the log of a stand-in opener on the path (xdg-open, which Wine's browser calls).
// NIVRA_EXE in the environment names another nivra.exe to drive (one taken out of the
// download).
#include "ProgramFile.h"
#include "Resources.h"
#include "Screen.h"
#include "glow/flex.h"
#include "platform/Random.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr int GlowSize = 252;
constexpr char HomePage[] = "https://velmo.example/nivra";

std::string ExePath()
{
    const char* other = std::getenv("NIVRA_EXE");
    return other && *other ? other : NIVRA_EXE;
}

// What the stand-in opener was asked to open, a line for each time.
std::vector<std::string> Opened()
{
    std::vector<std::string> lines;
    const char* log = std::getenv("NIVRA_BROWSER_LOG");
    std::ifstream in(log ? log : "");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void ForgetOpened()
{
    if (const char* log = std::getenv("NIVRA_BROWSER_LOG"))
        std::ofstream(log, std::ios::trunc).close();
}

// Waits until the opener has been asked `count` times, then a while longer for any
// further request; says how many came.
std::size_t OpenedAfterAWhile(std::size_t count)
{
    WaitFor([&] { return Opened().size() >= count; });
    Sleep(1500);
    return Opened().size();
}

// Keys and the mouse through the system's input.
void Key(WORD key, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(INPUT));
}

void Type(WORD key, bool shift = false)
{
    if (shift)
        Key(VK_SHIFT, true);
    Key(key, true);
    Key(key, false);
    if (shift)
        Key(VK_SHIFT, false);
    Sleep(50);
}

// Holds `key` down for `milliseconds` as a keyboard does, its key-down repeated after
// 250 ms and then every 33 ms; `watch` runs every few milliseconds meanwhile.
void Hold(WORD key, int milliseconds, const std::function<void()>& watch)
{
    const ULONGLONG start = GetTickCount64();
    ULONGLONG next = start;
    for (ULONGLONG now = start; now - start < ULONGLONG(milliseconds); now = GetTickCount64()) {
        if (now >= next) {
            Key(key, true);
            next = now == start ? start + 250 : now + 33;
        }
        watch();
        Sleep(2);
    }
    Key(key, false);
}

void MoveTo(POINT at)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(at.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    input.mi.dy = MulDiv(at.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(INPUT));
    Sleep(20);
}

void Button(bool down)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof(INPUT));
    Sleep(20);
}

POINT CentreOf(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The palette's colours as 0x00RRGGBB.
std::unordered_set<std::uint32_t> PaletteColours()
{
    FLClass glow;
    glow.BuildPalette();
    std::unordered_set<std::uint32_t> colours;
    for (const PaletteEntry& e : glow.Palette)
        colours.insert(std::uint32_t{e.Red} << 16 | std::uint32_t{e.Green} << 8 | e.Blue);
    return colours;
}

class NivraExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        if (StartShown >= 0) {
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = static_cast<WORD>(StartShown);
        }
        ForgetOpened();
        std::string command = ExePath();
        command.insert(command.begin(), '"');
        command.push_back('"');
        ASSERT_TRUE(
            CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &Process));
        WaitForInputIdle(Process.hProcess, 20000);
        ASSERT_TRUE(WaitFor([this] { return (Window = FindForm()) != nullptr; })) << "no window";
        SetForegroundWindow(Window); // where the keys go
        Button3 = FindWindowExW(Window, nullptr, L"BUTTON", L"+");
        Button4 = FindWindowExW(Window, nullptr, L"BUTTON", L"-");
        Button1 = FindWindowExW(Window, nullptr, L"BUTTON", L"@");
        Panel1 = FindWindowExW(Window, nullptr, L"TPanel", nullptr);
        Link = FindWindowExW(Panel1, nullptr, L"TLink", nullptr);
        ASSERT_TRUE(Button3 && Button4 && Button1 && Panel1 && Link);
    }

    void TearDown() override
    {
        if (Process.hProcess) {
            if (WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(Process.hProcess, 1);
                WaitForSingleObject(Process.hProcess, 10000);
            }
            CloseHandle(Process.hThread);
            CloseHandle(Process.hProcess);
        }
    }

    struct Search {
        DWORD Id;
        HWND Found;
    };

    static BOOL CALLBACK Visit(HWND window, LPARAM param)
    {
        auto& search = *reinterpret_cast<Search*>(param);
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        wchar_t name[32];
        if (id == search.Id && IsWindowVisible(window) && GetClassNameW(window, name, 32)
            && std::wstring(name) == L"TForm1") {
            search.Found = window;
            return FALSE;
        }
        return TRUE;
    }

    // The visible main window of the started process.
    HWND FindForm() const
    {
        Search search{Process.dwProcessId, nullptr};
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
        return search.Found;
    }

    // A left click at the centre of `control`, through the system's input: the move
    // goes in with the button, so that the click lands where the pointer was sent.
    static void Click(HWND control)
    {
        MoveTo(CentreOf(control));
        Button(true);
        Button(false);
    }

    Shot GlowArea() const { return Capture(Window, 0, 0, GlowSize, GlowSize); }

    // Every pixel of the glow's square in the palette, and its centre white.
    bool GlowShown() const
    {
        static const auto palette = PaletteColours();
        const Shot shot = GlowArea();
        if (shot.Pixels.empty() || shot.At(GlowSize / 2, GlowSize / 2) != 0xFFFFFF)
            return false;
        return std::all_of(shot.Pixels.begin(), shot.Pixels.end(), [](std::uint32_t p) { return palette.contains(p); });
    }

    // The rectangle of `child` in the client area.
    RECT InClient(HWND child) const
    {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(HWND_DESKTOP, Window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // The control of the process that has the keyboard focus.
    HWND Focus() const
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        GetGUIThreadInfo(GetWindowThreadProcessId(Window, nullptr), &info);
        return info.hwndFocus;
    }

    bool IsDefaultButton(HWND button) const
    {
        return (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    }

    // "+", then "-": the panel with the link is shown and the focus is on "+".
    void StartAndStop()
    {
        Click(Button3);
        ASSERT_TRUE(WaitFor([this] { return GlowShown(); }));
        Click(Button4);
        ASSERT_TRUE(WaitFor([this] { return IsWindowVisible(Panel1) && Focus() == Button3; }));
    }

    // The panel as "-" leaves it: the bare window all around it, and in it the emblem,
    // pixel for pixel as nivra.exe holds it; if not, says where not in `why`.
    bool PanelDrawn(std::string& why) const
    {
        const std::uint32_t face = SystemColour(COLOR_BTNFACE);
        const RECT panel = InClient(Panel1);
        HWND image = FindWindowExW(Panel1, nullptr, L"STATIC", nullptr);
        const RECT emblem = InClient(image);
        HMODULE exe =
            LoadLibraryExA(ExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        auto* picture = static_cast<HBITMAP>(
            LoadImageW(exe, MAKEINTRESOURCEW(IDB_EMBLEM), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        DIBSECTION dib{};
        GetObjectW(picture, sizeof(dib), &dib);
        const bool drawn = [&] {
            if (!picture || dib.dsBm.bmBitsPixel != 24 || emblem.right - emblem.left != dib.dsBm.bmWidth
                || emblem.bottom - emblem.top != dib.dsBm.bmHeight) {
                why = "the emblem is not nivra.exe's 24-bit bitmap at its size";
                return false;
            }
            if (!IsWindowVisible(Panel1)) {
                why = "the panel is hidden";
                return false;
            }
            const Shot shot = Capture(Window, 0, 0, 276, 252);
            for (int y = 0; y < shot.Height; ++y)
                for (int x = 0; x < 257; ++x) {
                    const POINT p{x, y};
                    if (!PtInRect(&panel, p) && shot.At(x, y) != face) {
                        why = "glow left at " + std::to_string(x) + ", " + std::to_string(y);
                        return false;
                    }
                    if (PtInRect(&emblem, p)) {
                        const int ex = x - emblem.left, ey = dib.dsBm.bmHeight - 1 - (y - emblem.top);
                        const auto* b =
                            static_cast<const std::uint8_t*>(dib.dsBm.bmBits) + ey * dib.dsBm.bmWidthBytes + ex * 3;
                        if (shot.At(x, y) != (std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0])) {
                            why = "emblem differs at " + std::to_string(x) + ", " + std::to_string(y);
                            return false;
                        }
                    }
                }
            return true;
        }();
        if (picture)
            DeleteObject(picture);
        if (exe)
            FreeLibrary(exe);
        return drawn;
    }

    // The processor time the process's main thread, which runs the window and the
    // animation, has taken so far, in milliseconds. (Wine 8's GetProcessTimes of
    // another process falls far short of what it took: 30 ms for a second of glow.)
    double CpuMilliseconds() const
    {
        FILETIME created, ended, kernel, user;
        if (!GetThreadTimes(Process.hThread, &created, &ended, &kernel, &user))
            return -1;
        const auto ticks = [](const FILETIME& t) {
            return double(ULONGLONG{t.dwHighDateTime} << 32 | t.dwLowDateTime);
        };
        return (ticks(kernel) + ticks(user)) / 10000;
    }

    // How the process is shown at its start, as STARTUPINFO's wShowWindow; -1 leaves it
    // to the program.
    int StartShown = -1;
    PROCESS_INFORMATION Process{};
    HWND Window = nullptr, Button3 = nullptr, Button4 = nullptr, Button1 = nullptr, Panel1 = nullptr;
    HWND Link = nullptr;
};

TEST_F(NivraExe, OpensAsDesigned)
{
    wchar_t caption[32];
    GetWindowTextW(Window, caption, 32);
    EXPECT_EQ(std::wstring(caption), L"nivra");
    RECT client, outer;
    GetClientRect(Window, &client);
    GetWindowRect(Window, &outer);
    EXPECT_EQ(client.right, 276);
    EXPECT_EQ(client.bottom, 252);
    EXPECT_EQ(outer.left, 162);
    EXPECT_EQ(outer.top, 101);
    const LONG style = GetWindowLongW(Window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0) << "resizable or boxes";

    struct Expected {
        HWND Control;
        RECT Where;
        bool Enabled, Visible;
    };
    for (const auto& [control, where, enabled, visible] : {
             Expected{Button3, {257, 8, 274, 25}, true, true},
             Expected{Button4, {257, 32, 274, 49}, false, true},
             Expected{Button1, {257, 56, 276, 73}, true, false},
             Expected{Panel1, {24, 48, 241, 201}, true, false},
         }) {
        const RECT r = InClient(control);
        EXPECT_TRUE(EqualRect(&r, &where)) << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom;
        EXPECT_EQ(IsWindowEnabled(control) != 0, enabled);
        EXPECT_EQ(IsWindowVisible(control) != 0, visible);
    }
    // Nothing but the bare window left of the buttons until "+".
    const std::uint32_t face = SystemColour(COLOR_BTNFACE);
    ASSERT_TRUE(WaitFor([&] {
        const Shot shot = Capture(Window, 0, 0, 257, 252);
        return !shot.Pixels.empty()
               && std::all_of(shot.Pixels.begin(), shot.Pixels.end(), [&](auto p) { return p == face; });
    }));
}

TEST_F(NivraExe, StartStopAndStartAgain)
{
    Click(Button3);
    ASSERT_TRUE(WaitFor([this] { return GlowShown(); })) << "no glow on the screen after \"+\"";
    EXPECT_FALSE(IsWindowEnabled(Button3));
    EXPECT_TRUE(IsWindowEnabled(Button4));

    Click(Button4);
    ASSERT_TRUE(WaitFor([this] { return IsWindowVisible(Panel1) != 0; })) << "no panel after \"-\"";
    EXPECT_TRUE(IsWindowEnabled(Button3));
    EXPECT_FALSE(IsWindowEnabled(Button4));
    // The picture is wiped all around the panel, and the panel shows the emblem.
    std::string why;
    EXPECT_TRUE(WaitFor([&] { return PanelDrawn(why); })) << why;

    Click(Button3);
    ASSERT_TRUE(WaitFor([this] { return !IsWindowVisible(Panel1) && GlowShown(); }))
        << "no glow on the screen after \"+\" again";
    EXPECT_FALSE(IsWindowEnabled(Button3));
    EXPECT_TRUE(IsWindowEnabled(Button4));
}

// The first animation after the start is the core's from seed 0: a picture taken off
// the screen is one of its frames, pixel for pixel. The screen is read while the glow
// runs, and Wine brings a window's drawing to the X server on its own time, so a read
// may now and then meet a frame half brought over: three are taken, a moment apart,
// and one of them must be a frame.
TEST_F(NivraExe, FirstAnimationIsTheCoresFromSeedZero)
{
    Click(Button3);
    ASSERT_TRUE(WaitFor([this] { return GlowShown(); }));
    std::vector<Shot> shots;
    for (int i = 0; i < 3; ++i, Sleep(30))
        shots.push_back(GlowArea());
    platform::RandSeed = 0;
    FLClass glow;
    glow.Init(GlowSize, GlowSize);
    const auto same = [&](const Shot& shot) {
        for (int y = 0; y < GlowSize; ++y) {
            const std::uint8_t* p = glow.ColorBuf.Row(y);
            for (int x = 0; x < GlowSize; ++x, p += 4)
                if (shot.At(x, y) != (std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]))
                    return false;
        }
        return true;
    };
    int frame = 0;
    constexpr int Frames = 50000; // far more than the window shows before the pictures are taken
    std::size_t which = shots.size();
    while (which == shots.size() && frame < Frames) {
        glow.Grow();
        ++frame;
        which = std::size_t(std::find_if(shots.begin(), shots.end(), same) - shots.begin());
    }
    glow.Done();
    EXPECT_LT(frame, Frames) << "no picture on the screen is one of the first " << Frames << " frames";
    std::printf("picture %zu on the screen was frame %d\n", which + 1, frame);
}

TEST_F(NivraExe, ClosingDuringTheAnimationEndsTheProcess)
{
    Click(Button3);
    ASSERT_TRUE(WaitFor([this] { return GlowShown(); }));
    PostMessageW(Window, WM_SYSCOMMAND, SC_CLOSE, 0); // the close box
    const ULONGLONG start = GetTickCount64();
    const DWORD ended = WaitForSingleObject(Process.hProcess, 10000);
    ASSERT_EQ(ended, WAIT_OBJECT_0) << "still running after 10 s";
    EXPECT_LT(GetTickCount64() - start, 1000u) << "took longer than a second to end";
    DWORD code = 1;
    GetExitCodeProcess(Process.hProcess, &code);
    EXPECT_EQ(code, 0u);
}

// Minimised, the window shows nothing, and the animation waits without computing;
// restored, it goes on frame after frame with the buttons as they were.
TEST_F(NivraExe, MinimisedTheGlowWaitsAndGoesOnWhenRestored)
{
    Click(Button3);
    ASSERT_TRUE(WaitFor([this] { return GlowShown(); }));
    ShowWindow(Window, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([this] { return IsIconic(Window) != 0; })) << "not minimised";
    Sleep(200); // the messages of minimising handled
    const double before = CpuMilliseconds();
    Sleep(2000);
    const double spent = CpuMilliseconds() - before;
    ASSERT_GE(before, 0) << "no processor times of the process";
    std::printf("minimised for 2 s, the process took %.0f ms of processor time (%.0f ms before)\n", spent, before);
    EXPECT_LT(spent, 2000 * 0.05) << spent << " ms of processor time in 2 s minimised";
    EXPECT_FALSE(IsWindowEnabled(Button3));
    EXPECT_TRUE(IsWindowEnabled(Button4));

    ShowWindow(Window, SW_RESTORE);
    ASSERT_TRUE(WaitFor([this] { return !IsIconic(Window); })) << "not restored";
    // Frame after frame: the glow's square changes, a glow each time.
    int frames = 0;
    Shot last = GlowArea();
    EXPECT_TRUE(WaitFor(
        [&] {
            Shot now = GlowArea();
            if (now.Pixels != last.Pixels && GlowShown()) {
                ++frames;
                last = std::move(now);
            }
            return frames >= 5;
        },
        10000))
        << frames << " frames after restoring";
    EXPECT_FALSE(IsWindowEnabled(Button3));
    EXPECT_TRUE(IsWindowEnabled(Button4));
    EXPECT_FALSE(IsWindowVisible(Panel1));
}

// A burst of 1,000 presses, "+" and "-" by turns, all given at once: through the keys
// (the system's input), or as clicks posted to the buttons as a screen reader's
// default action posts them. The last, "-", leaves the window stopped, and the keys
// work as before.
class Burst : public NivraExe, public ::testing::WithParamInterface<bool> {};

TEST_P(Burst, OfAThousandPlusAndMinusEndsStopped)
{
    const bool keys = GetParam();
    constexpr int Presses = 1000;
    if (keys) {
        // Then Tab, handled after every key before it: once the focus has moved from
        // "+" to the link, the burst has been taken in.
        std::vector<INPUT> input(2 * Presses + 2);
        for (int i = 0; i <= Presses; ++i)
            for (int up = 0; up < 2; ++up) {
                INPUT& in = input[2 * std::size_t(i) + std::size_t(up)];
                in.type = INPUT_KEYBOARD;
                in.ki.wVk = i == Presses ? VK_TAB : i % 2 ? VK_SUBTRACT : VK_ADD;
                in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            }
        ASSERT_EQ(SendInput(UINT(input.size()), input.data(), sizeof(INPUT)), input.size());
        EXPECT_TRUE(WaitFor([this] { return Focus() == Link; }, 60000)) << "the burst's Tab did not reach the link";
    } else {
        for (int i = 0; i < Presses; ++i)
            ASSERT_TRUE(PostMessageW(i % 2 ? Button4 : Button3, BM_CLICK, 0, 0));
    }
    const auto stopped = [this] {
        return IsWindowVisible(Panel1) && IsWindowEnabled(Button3) && !IsWindowEnabled(Button4);
    };
    // Stopped, and still so a second later: the input may pass through a stopped state
    // between two presses while the rest of it still waits to be handled.
    ULONGLONG since = 0;
    const bool settled = WaitFor(
        [&] {
            if (WaitForSingleObject(Process.hProcess, 0) != WAIT_TIMEOUT)
                return true;
            if (!stopped())
                since = 0;
            else if (!since)
                since = GetTickCount64();
            return since && GetTickCount64() - since >= 1000;
        },
        60000);
    ASSERT_EQ(WaitForSingleObject(Process.hProcess, 0), DWORD{WAIT_TIMEOUT}) << "the process ended";
    EXPECT_TRUE(settled) << "not stopped for a second: \"+\" " << IsWindowEnabled(Button3) << ", \"-\" "
                         << IsWindowEnabled(Button4) << ", panel " << IsWindowVisible(Panel1);
    std::string why;
    EXPECT_TRUE(WaitFor([&] { return PanelDrawn(why); })) << why;

    SetForegroundWindow(Window);
    Type(VK_ADD);
    EXPECT_TRUE(WaitFor([this] { return GlowShown() && !IsWindowEnabled(Button3); })) << "\"+\" after the burst";
    Type(VK_SUBTRACT);
    EXPECT_TRUE(WaitFor(stopped)) << "\"-\" after the burst";
    EXPECT_TRUE(WaitFor([&] { return PanelDrawn(why); })) << why;
}

INSTANTIATE_TEST_SUITE_P(KeysAndClicks, Burst, ::testing::Values(true, false),
                         [](const auto& keys) { return keys.param ? "Keys" : "Clicks"; });

// Asked to start maximised (start /max, a shortcut set so), the window, which has no
// maximise box, opens as designed.
class StartedMaximised : public NivraExe {
protected:
    void SetUp() override
    {
        StartShown = SW_SHOWMAXIMIZED;
        NivraExe::SetUp();
    }
};

TEST_F(StartedMaximised, OpensAtItsOwnSizeAndPlace)
{
    Sleep(300); // any show still to come
    EXPECT_FALSE(IsZoomed(Window));
    RECT client, outer;
    GetClientRect(Window, &client);
    GetWindowRect(Window, &outer);
    EXPECT_EQ(client.right, 276);
    EXPECT_EQ(client.bottom, 252);
    EXPECT_EQ(outer.left, 162);
    EXPECT_EQ(outer.top, 101);
    Click(Button3);
    EXPECT_TRUE(WaitFor([this] { return GlowShown(); }));
}

// With the dialog font substituted by a wider face, the link is as wide as its text in
// that face, and all of it lies inside the panel's bevel.
class WideFont : public NivraExe {
protected:
    static constexpr wchar_t Substitutes[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
    static constexpr wchar_t Face[] = L"DejaVu Sans Mono";

    void SetUp() override
    {
        const DWORD size = DWORD(sizeof Face);
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, Substitutes, L"MS Sans Serif", REG_SZ, Face, size),
                  ERROR_SUCCESS);
        NivraExe::SetUp();
    }
    void TearDown() override
    {
        NivraExe::TearDown();
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, Substitutes, L"MS Sans Serif");
    }
};

TEST_F(WideFont, TheLinkHoldsItsWholeTextInsideThePanel)
{
    // The address in the wider face, as nivra.exe draws it.
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, Face);
    HDC screen = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(screen, font);
    SIZE text{};
    GetTextExtentPoint32A(screen, HomePage, int(sizeof HomePage - 1), &text);
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    ASSERT_GT(text.cx, 217 - 40) << "the face is not wide enough to show anything";

    StartAndStop();
    RECT link, panel;
    GetWindowRect(Link, &link);
    MapWindowPoints(HWND_DESKTOP, Panel1, reinterpret_cast<POINT*>(&link), 2);
    GetClientRect(Panel1, &panel);
    EXPECT_EQ(link.right - link.left, text.cx) << "the link is not as wide as its text";
    InflateRect(&panel, -2, -2); // the bevel, and a pixel more
    RECT inside;
    IntersectRect(&inside, &link, &panel);
    EXPECT_TRUE(EqualRect(&inside, &link))
        << "the link spans " << link.left << " to " << link.right << " in a panel of " << panel.right + 2;
}

// Tab, Shift+Tab, Enter and Space as a user finds them once "-" has stopped the glow:
// the link is the next tab stop after the buttons, framed while it has the focus, and
// opens the page once for each key; the default button is the one with the focus.
TEST_F(NivraExe, TabReachesTheLinkAndEnterOrSpaceOpensItOnce)
{
    StartAndStop();
    EXPECT_TRUE(IsDefaultButton(Button3));
    EXPECT_FALSE(IsDefaultButton(Button4)) << "the disabled \"-\" still the default button";
    const RECT link = InClient(Link);
    // The link as shown without the focus: its text on the button face, nothing else.
    Shot unfocused;
    ASSERT_TRUE(WaitFor([&] {
        const Shot shot = Capture(Window, link.left, link.top, link.right - link.left, link.bottom - link.top);
        unfocused = shot;
        const std::uint32_t face = SystemColour(COLOR_BTNFACE), text = SystemColour(COLOR_WINDOWTEXT);
        return std::all_of(shot.Pixels.begin(), shot.Pixels.end(), [&](auto p) { return p == face || p == text; })
               && std::count(shot.Pixels.begin(), shot.Pixels.end(), text) > 100
               && std::count(shot.Pixels.begin(), shot.Pixels.end(), face) > int(shot.Pixels.size() / 2);
    }));

    Type(VK_TAB);
    ASSERT_TRUE(WaitFor([this] { return Focus() == Link; })) << "Tab from the buttons did not reach the link";
    EXPECT_TRUE(WaitFor([this] { return !IsDefaultButton(Button3); }, 3000))
        << "the default button did not follow the focus";
    // The focus rectangle: the link's edge changes, its inside does not.
    ASSERT_TRUE(WaitFor([&] {
        const Shot focused = Capture(Window, link.left, link.top, unfocused.Width, unfocused.Height);
        int edge = 0, inside = 0;
        for (int y = 0; y < focused.Height; ++y)
            for (int x = 0; x < focused.Width; ++x) {
                const bool onEdge = x == 0 || y == 0 || x == focused.Width - 1 || y == focused.Height - 1;
                (onEdge ? edge : inside) += focused.At(x, y) != unfocused.At(x, y);
            }
        return edge > 2 * (focused.Width + focused.Height) / 3 && inside == 0;
    })) << "no focus rectangle around the link";

    for (const WORD key : {WORD{VK_RETURN}, WORD{VK_SPACE}}) {
        ForgetOpened();
        Type(key);
        const std::size_t opened = OpenedAfterAWhile(1);
        EXPECT_EQ(opened, 1u) << "key " << key;
        if (opened) {
            EXPECT_EQ(Opened().front(), HomePage);
        }
    }

    Type(VK_TAB, true);
    EXPECT_TRUE(WaitFor([this] { return Focus() == Button3; })) << "Shift+Tab did not go back to \"+\"";
    EXPECT_TRUE(WaitFor([this] { return IsDefaultButton(Button3); }, 3000));
    Type(VK_TAB);
    ASSERT_TRUE(WaitFor([this] { return Focus() == Link; }));
    Type(VK_TAB);
    EXPECT_TRUE(WaitFor([this] { return Focus() == Button3; })) << "Tab did not go round to \"+\"";
}

// Enter or Space held down for a second on "+", then on "-": the key repeats, and each
// time the buttons change places exactly once. On the link the same holds for opening it.
class HeldKey : public NivraExe, public ::testing::WithParamInterface<WORD> {};

TEST_P(HeldKey, IsOnePress)
{
    const WORD key = GetParam();
    ASSERT_TRUE(WaitFor([this] { return Focus() == Button3; }));
    for (const bool running : {true, false}) {
        int changes = 0;
        bool enabled = IsWindowEnabled(Button3) != 0;
        Hold(key, 1000, [&] {
            const bool now = IsWindowEnabled(Button3) != 0;
            changes += now != enabled;
            enabled = now;
        });
        Sleep(300);
        changes += (IsWindowEnabled(Button3) != 0) != enabled;
        EXPECT_EQ(changes, 1) << (running ? "starting" : "stopping");
        EXPECT_EQ(IsWindowEnabled(Button3) == 0, running);
        EXPECT_EQ(IsWindowVisible(Panel1) == 0, running);
        EXPECT_EQ(Focus(), running ? Button4 : Button3);
    }
    Type(VK_TAB);
    ASSERT_TRUE(WaitFor([this] { return Focus() == Link; }));
    ForgetOpened();
    Hold(key, 1000, [] {});
    EXPECT_EQ(OpenedAfterAWhile(1), 1u) << "held on the link";
}

INSTANTIATE_TEST_SUITE_P(EnterAndSpace, HeldKey, ::testing::Values(WORD{VK_RETURN}, WORD{VK_SPACE}),
                         [](const auto& key) { return key.param == VK_SPACE ? "Space" : "Enter"; });

// The keys "+" and "-", on the main row and on the numeric keypad, press the buttons
// of those names.
TEST_F(NivraExe, PlusAndMinusKeysPressTheirButtons)
{
    struct Keys {
        const char* Where;
        WORD Plus, Minus;
        bool Shifted; // "+" is Shift and "=" on the main row here
    };
    for (const auto& [where, plus, minus, shifted] :
         {Keys{"main row", VK_OEM_PLUS, VK_OEM_MINUS, true}, Keys{"keypad", VK_ADD, VK_SUBTRACT, false}}) {
        const bool panel = IsWindowVisible(Panel1) != 0;
        Type(minus);
        Sleep(300);
        EXPECT_EQ(IsWindowVisible(Panel1) != 0, panel) << where << ": \"-\" pressed while disabled";
        EXPECT_TRUE(IsWindowEnabled(Button3)) << where;
        Type(plus, shifted);
        EXPECT_TRUE(WaitFor([this] { return GlowShown() && !IsWindowEnabled(Button3); })) << where << ": \"+\"";
        Type(minus);
        EXPECT_TRUE(WaitFor([this] { return IsWindowVisible(Panel1) && IsWindowEnabled(Button3); }))
            << where << ": \"-\"";
    }
}

// The link opens on a click released inside it; pressed there and released elsewhere
// it does not.
TEST_F(NivraExe, LinkOpensOnReleaseInsideIt)
{
    StartAndStop();
    MoveTo(CentreOf(Link));

    Button(true);
    Sleep(200);
    EXPECT_TRUE(Opened().empty()) << "opened on the press";
    MoveTo(CentreOf(FindWindowExW(Panel1, nullptr, L"STATIC", nullptr))); // away, onto the emblem
    Button(false);
    Sleep(200);
    // A click in the link now opens it: had the release away opened it too, that
    // would have come first.
    MoveTo(CentreOf(Link));
    Button(true);
    Button(false);
    EXPECT_EQ(OpenedAfterAWhile(1), 1u);
}

// A visible tooltip of a process, and the text it shows.
struct Tip {
    DWORD Process;
    std::wstring Text;
};

BOOL CALLBACK FindTip(HWND window, LPARAM param)
{
    auto& tip = *reinterpret_cast<Tip*>(param);
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    wchar_t name[64], text[64];
    // A tooltip's text is its tool's, which only the message asks of it.
    if (id == tip.Process && IsWindowVisible(window) && GetClassNameW(window, name, 64)
        && std::wstring(name) == TOOLTIPS_CLASSW
        && SendMessageW(window, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text)) > 0) {
        tip.Text = text;
        return FALSE;
    }
    return TRUE;
}

// The pointer resting on "+" shows its tooltip, and on "-", disabled, its own.
TEST_F(NivraExe, HoveringAButtonShowsItsTooltip)
{
    for (const auto& [button, hint] : {std::pair{Button3, L"Start the glow"}, std::pair{Button4, L"Stop the glow"}}) {
        const wchar_t* const text = hint; // clang before 16 refuses a lambda naming a structured binding
        MoveTo({0, 0});                   // away, so that the last tip goes
        const POINT centre = CentreOf(button);
        MoveTo({centre.x - 3, centre.y});
        MoveTo(centre);
        Tip tip{Process.dwProcessId, {}};
        const bool shown = WaitFor(
            [&] {
                tip.Text.clear();
                EnumWindows(FindTip, reinterpret_cast<LPARAM>(&tip));
                return tip.Text == text;
            },
            5000);
        EXPECT_TRUE(shown) << "no tooltip " << text << " but " << tip.Text;
    }
}

// What a screen reader reads: the objects under the window's client area, walked as
// clients walk them, each with what it says of itself.
struct Read {
    IAccessible* Object = nullptr; // held until the test ends
    int Depth = 0;
    long Role = 0;
    std::wstring Name, Description, Value, Action, Shortcut;
    RECT Where{}; // on the screen
    HWND Window = nullptr;
};

std::wstring Take(BSTR text)
{
    std::wstring s = text ? text : L"";
    SysFreeString(text);
    return s;
}

void Walk(IAccessible* object, int depth, std::vector<Read>& reads)
{
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    Read read;
    read.Object = object;
    object->AddRef();
    read.Depth = depth;
    BSTR text = nullptr;
    object->get_accName(self, &text), read.Name = Take(std::exchange(text, nullptr));
    object->get_accDescription(self, &text), read.Description = Take(std::exchange(text, nullptr));
    object->get_accValue(self, &text), read.Value = Take(std::exchange(text, nullptr));
    object->get_accDefaultAction(self, &text), read.Action = Take(std::exchange(text, nullptr));
    object->get_accKeyboardShortcut(self, &text), read.Shortcut = Take(std::exchange(text, nullptr));
    VARIANT role;
    VariantInit(&role);
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4)
        read.Role = role.lVal;
    long left = 0, top = 0, width = 0, height = 0;
    if (SUCCEEDED(object->accLocation(&left, &top, &width, &height, self)))
        read.Where = {left, top, left + width, top + height};
    WindowFromAccessibleObject(object, &read.Window);
    reads.push_back(read);

    long count = 0;
    object->get_accChildCount(&count);
    if (count <= 0)
        return;
    std::vector<VARIANT> children(static_cast<std::size_t>(count));
    long got = 0;
    if (FAILED(AccessibleChildren(object, 0, count, children.data(), &got)))
        return;
    for (long i = 0; i < got; ++i) {
        VARIANT& child = children[static_cast<std::size_t>(i)];
        IAccessible* inner = nullptr;
        if (child.vt == VT_DISPATCH && child.pdispVal
            && SUCCEEDED(child.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&inner)))) {
            Walk(inner, depth + 1, reads);
            inner->Release();
        } else if (child.vt == VT_I4) { // an element the object answers for itself
            Read element;
            element.Depth = depth + 1;
            object->get_accName(child, &text), element.Name = Take(std::exchange(text, nullptr));
            reads.push_back(element);
        }
        VariantClear(&child);
    }
}

TEST_F(NivraExe, ScreenReadersReadNamesRolesAndActions)
{
    StartAndStop();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IAccessible* client = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(Window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&client)),
              S_OK);
    std::vector<Read> reads;
    Walk(client, 0, reads);
    client->Release();

    const auto find = [&](const std::function<bool(const Read&)>& which) -> const Read* {
        const auto found = std::find_if(reads.begin(), reads.end(), which);
        return found == reads.end() ? nullptr : &*found;
    };
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].Role, ROLE_SYSTEM_CLIENT);
    EXPECT_EQ(reads[0].Name, L"nivra");
    // Each object lies where its window's client area is on the screen: the form's
    // inside the caption and the frame, around the controls.
    for (const Read& r : reads) {
        if (!r.Window)
            continue;
        RECT area;
        GetClientRect(r.Window, &area);
        MapWindowPoints(r.Window, HWND_DESKTOP, reinterpret_cast<POINT*>(&area), 2);
        EXPECT_TRUE(EqualRect(&r.Where, &area))
            << r.Name << " at " << r.Where.left << ", " << r.Where.top << ", " << r.Where.right << ", "
            << r.Where.bottom << ", not " << area.left << ", " << area.top << ", " << area.right << ", " << area.bottom;
    }
    struct Expected {
        HWND Window;
        long Role;
        std::wstring Name, Description, Value, Action, Shortcut;
    };
    for (const Expected& e : {
             Expected{Button3, ROLE_SYSTEM_PUSHBUTTON, L"Start the glow", L"", L"", L"Press", L"+"},
             Expected{Button4, ROLE_SYSTEM_PUSHBUTTON, L"Stop the glow", L"", L"", L"Press", L"-"},
             Expected{FindWindowExW(Panel1, nullptr, L"STATIC", nullptr), ROLE_SYSTEM_GRAPHIC, L"Velmo",
                      L"The maker's emblem: a burst of light beside the name Velmo", L"", L"", L""},
             Expected{Link, ROLE_SYSTEM_LINK, L"https://velmo.example/nivra", L"Opens the maker's web page",
                      L"https://velmo.example/nivra", L"Jump", L""},
         }) {
        const Read* r = find([&](const Read& read) { return read.Window == e.Window; });
        ASSERT_TRUE(r) << "not in the tree: " << e.Name;
        EXPECT_EQ(r->Role, e.Role);
        EXPECT_TRUE(r->Name == e.Name && r->Description == e.Description && r->Value == e.Value && r->Action == e.Action
                    && r->Shortcut == e.Shortcut)
            << r->Name;
    }
    wchar_t caption[8];
    GetWindowTextW(Button3, caption, 8);
    EXPECT_EQ(std::wstring(caption), L"+") << "the caption is still the sign";
    EXPECT_FALSE(find([&](const Read& r) { return r.Window == Button1 || r.Name == L"@"; }))
        << "the hidden trace button is offered";

    // The link's default action opens it.
    const Read* link = find([&](const Read& r) { return r.Window == Link; });
    ASSERT_TRUE(link && link->Object);
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    EXPECT_EQ(link->Object->accDoDefaultAction(self), S_OK);
    EXPECT_EQ(OpenedAfterAWhile(1), 1u);

    for (const Read& r : reads)
        if (r.Object)
            r.Object->Release();
    CoUninitialize();
}

// The version record and the manifest carry the version the build was made as.
TEST(NivraExeFile, VersionRecordAndManifest)
{
    const VersionRecord record = ReadVersionRecord(ExePath());
    ASSERT_TRUE(record.Found);
    EXPECT_EQ(record.Fixed.dwFileVersionMS, BuildVersionMS());
    EXPECT_EQ(record.Fixed.dwFileVersionLS, BuildVersionLS());
    EXPECT_EQ(record.Fixed.dwProductVersionMS, BuildVersionMS());
    EXPECT_EQ(record.Fixed.dwProductVersionLS, BuildVersionLS());
    EXPECT_EQ(record.Fixed.dwFileType, DWORD{VFT_APP});
    const std::map<std::string, std::string> expected{
        {"FileVersion", NIVRA_VERSION},     {"ProductVersion", NIVRA_VERSION},
        {"CompanyName", "Velmo"},           {"ProductName", "Velmo Nivra"},
        {"FileDescription", "Velmo Nivra"}, {"InternalName", "nivra"},
        {"OriginalFilename", "nivra.exe"},  {"Comments", "There is nothing for comment here, just try it.."},
    };
    EXPECT_EQ(record.Strings, expected);
    const std::string manifest = ManifestOf(ExePath());
    EXPECT_NE(manifest.find("name=\"Velmo.Nivra\" version=\"" + BuildVersion() + "\""), std::string::npos) << manifest;
}

TEST(NivraExeFile, OneIconOf32By32In16Colours)
{
    HMODULE exe = LoadLibraryExA(ExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(exe);
    // The icon group's directory: a 6-byte header, then 14 bytes an image.
    HRSRC group = FindResourceW(exe, L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_TRUE(group);
    const auto* dir = static_cast<const std::uint8_t*>(LockResource(LoadResource(exe, group)));
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir[4] | dir[5] << 8, 1) << "images in the icon";
    const std::uint8_t* entry = dir + 6;
    EXPECT_EQ(entry[0], 32);                // width
    EXPECT_EQ(entry[1], 32);                // height
    EXPECT_EQ(entry[2], 16);                // colours
    EXPECT_EQ(entry[6] | entry[7] << 8, 4); // bits a pixel
    FreeLibrary(exe);
}

} // namespace
