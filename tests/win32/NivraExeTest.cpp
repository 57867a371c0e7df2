// SPDX-License-Identifier: MIT
// The real nivra.exe, started and driven from outside as a user would: clicks through
// Windows' input, the picture read back from the screen, the process watched.
#include "Resources.h"
#include "Screen.h"
#include "glow/flex.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Runs the program as a separate process and judges it by what reaches the screen. The fixture
// starts a new process for a test, finds its window and controls, and ends the process afterwards
// if it is still running. Clicks return before the program has acted on them, so the tests wait on
// a condition, such as the glow being shown, before they read any state. The core linked into the
// test supplies what is expected: its palette for a quick check, its frames for an exact one. The
// version and icon tests start no process and read the resources straight from the file.
constexpr int GlowSize = 252;

// The palette's colours as 0x00RRGGBB.
std::unordered_set<std::uint32_t> PaletteColours()
{
    FLClass glow;
    glow.BuildPalette();
    std::unordered_set<std::uint32_t> colours;
    // Red 0x12, green 0x34 and blue 0x56 become 0x123456, the form in which captured pixels are
    // compared. Duplicate entries collapse, which does no harm as only membership is asked.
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
        // With no application name given, Windows takes the program from the first token of the
        // command line; the quotes keep a path with spaces in one piece. The string also supplies
        // the writable buffer that the parameter's type demands.
        std::string command = "\"" NIVRA_EXE "\"";
        ASSERT_TRUE(
            CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &Process));
        // The result is not checked: this only gives the program time to settle, and the search
        // for its window decides whether it started.
        WaitForInputIdle(Process.hProcess, 20000);
        ASSERT_TRUE(WaitFor([this] { return (Window = FindForm()) != nullptr; })) << "no window";
        Button3 = FindWindowExW(Window, nullptr, L"BUTTON", L"+");
        Button4 = FindWindowExW(Window, nullptr, L"BUTTON", L"-");
        Button1 = FindWindowExW(Window, nullptr, L"BUTTON", L"@");
        Panel1 = FindWindowExW(Window, nullptr, L"TPanel", nullptr);
        ASSERT_TRUE(Button3 && Button4 && Button1 && Panel1);
    }

    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp; Process starts zeroed, so a null
        // handle means there is nothing to end or close.
        if (Process.hProcess) {
            // A timeout of 0 asks without waiting whether the process still runs; after the
            // closing test it has already ended by itself.
            if (WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(Process.hProcess, 1);
                // TerminateProcess only requests the end, so wait for it; otherwise the old window
                // could still be on the screen when the next test starts.
                WaitForSingleObject(Process.hProcess, 10000);
            }
            CloseHandle(Process.hThread);
            CloseHandle(Process.hProcess);
        }
    }

    // Carries the process id into the window enumeration and the window found back out, through
    // the callback's one LPARAM.
    struct Search {
        DWORD Id;
        HWND Found;
    };

    // Returning FALSE ends the enumeration at the first match. The process id is compared as well
    // as the class, so a window of another running copy is not taken.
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
        // Found stays null when nothing matches, which tells SetUp's wait that the window is not
        // there yet.
        Search search{Process.dwProcessId, nullptr};
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
        return search.Found;
    }

    // A left click at the centre of `control`, through the system's input.
    static void Click(HWND control)
    {
        // Window rectangles are in screen coordinates, as SetCursorPos expects. A button reaching
        // from 420 to 437 is clicked at x = 428.
        RECT r;
        GetWindowRect(control, &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        INPUT input[2]{};
        input[0].type = input[1].type = INPUT_MOUSE;
        input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        // Neither event carries a movement, so both act where the cursor now stands; the control
        // must be uncovered at that point to receive them.
        SendInput(2, input, sizeof(INPUT));
    }

    Shot GlowArea() const { return Capture(Window, 0, 0, GlowSize, GlowSize); }

    // Every pixel of the glow's square in the palette, and its centre white.
    bool GlowShown() const
    {
        // Built on the first call and shared by the later ones, as the palette is needed again at
        // every poll.
        static const auto palette = PaletteColours();
        const Shot shot = GlowArea();
        // The empty capture is ruled out first: it has no centre to read, and all_of would accept
        // an empty range. The white centre, at 126, 126, keeps a wholly dark picture from passing
        // as a running glow.
        if (shot.Pixels.empty() || shot.At(GlowSize / 2, GlowSize / 2) != 0xFFFFFF)
            return false;
        return std::all_of(shot.Pixels.begin(), shot.Pixels.end(),
                           [](std::uint32_t p) { return palette.count(p) != 0; });
    }

    // The rectangle of `child` in the client area.
    RECT InClient(HWND child) const
    {
        RECT r;
        GetWindowRect(child, &r);
        // The count of 2 converts the rectangle as two points, its top left and bottom right
        // corners, from screen to client coordinates.
        MapWindowPoints(HWND_DESKTOP, Window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    PROCESS_INFORMATION Process{};
    HWND Window = nullptr, Button3 = nullptr, Button4 = nullptr, Button1 = nullptr, Panel1 = nullptr;
};

TEST_F(NivraExe, OpensAsDesigned)
{
    wchar_t caption[32];
    GetWindowTextW(Window, caption, 32);
    EXPECT_EQ(std::wstring(caption), L"nivra");
    RECT client, outer;
    // A client rectangle starts at 0, 0, so its right and bottom are the size; the outer rectangle
    // is on the screen and gives the position.
    GetClientRect(Window, &client);
    GetWindowRect(Window, &outer);
    EXPECT_EQ(client.right, 276);
    EXPECT_EQ(client.bottom, 252);
    EXPECT_EQ(outer.left, 162);
    EXPECT_EQ(outer.top, 101);
    const LONG style = GetWindowLongW(Window, GWL_STYLE);
    // WS_CAPTION is made of two bits, so the masked value is compared with the whole mask; a
    // nonzero test would accept a border alone.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0) << "resizable or boxes";

    struct Expected {
        HWND Control;
        RECT Where;
        bool Enabled, Visible;
    };
    // Right and bottom are exclusive: 257 to 274 makes "+" 17 pixels wide. "@" is enabled yet
    // hidden, and the panel stays hidden until an animation has been stopped.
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
    // The button states below are read only after this wait, when the click has surely been
    // handled.
    ASSERT_TRUE(WaitFor([this] { return GlowShown(); })) << "no glow on the screen after \"+\"";
    EXPECT_FALSE(IsWindowEnabled(Button3));
    EXPECT_TRUE(IsWindowEnabled(Button4));

    Click(Button4);
    ASSERT_TRUE(WaitFor([this] { return IsWindowVisible(Panel1) != 0; })) << "no panel after \"-\"";
    EXPECT_TRUE(IsWindowEnabled(Button3));
    EXPECT_FALSE(IsWindowEnabled(Button4));
    // The picture is wiped all around the panel, and the panel shows the emblem.
    const std::uint32_t face = SystemColour(COLOR_BTNFACE);
    const RECT panel = InClient(Panel1);
    HWND image = FindWindowExW(Panel1, nullptr, L"STATIC", nullptr);
    const RECT emblem = InClient(image);
    // Mapped as data, the file yields its resources without running any of its code. The expected
    // emblem thus comes from the very program under test.
    HMODULE exe = LoadLibraryExA(NIVRA_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    auto* picture =
        static_cast<HBITMAP>(LoadImageW(exe, MAKEINTRESOURCEW(IDB_EMBLEM), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_TRUE(picture);
    DIBSECTION dib{};
    GetObjectW(picture, sizeof(dib), &dib);
    // The comparison below steps three bytes a pixel, and the equal sizes keep its indices inside
    // the bitmap.
    ASSERT_EQ(dib.dsBm.bmBitsPixel, 24);
    ASSERT_EQ(emblem.right - emblem.left, dib.dsBm.bmWidth);
    ASSERT_EQ(emblem.bottom - emblem.top, dib.dsBm.bmHeight);
    std::string why;
    // Each try takes a new capture, and why keeps the latest mismatch for the message if the wait
    // runs out.
    const bool wiped = WaitFor([&] {
        const Shot shot = Capture(Window, 0, 0, 276, 252);
        for (int y = 0; y < shot.Height; ++y)
            for (int x = 0; x < 257; ++x) {
                const POINT p{x, y};
                // PtInRect leaves out the right and bottom edges, so with a panel from 24 to 241
                // the column x = 241 must already be bare.
                if (!PtInRect(&panel, p) && shot.At(x, y) != face) {
                    why = "glow left at " + std::to_string(x) + ", " + std::to_string(y);
                    return false;
                }
                if (PtInRect(&emblem, p)) {
                    // The bitmap's rows are stored bottom-up: in one 100 pixels high, the emblem's
                    // top line is row 99. The row length comes from bmWidthBytes because rows are
                    // padded.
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
    });
    // The pixel bits belong to the bitmap and are read during the wait, so it is released only
    // now, and before the expectation.
    DeleteObject(picture);
    FreeLibrary(exe);
    EXPECT_TRUE(wiped) << why;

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
    // This generator is the test's own, apart from the one in the started process. It is set
    // before Init so that the whole run follows from seed 0.
    platform::RandSeed = 0;
    FLClass glow;
    glow.Init(GlowSize, GlowSize);
    // Leaves at the first differing pixel, which keeps the search through many frames cheap. The
    // fourth byte of a core pixel is not compared.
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
    // The number of shots stands for "none matched", as find_if then returns the end. A match with
    // the second picture gives 1, printed as picture 2.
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
    // Starts as a failure, so that an exit code that could not be read does not pass for 0.
    DWORD code = 1;
    GetExitCodeProcess(Process.hProcess, &code);
    EXPECT_EQ(code, 0u);
}

TEST(NivraExeFile, VersionRecord)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(NIVRA_EXE, &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(NIVRA_EXE, 0, size, data.data()));
    // The pointers that VerQueryValueA hands back lead into data, which must therefore outlive
    // them.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});

    struct Translation {
        WORD Language, CodePage;
    }* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    char block[64];
    // The string block is named after language and code page in four hex digits each: 0x0409 and
    // 0x04B0 give 040904b0. The trailing backslash lets a value's name be appended directly.
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translation->Language, translation->CodePage);
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"FileVersion", "1.0.0.0"},
             {"ProductVersion", "1.0.0.0"},
             {"CompanyName", "Velmo"},
             {"ProductName", "Velmo Nivra"},
             {"FileDescription", "Velmo Nivra"},
             {"Comments", "There is nothing for comment here, just try it.."},
         }) {
        char* text = nullptr;
        ASSERT_TRUE(
            VerQueryValueA(data.data(), (std::string(block) + name).c_str(), reinterpret_cast<void**>(&text), &length))
            << name;
        EXPECT_STREQ(text, value) << name;
    }
}

TEST(NivraExeFile, OneIconOf32By32In16Colours)
{
    HMODULE exe = LoadLibraryExA(NIVRA_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(exe);
    // The icon group's directory: a 6-byte header, then 14 bytes an image.
    HRSRC group = FindResourceW(exe, L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_TRUE(group);
    const auto* dir = static_cast<const std::uint8_t*>(LockResource(LoadResource(exe, group)));
    ASSERT_TRUE(dir);
    // Two-byte fields are stored low byte first: 01 00 reads as 1. The pointer leads into the
    // mapped file, so every check comes before FreeLibrary.
    EXPECT_EQ(dir[4] | dir[5] << 8, 1) << "images in the icon";
    const std::uint8_t* entry = dir + 6;
    EXPECT_EQ(entry[0], 32);                // width
    EXPECT_EQ(entry[1], 32);                // height
    EXPECT_EQ(entry[2], 16);                // colours
    EXPECT_EQ(entry[6] | entry[7] << 8, 4); // bits a pixel
    FreeLibrary(exe);
}

} // namespace
