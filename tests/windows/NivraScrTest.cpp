// SPDX-License-Identifier: MIT
// The real nivra.scr, started as Windows starts a screen saver and driven from
// outside: full screen (/s) and ended by the system's input, in a preview window the
// test makes (/p HWND), its settings (/c); the picture read back from the screen.
#include "ProgramFile.h"
#include "Saver.h"
#include "Screen.h"
#include "glow/flex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

std::unordered_set<std::uint32_t> PaletteColours()
{
    FLClass glow;
    glow.BuildPalette();
    std::unordered_set<std::uint32_t> colours;
    for (const PaletteEntry& e : glow.Palette)
        colours.insert(std::uint32_t{e.Red} << 16 | std::uint32_t{e.Green} << 8 | e.Blue);
    return colours;
}

// Handles what the test's own windows were sent.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// What must hold of a glow laid over a width × height screen: only palette colours,
// white at the glow's centre, and each glow pixel a block of Scale × Scale pixels.
::testing::AssertionResult ShowsAGlow(const Shot& shot)
{
    static const auto palette = PaletteColours();
    if (shot.Pixels.empty())
        return ::testing::AssertionFailure() << "no picture";
    const SaverLayout l = SaverLayout::For(shot.Width, shot.Height, 0);
    for (const std::uint32_t p : shot.Pixels)
        if (!palette.contains(p))
            return ::testing::AssertionFailure() << "colour " << std::hex << p << " is none of the glow's";
    const int cx = l.OffsetX + l.GlowWidth / 2 * l.Scale + l.Scale / 2;
    const int cy = l.OffsetY + int(std::nearbyint(l.GlowHeight * 0.5)) * l.Scale + l.Scale / 2;
    if (shot.At(cx, cy) != 0xFFFFFF)
        return ::testing::AssertionFailure() << "the centre " << cx << ", " << cy << " is not white";
    for (int y = 0; y < shot.Height; ++y)
        for (int x = 0; x < shot.Width; ++x) {
            const int x0 = std::max(0, x - (x - l.OffsetX) % l.Scale), y0 = std::max(0, y - (y - l.OffsetY) % l.Scale);
            if (shot.At(x, y) != shot.At(x0, y0))
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " is not of its block";
        }
    return ::testing::AssertionSuccess();
}

Shot WholeScreen()
{
    return Capture(GetDesktopWindow(), GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                   GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

// Moves the pointer to (x, y) of the virtual screen through the system's input.
void MoveMouseTo(int x, int y)
{
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // The middle of the pixel in the 0 … 65535 scale of absolute moves.
    input.mi.dx = static_cast<LONG>(((x - left) * 65536LL + 32768) / w);
    input.mi.dy = static_cast<LONG>(((y - top) * 65536LL + 32768) / h);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    SendInput(1, &input, sizeof(INPUT));
}

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class NivraScr : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (Process.hProcess) {
            if (WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(Process.hProcess, 1);
                WaitForSingleObject(Process.hProcess, 10000);
            }
            CloseHandle(Process.hThread);
            CloseHandle(Process.hProcess);
            Process = {};
        }
        if (Window)
            DestroyWindow(Window);
        Pump();
    }

    void Start(const std::string& arguments)
    {
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        std::string command = "\"" NIVRA_SCR "\" " + arguments;
        ASSERT_TRUE(
            CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &Process));
    }
    bool Running() const { return WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT; }
    // Waits at most `ms` for the process to end; its exit code, or STILL_ACTIVE.
    DWORD EndedWithin(int ms)
    {
        WaitFor(
            [this] {
                Pump();
                return !Running();
            },
            ms);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(Process.hProcess, &code);
        return code;
    }
    // A top-level window of the process whose class is `name`.
    struct Search {
        DWORD Process;
        const wchar_t* Class;
        HWND Found = nullptr;
    };
    static BOOL CALLBACK Visit(HWND w, LPARAM p)
    {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (pid == s->Process && std::wcscmp(cls, s->Class) == 0 && IsWindowVisible(w)) {
            s->Found = w;
            return FALSE;
        }
        return TRUE;
    }
    HWND WindowOfTheProcess(const wchar_t* name) const
    {
        Search search{Process.dwProcessId, name};
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
        return search.Found;
    }
    // Starts it full screen and waits for the glow over the whole screen.
    void StartFullScreen(const std::string& argument)
    {
        MoveMouseTo(500, 400);
        WaitFor([] {
            POINT at;
            GetCursorPos(&at);
            return at.x == 500 && at.y == 400;
        });
        Start(argument);
        Shot shot;
        ASSERT_TRUE(WaitFor([&] { return ShowsAGlow(shot = WholeScreen()); }, 20000))
            << argument << ": " << ShowsAGlow(shot).message();
    }

    // A window of the test's own with a client area of 300 × 200.
    HWND MakeWindow()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        static const HBRUSH background = CreateSolidBrush(RGB(32, 48, 64)); // no colour of the glow's
        wc.hbrBackground = background;
        wc.lpszClassName = L"NivraScrTestParent";
        RegisterClassW(&wc);
        RECT r{0, 0, 300, 200};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        Window = CreateWindowW(wc.lpszClassName, L"preview", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 200,
                               150, r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        UpdateWindow(Window);
        Pump();
        return Window;
    }

    PROCESS_INFORMATION Process{};
    HWND Window = nullptr;
};

