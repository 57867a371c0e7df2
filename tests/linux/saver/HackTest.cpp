// SPDX-License-Identifier: MIT
// The real nivra as an xscreensaver hack, on a private X server of the test's own
// (Xvfb, with the arguments in NIVRA_TEST_XVFB): started into windows the test makes,
// on the root window, on the second screen of a server with two, and by the real
// xscreensaver daemon. What it shows is read back from the X server and held to the
// core's frames; how it ends is read from its exit status. Every wait is for something
// to be seen, with a deadline far beyond what it takes.
#include "Saver.h"
#include "glow/flex.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Pixels of a window as the X server holds them, top-down, each 0x00RRGGBB.
struct Shot {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int x, int y) const { return Pixels[std::size_t(y) * Width + x]; }
    bool operator==(const Shot&) const = default;
};

// The core's picture of `glow` laid over a width × height screen as the saver promises.
Shot Scaled(const FLClass& glow, const SaverLayout& l, int width, int height)
{
    Shot shot{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = glow.ColorBuf.Row((y - l.OffsetY) / l.Scale);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + (x - l.OffsetX) / l.Scale * 4;
            shot.Pixels[std::size_t(y) * width + x] = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        }
    }
    return shot;
}

// A private X server: Xvfb with `arguments`, on a display it picks itself
// (-displayfd), so that tests running at once never share one. Killed at the end; and
// it ends by itself (-terminate) once its last client has gone, should the test die.
class Server {
public:
    explicit Server(const std::string& arguments)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        constexpr int Told = 100; // where Xvfb writes its display's number
        std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(Told), "-nolisten", "tcp", "-terminate"};
        std::istringstream words(arguments);
        for (std::string word; words >> word;)
            args.push_back(word);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], Told);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&Pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (Pid > 0 && poll(&ready, 1, 30'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (c == '\n' && !number.empty())
            Display = ":" + number;
    }
    ~Server()
    {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::string Display; // ":N"; empty when it did not start
    pid_t Pid = -1;
};

// The core's frames from a seed, laid over a width × height screen as the saver lays
// them, to hold the pictures read back to, each a frame at or after the last one.
class CoreFrames {
public:
    CoreFrames(std::uint32_t seed, const SaverLayout& layout, int width, int height)
        : Layout(layout),
          Width(width),
          Height(height)
    {
        platform::RandSeed = seed;
        Core.Init(layout.GlowWidth, layout.GlowHeight);
        Core.Grow();
        Expected = Scaled(Core, Layout, Width, Height);
    }
    ~CoreFrames() { Core.Done(); }
    CoreFrames(const CoreFrames&) = delete;
    CoreFrames& operator=(const CoreFrames&) = delete;

    // The number of the frame `shot` shows, counted from 1; 0 when it is none of the
    // next 200.
    int Match(const Shot& shot)
    {
        while (!(shot == Expected) && Frame < 200) {
            Core.Grow();
            ++Frame;
            Expected = Scaled(Core, Layout, Width, Height);
        }
        return shot == Expected ? Frame : 0;
    }
    const Shot& Current() const { return Expected; }

private:
    FLClass Core;
    SaverLayout Layout;
    int Width, Height;
    int Frame = 1;
    Shot Expected;
};

// A running nivra, its standard error kept in a file; ended and reaped at the end.
class Nivra {
public:
    Nivra(const std::vector<std::string>& args, const std::vector<std::string>& environment = {})
    {
        // The environment, without XSCREENSAVER_WINDOW and what `environment` sets.
        const auto overridden = [&](std::string_view e) {
            return e.starts_with("XSCREENSAVER_WINDOW=")
                   || std::any_of(environment.begin(), environment.end(), [e](const std::string& set) {
                          return e.substr(0, e.find('=')) == std::string_view(set).substr(0, set.find('='));
                      });
        };
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!overridden(*e))
                env.emplace_back(*e);
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> argv{const_cast<char*>(NIVRA_BINARY)}, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char name[] = "/tmp/nivra-hack-stderr-XXXXXX";
        const int fd = mkstemp(name);
        ErrorFile = name;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fd, 2);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&Pid, NIVRA_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0)
            Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fd);
    }
    ~Nivra()
    {
        if (Pid > 0 && !Status) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        std::remove(ErrorFile.c_str());
    }
    // Its wait status once it has ended, waiting at most `bound`.
    std::optional<int> Wait(Clock::duration bound)
    {
        const auto end = Clock::now() + bound;
        while (!Status) {
            int status = 0;
            if (waitpid(Pid, &status, WNOHANG) == Pid)
                Status = status;
            else if (Clock::now() >= end)
                break;
            else
                std::this_thread::sleep_for(1ms);
        }
        return Status;
    }
    std::string Errors() const
    {
        std::ifstream in(ErrorFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    pid_t Pid = -1;

private:
    std::optional<int> Status;
    std::string ErrorFile;
};

class Hack : public ::testing::Test {
protected:
    static constexpr std::uint32_t Background = 0x203040;

    void SetUp() override
    {
        // One server and one connection for the whole run: an X server may reset once
        // its last client leaves, and refuse the next one meanwhile.
        static Server server(std::getenv("NIVRA_TEST_XVFB") ? std::getenv("NIVRA_TEST_XVFB") : "-screen 0 1024x768x24");
        ASSERT_FALSE(server.Display.empty()) << "Xvfb did not start";
        static xcb_connection_t* const connection = [] {
            setenv("DISPLAY", server.Display.c_str(), 1); // for every nivra the tests start
            unsetenv("XAUTHORITY");                       // the server checks no one
            return xcb_connect(server.Display.c_str(), nullptr);
        }();
        X = connection;
        ASSERT_FALSE(xcb_connection_has_error(X)) << "no connection to " << server.Display;
        Screen = xcb_setup_roots_iterator(xcb_get_setup(X)).data;
        ASSERT_EQ(Screen->root_depth, 24);
        FLClass palette;
        palette.BuildPalette();
        for (const PaletteEntry& e : palette.Palette)
            Palette.insert(std::uint32_t(e.Red) << 16 | std::uint32_t(e.Green) << 8 | e.Blue);
        platform::RandSeed = 0;
        Stopped = false;
    }
    void TearDown() override { Sync(); }

    // A mapped window of its own at (0, 0), filled with Background.
    xcb_window_t MakeWindow(int width, int height)
    {
        const xcb_window_t w = xcb_generate_id(X);
        const std::uint32_t values[] = {Background};
        xcb_create_window(X, XCB_COPY_FROM_PARENT, w, Screen->root, 0, 0, std::uint16_t(width), std::uint16_t(height),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(X, w);
        Sync();
        return w;
    }
    void Sync() { std::free(xcb_get_input_focus_reply(X, xcb_get_input_focus(X), nullptr)); }

    Shot Capture(xcb_window_t window, int width, int height)
    {
        Shot shot{width, height, {}};
        const auto cookie =
            xcb_get_image(X, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, std::uint16_t(width), std::uint16_t(height), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(X, cookie, nullptr);
        if (!reply)
            return {};
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
        shot.Pixels.assign(data, data + std::size_t(width) * height);
        for (std::uint32_t& p : shot.Pixels)
            p &= 0xffffff;
        std::free(reply);
        return shot;
    }
    static bool Untouched(const Shot& shot)
    {
        return std::all_of(shot.Pixels.begin(), shot.Pixels.end(), [](std::uint32_t p) { return p == Background; });
    }

    // What must hold of any glow on a width × height screen: only palette colours,
    // the seed disc's white at the glow's centre, and every glow pixel a block of
    // Scale × Scale screen pixels of one colour.
    ::testing::AssertionResult ShowsAGlow(const Shot& shot, int scale = 0) const
    {
        const SaverLayout l = SaverLayout::For(shot.Width, shot.Height, scale);
        if (shot.Width <= 0 || shot.Pixels.size() != std::size_t(shot.Width) * shot.Height)
            return ::testing::AssertionFailure() << "no picture";
        for (const std::uint32_t p : shot.Pixels)
            if (!Palette.contains(p))
                return ::testing::AssertionFailure() << "colour " << std::hex << p << " is none of the glow's";
        // The middle of the glow pixel at the glow's centre.
        const int cx = l.OffsetX + l.GlowWidth / 2 * l.Scale + l.Scale / 2;
        const int cy = l.OffsetY + int(std::nearbyint(l.GlowHeight * 0.5)) * l.Scale + l.Scale / 2;
        if (shot.At(cx, cy) != 0xffffff)
            return ::testing::AssertionFailure() << "the centre " << cx << ", " << cy << " is not white";
        for (int y = 0; y < shot.Height; ++y)
            for (int x = 0; x < shot.Width; ++x) {
                const int x0 = std::max(0, x - (x - l.OffsetX) % l.Scale),
                          y0 = std::max(0, y - (y - l.OffsetY) % l.Scale);
                if (shot.At(x, y) != shot.At(x0, y0))
                    return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " is not of its " << l.Scale
                                                         << " x " << l.Scale << " block";
            }
        return ::testing::AssertionSuccess();
    }

    // Waits at most `bound` for `window` to show a frame that is not its background.
    Shot FirstFrame(xcb_window_t window, int width, int height, Clock::duration bound = 20s)
    {
        const auto end = Clock::now() + bound;
        Shot shot;
        do {
            shot = Capture(window, width, height);
            if (!shot.Pixels.empty() && !Untouched(shot))
                return shot;
            std::this_thread::sleep_for(10ms);
        } while (Clock::now() < end);
        return shot;
    }

    // Watches `window` until it has shown `count` pictures other than its background,
    // each unlike the one before, or `bound` has passed; gives how many it saw.
    int WatchFrames(xcb_window_t window, int width, int height, int count, Clock::duration bound = 20s)
    {
        Shot last;
        int seen = 0;
        for (const auto end = Clock::now() + bound; seen < count && Clock::now() < end;) {
            const Shot shot = Capture(window, width, height);
            if (!shot.Pixels.empty() && !Untouched(shot) && !(shot == last)) {
                ++seen;
                last = shot;
            }
            std::this_thread::sleep_for(2ms);
        }
        return seen;
    }

    xcb_connection_t* X = nullptr;
    xcb_screen_t* Screen = nullptr;
    std::set<std::uint32_t> Palette;
};

std::string Hex(std::uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

// Holds each picture read back to the core's frames from the seed: every one is a
// frame, later ones later frames. The scale each size takes without --scale is the
// saver's rule worked out by hand: the shorter side over 300, rounded up.
TEST_F(Hack, WindowIdShowsTheCoresFramesScaledAsPromised)
{
    struct Case {
        int Width, Height, Option; // the --scale given; 0: left out
        int Scale;                 // the scale it must take
        bool Hexadecimal;
    } cases[] = {
        {256, 200, 0, 1, true}, {400, 300, 3, 3, false}, {700, 500, 0, 2, false},
        {330, 250, 5, 5, true}, {960, 640, 0, 3, false}, {1000, 601, 0, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Width << " x " << c.Height << " scale " << c.Option);
        const xcb_window_t window = MakeWindow(c.Width, c.Height);
        std::vector<std::string> args{"--window-id", c.Hexadecimal ? Hex(window) : std::to_string(window),
                                      "--seed",      "4242",
                                      "--delay",     "20000",
                                      "--cycle",     "0"};
        if (c.Option) {
            args.push_back("--scale");
            args.push_back(std::to_string(c.Option));
        }
        Nivra nivra(args);
        CoreFrames core(4242, SaverLayout::For(c.Width, c.Height, c.Scale), c.Width, c.Height);
        int seen = 0;
        Shot last;
        for (const auto end = Clock::now() + 20s; seen < 5 && Clock::now() < end;) {
            const Shot shot = Capture(window, c.Width, c.Height);
            if (!Untouched(shot) && !(shot == last)) {
                ASSERT_NE(core.Match(shot), 0) << "a picture that is none of the core's frames after the last one seen";
                ++seen;
                last = shot;
            }
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(seen, 5) << "frames seen";
        EXPECT_TRUE(ShowsAGlow(last, c.Scale));
        kill(nivra.Pid, SIGTERM);
        EXPECT_TRUE(nivra.Wait(5s));
        EXPECT_EQ(nivra.Errors(), "");
        xcb_destroy_window(X, window);
        Sync();
    }
}

// Frame after frame at the pace --delay sets: three frames of the core's 200 ms apart
// take 0.6 s. The bounds leave room for a loaded machine, which can only make it
// slower, and still refuse half or twice the pace.
TEST_F(Hack, KeepsThePaceItIsGiven)
{
    const xcb_window_t window = MakeWindow(240, 160);
    Nivra nivra({"--window-id", Hex(window), "--seed", "21", "--delay", "200000", "--cycle", "0"});
    CoreFrames core(21, SaverLayout::For(240, 160, 1), 240, 160);
    int first = 0, frame = 0;
    Clock::time_point firstSeen;
    Shot last;
    for (const auto end = Clock::now() + 20s; frame < first + 3 && Clock::now() < end;) {
        const Shot shot = Capture(window, 240, 160);
        if (!Untouched(shot) && !(shot == last)) {
            frame = core.Match(shot);
            ASSERT_NE(frame, 0) << "a picture that is none of the core's frames";
            if (!first) {
                first = frame;
                firstSeen = Clock::now();
            }
            last = shot;
        }
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(frame, first + 3) << "frames seen: " << frame - first + 1;
    const auto each = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - firstSeen) / (frame - first);
    EXPECT_GE(each.count(), 150) << "ms a frame, for --delay 200000";
    EXPECT_LE(each.count(), 320) << "ms a frame, for --delay 200000";
    kill(nivra.Pid, SIGTERM);
    EXPECT_TRUE(nivra.Wait(5s));
    EXPECT_EQ(nivra.Errors(), "");
    xcb_destroy_window(X, window);
}

// A server on this machine that offers MIT-SHM gets the glow's pixels through memory
// the two share; one without it through the connection. (The test runs on both, and
// WindowIdShowsTheCoresFramesScaledAsPromised holds either way to the core's frames.)
TEST_F(Hack, SharesTheGlowsMemoryWithAServerThatOffersIt)
{
    xcb_query_extension_reply_t* shm = xcb_query_extension_reply(X, xcb_query_extension(X, 7, "MIT-SHM"), nullptr);
    ASSERT_TRUE(shm);
    const bool offered = shm->present;
    std::free(shm);
    const xcb_window_t window = MakeWindow(320, 240);
    Nivra nivra({"--window-id", Hex(window), "--seed", "3"});
    ASSERT_TRUE(ShowsAGlow(FirstFrame(window, 320, 240)));
    std::ifstream maps("/proc/" + std::to_string(nivra.Pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    EXPECT_EQ(text.str().find("/memfd:nivra-glow") != std::string::npos, offered)
        << "the server " << (offered ? "offers" : "lacks") << " MIT-SHM; the hack's memory:\n"
        << text.str();
    kill(nivra.Pid, SIGTERM);
    EXPECT_TRUE(nivra.Wait(5s));
    EXPECT_EQ(nivra.Errors(), "");
    xcb_destroy_window(X, window);
}

TEST_F(Hack, AResizedWindowGetsANewGlowAtItsSize)
{
    const xcb_window_t window = MakeWindow(400, 300);
    Nivra nivra({"--window-id", Hex(window), "--seed", "5", "--delay", "10000"});
    ASSERT_TRUE(ShowsAGlow(FirstFrame(window, 400, 300)));
    ASSERT_EQ(WatchFrames(window, 400, 300, 15), 15); // grown well beyond what a new glow shows

    const std::uint32_t size[] = {1000, 700}; // scale 3 now
    xcb_configure_window(X, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    Sync();
    // A dark glow again, grown from the new centre, in blocks of the new scale.
    const auto end = Clock::now() + 20s;
    bool regrown = false;
    while (!regrown && Clock::now() < end) {
        const Shot shot = Capture(window, 1000, 700);
        regrown = ShowsAGlow(shot) && shot.At(10, 350) == 0 && shot.At(990, 350) == 0 && shot.At(500, 10) == 0;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(regrown);
    EXPECT_TRUE(ShowsAGlow(Capture(window, 1000, 700)));
    kill(nivra.Pid, SIGTERM);
    nivra.Wait(5s);
    EXPECT_EQ(nivra.Errors(), "");
    xcb_destroy_window(X, window);
}

TEST_F(Hack, WhatAnotherWindowUncoversIsDrawnAgain)
{
    const xcb_window_t window = MakeWindow(400, 300);
    Nivra nivra({"--window-id", Hex(window), "--seed", "9", "--delay", "10000000"}); // one frame, then none for 10 s
    const Shot first = FirstFrame(window, 400, 300);
    ASSERT_TRUE(ShowsAGlow(first));
    // A window over the middle, mapped and taken away again: the server clears what it
    // uncovers to the background, and the saver draws the frame there again.
    const xcb_window_t cover = xcb_generate_id(X);
    const std::uint32_t values[] = {Background, 1}; // override-redirect: no one moves it
    xcb_create_window(X, XCB_COPY_FROM_PARENT, cover, Screen->root, 100, 80, 200, 140, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      Screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(X, cover);
    Sync();
    bool covered = false;
    for (const auto end = Clock::now() + 20s; !covered && Clock::now() < end; std::this_thread::sleep_for(2ms))
        covered = Capture(Screen->root, 400, 300).At(200, 150) == Background; // the root shows what is on top
    ASSERT_TRUE(covered) << "the window over it never showed";
    xcb_destroy_window(X, cover);
    Sync();
    bool again = false;
    for (const auto end = Clock::now() + 20s; !again && Clock::now() < end;) {
        std::this_thread::sleep_for(2ms);
        again = Capture(window, 400, 300) == first;
    }
    EXPECT_TRUE(again) << "the uncovered part does not show the frame again";
    kill(nivra.Pid, SIGTERM);
    nivra.Wait(5s);
    EXPECT_EQ(nivra.Errors(), "");
    xcb_destroy_window(X, window);
}

TEST_F(Hack, EndsWithStatusZeroWhenTheWindowGoes)
{
    const xcb_window_t window = MakeWindow(300, 200);
    Nivra nivra({"--window-id", Hex(window)});
    ASSERT_TRUE(ShowsAGlow(FirstFrame(window, 300, 200)));
    xcb_destroy_window(X, window);
    xcb_flush(X);
    const std::optional<int> status = nivra.Wait(3s);
    ASSERT_TRUE(status) << "still running after its window went";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    EXPECT_EQ(nivra.Errors(), "");
}

TEST_F(Hack, EndsWithinATenthOfASecondOnASignal)
{
    struct Case {
        int Signal;
        const char* Delay;
        int Width, Height;
    } cases[] = {{SIGTERM, "16667", 400, 300},
                 {SIGINT, "16667", 400, 300},
                 {SIGHUP, "16667", 400, 300},
                 {SIGTERM, "1000000", 400, 300}, // waiting a second for the next frame
                 {SIGTERM, "0", 1000, 700}};     // busy growing one frame after the other
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "signal " << c.Signal << ", delay " << c.Delay);
        const xcb_window_t window = MakeWindow(c.Width, c.Height);
        Nivra nivra({"--window-id", Hex(window), "--scale", "1", "--delay", c.Delay});
        ASSERT_TRUE(ShowsAGlow(FirstFrame(window, c.Width, c.Height), 1));
        if (std::string_view(c.Delay) != "1000000") { // caught growing, or waiting for the next frame
            ASSERT_EQ(WatchFrames(window, c.Width, c.Height, 2), 2);
        }
        const auto sent = Clock::now();
        kill(nivra.Pid, c.Signal);
        const std::optional<int> status = nivra.Wait(100ms);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
        ASSERT_TRUE(status) << "still running " << took.count() << " ms after the signal";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.Signal) << "wait status " << *status;
        EXPECT_FALSE(WCOREDUMP(*status));
        EXPECT_EQ(nivra.Errors(), "");
        xcb_destroy_window(X, window);
        Sync();
    }
}

TEST_F(Hack, RootDrawsOnTheWholeScreenUnlessXscreensaverNamesAWindow)
{
    const int width = Screen->width_in_pixels, height = Screen->height_in_pixels;
    ASSERT_TRUE(width == 1024 && height == 768) << "the screen is " << width << " x " << height;
    {
        Nivra nivra({"--root", "--seed", "77", "--delay", "1000000"}); // a frame a second
        Shot shot;
        for (const auto end = Clock::now() + 20s; !ShowsAGlow(shot, 3) && Clock::now() < end;)
            shot = Capture(Screen->root, width, height); // the root's own pattern until then
        const CoreFrames core(77, SaverLayout::For(width, height, 3), width, height); // 768 / 300, rounded up
        EXPECT_TRUE(shot == core.Current())
            << "the root shows no first frame of the core's: " << ShowsAGlow(shot, 3).message();
        kill(nivra.Pid, SIGTERM);
        nivra.Wait(5s);
        EXPECT_EQ(nivra.Errors(), "");
    }
    // Cleared again, then XSCREENSAVER_WINDOW wins over --root.
    xcb_clear_area(X, 0, Screen->root, 0, 0, 0, 0);
    Sync();
    const Shot root = Capture(Screen->root, width, height);
    const xcb_window_t window = MakeWindow(320, 240);
    Nivra nivra({"--root", "--scale", "2"}, {"XSCREENSAVER_WINDOW=" + Hex(window)});
    EXPECT_TRUE(ShowsAGlow(FirstFrame(window, 320, 240), 2));
    EXPECT_EQ(WatchFrames(window, 320, 240, 3), 3); // time enough to have drawn on the root, had it

    const Shot after = Capture(Screen->root, width, height);
    for (int y = 0; y < height; y += 7)
        for (int x = 0; x < width; x += 7)
            if (x >= 320 || y >= 240) {
                ASSERT_EQ(after.At(x, y), root.At(x, y)) << "the root was drawn on at " << x << ", " << y;
            }
    kill(nivra.Pid, SIGTERM);
    nivra.Wait(5s);
    EXPECT_EQ(nivra.Errors(), "");
    xcb_destroy_window(X, window);
}

// xscreensaver starts a hack for each screen with DISPLAY=:N.screen: the hack draws on
// the root of the screen it is given, not the first one.
TEST_F(Hack, RootDrawsOnTheScreenTheDisplayNames)
{
    const Server two("-screen 0 800x600x24 -screen 1 1024x768x24");
    ASSERT_FALSE(two.Display.empty()) << "Xvfb did not start";
    xcb_connection_t* x = xcb_connect(two.Display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(x));
    ASSERT_EQ(roots.rem, 2);
    const xcb_window_t first = roots.data->root;
    xcb_screen_next(&roots);
    const xcb_window_t second = roots.data->root;
    const auto capture = [x](xcb_window_t root, int width, int height) {
        Shot shot{width, height, {}};
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            x,
            xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, std::uint16_t(width), std::uint16_t(height), ~0u),
            nullptr);
        if (reply) {
            const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
            for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
                shot.Pixels.push_back(data[i] & 0xffffff);
        }
        std::free(reply);
        return shot;
    };
    const Shot before = capture(first, 800, 600);

    Nivra nivra({"--root", "--seed", "31", "--delay", "1000000"}, {"DISPLAY=" + two.Display + ".1"});
    const CoreFrames core(31, SaverLayout::For(1024, 768, 3), 1024, 768); // 768 / 300, rounded up
    Shot shot;
    for (const auto end = Clock::now() + 20s;
         !(shot == core.Current()) && nivra.Wait(0s) == std::nullopt && Clock::now() < end;)
        shot = capture(second, 1024, 768);
    EXPECT_TRUE(shot == core.Current()) << "screen 1 shows no first frame of the core's: "
                                        << ShowsAGlow(shot, 3).message() << "; nivra said: " << nivra.Errors();
    EXPECT_TRUE(capture(first, 800, 600) == before) << "screen 0 was drawn on";
    kill(nivra.Pid, SIGTERM);
    nivra.Wait(5s);
    EXPECT_EQ(nivra.Errors(), "");
    xcb_disconnect(x);
}

// A window that takes no drawing (an input-only one): the X server's refusal ends the
// hack with one line and status 1, not a saver that runs on showing nothing.
TEST_F(Hack, AWindowItCannotDrawIntoEndsItWithOneLine)
{
    const xcb_window_t window = xcb_generate_id(X);
    xcb_create_window(X, 0, window, Screen->root, 0, 0, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_ONLY, Screen->root_visual,
                      0, nullptr);
    xcb_map_window(X, window);
    Sync();
    Nivra nivra({"--window-id", Hex(window)});
    const std::optional<int> status = nivra.Wait(20s);
    ASSERT_TRUE(status) << "still running into a window it cannot draw into";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
    const std::string said = nivra.Errors();
    EXPECT_TRUE(said.starts_with("nivra: ") && said.find('\n') == said.size() - 1) << said;
    xcb_destroy_window(X, window);
}

TEST_F(Hack, WithNoWindowNamedItOpensOneOfItsOwnAndEndsWhenItIsClosed)
{
    Nivra nivra({"--seed", "11"});
    const auto atom = [this](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(X, xcb_intern_atom(X, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        std::free(reply);
        return a;
    };
    // A top-level window named "nivra".
    xcb_window_t own = 0;
    for (const auto end = Clock::now() + 20s; !own && Clock::now() < end; std::this_thread::sleep_for(20ms)) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(X, xcb_query_tree(X, Screen->root), nullptr);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                X, xcb_get_property(X, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 16), nullptr);
            if (name
                && std::string_view(static_cast<const char*>(xcb_get_property_value(name)),
                                    xcb_get_property_value_length(name))
                       == "nivra")
                own = children[i];
            std::free(name);
        }
        std::free(tree);
    }
    ASSERT_NE(own, 0u) << "no window named nivra";
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(X, xcb_get_geometry(X, own), nullptr);
    ASSERT_NE(geometry, nullptr);
    const int width = geometry->width, height = geometry->height;
    std::free(geometry);
    Shot shot;
    for (const auto end = Clock::now() + 20s; !ShowsAGlow(shot) && Clock::now() < end;)
        shot = Capture(own, width, height);
    EXPECT_TRUE(ShowsAGlow(shot));
    // Closed as a window manager closes it.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = own;
    close.type = atom("WM_PROTOCOLS");
    close.data.data32[0] = atom("WM_DELETE_WINDOW");
    xcb_send_event(X, 0, own, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(X);
    const std::optional<int> status = nivra.Wait(3s);
    ASSERT_TRUE(status) << "still running after its window was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    EXPECT_EQ(nivra.Errors(), "");
}

TEST_F(Hack, RefusesBadArgumentsWithStatusTwo)
{
    const char* cases[][2] = {
        {"--window-id", "zero"}, {"--window-id", "0x"}, {"--delay", "-1"},        {"--delay", "10000001"},
        {"--cycle", "1.5"},      {"--scale", "4097"},   {"--seed", "4294967296"}, {"--bogus", "1"},
    };
    for (const auto& c : cases) {
        Nivra nivra({"--root", c[0], c[1]});
        const std::optional<int> status = nivra.Wait(5s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << c[0] << " " << c[1];
        EXPECT_NE(nivra.Errors().find("nivra: "), std::string::npos) << c[0] << " " << c[1];
    }
    Nivra gone({"--window-id", "0x7fffff0"}); // no such window
    const std::optional<int> status = gone.Wait(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
}

#ifdef XSCREENSAVER
// The real xscreensaver daemon, with nivra in its programs list, run as a user who is
// not root (it launches no hack as root).
class Xscreensaver : public Hack {
protected:
    void TearDown() override
    {
        if (Daemon > 0) {
            kill(Daemon, SIGTERM);
            waitpid(Daemon, nullptr, 0);
        }
        if (!Home.empty())
            std::filesystem::remove_all(Home);
        Hack::TearDown();
    }

    // Runs xscreensaver-command with `flag`; its exit status.
    static int Command(const char* flag)
    {
        const std::string command = std::string(XSCREENSAVER "-command ") + flag + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    // The text of a file of /proc, or nothing if its process ended meanwhile: reading a
    // file whose process has gone fails (ESRCH), and the stream buffer throws.
    static std::string ProcText(const std::filesystem::path& file)
    {
        try {
            std::ifstream in(file);
            return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        } catch (const std::ios_base::failure&) {
            return {};
        }
    }

    // Processes running nivra --root.
    std::vector<pid_t> Hacks() const
    {
        std::vector<pid_t> pids;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string cmdline = ProcText(entry.path() / "cmdline");
            const std::string stat = ProcText(entry.path() / "stat");
            const bool zombie = stat.find(") Z ") != std::string::npos;
            if (!zombie && cmdline == Program + std::string("\0--root\0", 8))
                pids.push_back(std::stoi(name));
        }
        return pids;
    }

    pid_t Daemon = -1;
    std::string Home;
    std::string Program; // the copy of nivra the daemon runs, which its user can reach
};

TEST_F(Xscreensaver, ActivateShowsTheGlowAndDeactivateEndsIt)
{
    char home[] = "/tmp/nivra-xscreensaver-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    Home = home;
    // The build may lie in a folder that the daemon's user cannot enter (root's home).
    Program = Home + "/nivra";
    std::filesystem::copy_file(NIVRA_BINARY, Program);
    {
        std::ofstream settings(Home + "/.xscreensaver");
        settings << "mode:\t\tone\nselected:\t0\ntimeout:\t1:00:00\nlock:\t\tFalse\nfade:\t\tFalse\n"
                    "unfade:\t\tFalse\nsplash:\t\tFalse\ndpmsEnabled:\tFalse\n"
                    "programs:\t"
                 << Program << " --root\t\\n\n";
    }
    const std::vector<std::string> env{"HOME=" + Home, "PATH=/usr/bin:/bin",
                                       std::string("DISPLAY=") + std::getenv("DISPLAY")};
    std::vector<std::string> args;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Home))
            ASSERT_EQ(chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(chown(Home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        args = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
                "--clear-groups", "--"};
    }
    args.insert(args.end(), {XSCREENSAVER, "--no-splash"});
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawnp(&Daemon, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The daemon answers once it is up. Its own steps are slow on a loaded machine, and
    // how slow is not the hack's behaviour: each deadline is far beyond them.
    const auto up = Clock::now() + 20s;
    while (Command("-version") != 0 && Clock::now() < up)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(Command("-activate"), 0);
    const auto activated = Clock::now();

    const int width = Screen->width_in_pixels, height = Screen->height_in_pixels;
    bool shown = false;
    Shot shot;
    while (!shown && Clock::now() < activated + 20s) {
        shot = Capture(Screen->root, width, height);
        // The glow has spread some way: more than its seed disc is lit.
        const SaverLayout l = SaverLayout::For(width, height, 0);
        shown = ShowsAGlow(shot) && shot.At(width / 2 + 20 * l.Scale, height / 2) != 0;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(shown) << "within 20 s of -activate: " << ShowsAGlow(shot).message();
    const std::vector<pid_t> hacks = Hacks();
    ASSERT_EQ(hacks.size(), 1u) << "nivra --root is not running once";

    ASSERT_EQ(Command("-deactivate"), 0);
    const auto deactivated = Clock::now();
    while (!Hacks().empty() && Clock::now() < deactivated + 20s)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(Hacks().empty()) << "the daemon did not end the hack within 20 s of -deactivate";
}
#endif

} // namespace