TEST_F(NivraScr, FullScreenInEveryFormEndsOnAKey)
{
    for (const char* argument : {"/s", "-s", "/S"}) {
        SCOPED_TRACE(argument);
        StartFullScreen(argument);
        EXPECT_TRUE(Running());
        INPUT key[2]{};
        key[0].type = key[1].type = INPUT_KEYBOARD;
        key[0].ki.wVk = key[1].ki.wVk = VK_SPACE;
        key[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, key, sizeof(INPUT));
        EXPECT_EQ(EndedWithin(1000), 0u) << "still running a second after a key";
        TearDown();
    }
}

TEST_F(NivraScr, AMoveOfTenPixelsEndsItAndOfOnePixelDoesNot)
{
    StartFullScreen("/s");
    MoveMouseTo(501, 400);
    EXPECT_EQ(EndedWithin(1000), DWORD{STILL_ACTIVE}) << "ended by a move of one pixel";
    MoveMouseTo(510, 400);
    EXPECT_EQ(EndedWithin(1000), 0u) << "still running a second after a move of ten pixels";
}

TEST_F(NivraScr, AClickEndsIt)
{
    StartFullScreen("/s");
    INPUT click[2]{};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof(INPUT));
    EXPECT_EQ(EndedWithin(1000), 0u) << "still running a second after a click";
}

TEST_F(NivraScr, LosingTheActivationEndsIt)
{
    StartFullScreen("/s");
    const HWND other = MakeWindow();
    SetWindowPos(other, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(other);
    EXPECT_EQ(EndedWithin(1000), 0u) << "still running a second after another window was activated";
}

TEST_F(NivraScr, PreviewDrawsInTheClientAreaOnlyAndEndsWithIt)
{
    for (const char* form : {"/p %llu", "/p:%llu", "-P %llu"}) {
        SCOPED_TRACE(form);
        const HWND parent = MakeWindow();
        // The window as it looked before, with a margin of screen around it.
        RECT frame;
        GetWindowRect(parent, &frame);
        InflateRect(&frame, 16, 16);
        const Shot before =
            Capture(GetDesktopWindow(), frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
        char argument[64];
        std::snprintf(argument, sizeof argument, form,
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(parent)));
        Start(argument);
        // A child of the client area's size at its top-left corner.
        HWND child = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            Pump();
            child = FindWindowExW(parent, nullptr, L"NivraSaver", nullptr);
            return child && IsWindowVisible(child);
        })) << "no preview in the window";
        RECT area, in;
        GetClientRect(parent, &area);
        MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
        GetWindowRect(child, &in);
        EXPECT_TRUE(EqualRect(&area, &in)) << "the preview does not cover the client area";
        // Wine shows nothing of a child that another process draws (its own device
        // context reads back the parent's background), so only Windows is held to the glow.
        Shot client;
        const bool glow = WaitFor(
            [&] {
                Pump();
                return ShowsAGlow(client = Capture(parent, 0, 0, 300, 200));
            },
            UnderWine() ? 2000 : 20000);
        if (!UnderWine()) {
            EXPECT_TRUE(glow) << ShowsAGlow(client).message();
        }
        // Outside the client area nothing changed.
        const Shot after =
            Capture(GetDesktopWindow(), frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
        POINT origin{0, 0};
        ClientToScreen(parent, &origin);
        for (int y = 0; y < after.Height; ++y)
            for (int x = 0; x < after.Width; ++x) {
                const int sx = frame.left + x - origin.x, sy = frame.top + y - origin.y;
                if (sx < 0 || sy < 0 || sx >= 300 || sy >= 200) {
                    ASSERT_EQ(after.At(x, y), before.At(x, y))
                        << "drawn outside the client area at " << sx << ", " << sy;
                }
            }
        DestroyWindow(parent);
        Window = nullptr;
        EXPECT_EQ(EndedWithin(5000), 0u) << "still running after its window went";
        TearDown();
    }
}

// A preview asked for with no window to show it in (none given, not a number, 0, no
// window of that handle) is refused as Windows' own savers refuse it: the process
// ends with status 1 and shows nothing, neither a preview nor a message.
TEST_F(NivraScr, PreviewWithoutAWindowEndsAtOnceShowingNothing)
{
    for (const std::string argument : {"/p", "/p 0", "/p garbage", "/p 99999", "/p:", "/p:0"}) {
        SCOPED_TRACE(argument);
        Start(argument);
        bool shown = false;
        WaitFor(
            [&] {
                Pump();
                if (HWND message = WindowOfTheProcess(L"#32770")) {
                    shown = true;
                    PostMessageW(message, WM_COMMAND, IDOK, 0);
                }
                shown = shown || WindowOfTheProcess(L"NivraSaver");
                return !Running();
            },
            5000);
        EXPECT_FALSE(shown) << "a window was shown";
        EXPECT_EQ(EndedWithin(1000), 1u);
        TearDown();
    }
}

TEST_F(NivraScr, SettingsSayThereAreNoneAndReturn)
{
    const HWND owner = MakeWindow();
    char withOwner[64];
    std::snprintf(withOwner, sizeof withOwner, "/c:%llu",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(owner)));
    for (const std::string& argument : {std::string("/c"), std::string(withOwner), std::string(), std::string("/C")}) {
        SCOPED_TRACE(argument);
        Start(argument);
        HWND message = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            Pump();
            return (message = WindowOfTheProcess(L"#32770")) != nullptr;
        })) << "no message";
        wchar_t text[512] = {};
        for (HWND child = GetWindow(message, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (GetWindowTextW(child, text, 512) && std::wcsstr(text, L"no settings"))
                break;
            text[0] = 0;
        }
        EXPECT_NE(std::wcsstr(text, L"no settings"), nullptr) << "the message does not say there are no settings";
        PostMessageW(message, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(EndedWithin(5000), 0u) << "still running once its message was answered";
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
        Process = {};
    }
}

// nivra.scr's version record is nivra.exe's but for its own file name and
// description; its manifest and icon are nivra.exe's.
TEST(NivraScrFile, ItsOwnVersionRecordAndNivraExesIcon)
{
    const VersionRecord scr = ReadVersionRecord(NIVRA_SCR), exe = ReadVersionRecord(NIVRA_EXE);
    ASSERT_TRUE(scr.Found && exe.Found);
    EXPECT_EQ(std::memcmp(&scr.Fixed, &exe.Fixed, sizeof scr.Fixed), 0) << "the fixed part differs";
    EXPECT_EQ(scr.Fixed.dwFileVersionMS, BuildVersionMS());
    EXPECT_EQ(scr.Fixed.dwFileVersionLS, BuildVersionLS());
    std::map<std::string, std::string> expected = exe.Strings;
    expected["OriginalFilename"] = "nivra.scr";
    expected["InternalName"] = "nivrascr";
    expected["FileDescription"] = "Velmo Nivra screen saver";
    EXPECT_EQ(scr.Strings, expected);
    EXPECT_EQ(scr.Strings.at("FileVersion"), NIVRA_VERSION);
    EXPECT_FALSE(ManifestOf(NIVRA_SCR).empty());
    EXPECT_EQ(ManifestOf(NIVRA_SCR), ManifestOf(NIVRA_EXE));
    const auto icon = ResourceOf(NIVRA_SCR, L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    EXPECT_FALSE(icon.empty());
    EXPECT_EQ(icon, ResourceOf(NIVRA_EXE, L"IDI_ICON1", MAKEINTRESOURCEW(14)));
}

TEST(NivraScrFile, NeedsNoDllButWindowsOwn)
{
    HMODULE scr = LoadLibraryExA(NIVRA_SCR, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_TRUE(scr);
    const auto* base = reinterpret_cast<const std::uint8_t*>(scr);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(imports.VirtualAddress, 0u);
    const std::unordered_set<std::string> system{"kernel32.dll", "user32.dll", "gdi32.dll",   "shell32.dll",
                                                 "winmm.dll",    "msvcrt.dll", "advapi32.dll"};
    int count = 0;
    for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name;
         ++d, ++count) {
        std::string name = reinterpret_cast<const char*>(base + d->Name);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        EXPECT_TRUE(system.count(name)) << name << " is not one of Windows' own";
    }
    EXPECT_GT(count, 0);
    FreeLibrary(scr);
}

} // namespace
