// SPDX-License-Identifier: MIT
// nivra-render's output formats read back by the tools people read them with: ffmpeg
// decodes raw, PAM, PNG and GIF output of one run, pngcheck checks the PNGs, ffprobe
// and giftext the GIF, and a PAM stream goes down a pipe into ffmpeg's encoder as the
// README shows.
#include "CommandLine.h"
#include "ScratchFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts `args` (the program found on PATH, or a path) in `dir` with the given
// standard input and output (-1: /dev/null) and standard error into `err`.
pid_t Start(const Args& args, const fs::path& dir, int in, int out, const fs::path& err)
{
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (std::string& arg : owned)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (null < 0 || errFd < 0 || dup2(in < 0 ? null : in, STDIN_FILENO) < 0
            || dup2(out < 0 ? null : out, STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0
            || chdir(dir.c_str()) != 0)
            _exit(120);
        close_range(3, ~0u, 0);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// The exit code, or 128 + the signal that ended it.
int Wait(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each test gets a fresh folder; the programs' complaints collect beside it.
class Formats : public ScratchFolder {
protected:
    Formats() : ScratchFolder("nivra-formats") {}

    // Runs `args` in the folder; its standard output goes into the file `out` there.
    int Run(const Args& args, const std::string& out = "")
    {
        int fd = -1;
        if (!out.empty())
            fd = open((Dir / out).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int code = Wait(Start(args, Dir, -1, fd, Root / "stderr"));
        if (fd >= 0)
            close(fd);
        return code;
    }
    // Runs `from | to` in the folder; both exit codes.
    std::pair<int, int> Pipe(const Args& from, const Args& to)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {-1, -1};
        const pid_t writer = Start(from, Dir, -1, fds[1], Root / "stderr");
        const pid_t reader = Start(to, Dir, fds[0], -1, Root / "stderr");
        close(fds[0]);
        close(fds[1]);
        const int first = Wait(writer);
        return {first, Wait(reader)};
    }
    // What the programs said on standard error since the last call.
    std::string Complaints()
    {
        std::string said = Slurp(Root / "stderr");
        fs::remove(Root / "stderr");
        return said;
    }

    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    // ffmpeg's decoding of `input` (after the input options) into plain rgb24 or gray
    // frames back to back.
    std::string Decoded(Args input, bool grey)
    {
        Args args = {"ffmpeg", "-nostdin", "-v", "error"};
        args.insert(args.end(), input.begin(), input.end());
        args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", grey ? "gray" : "rgb24", "-y", "decoded"});
        const int code = Run(args);
        EXPECT_EQ(code, 0) << Joined(args) << ": " << Complaints();
        std::string pixels = Slurp(Dir / "decoded");
        fs::remove(Dir / "decoded");
        return pixels;
    }
};

// The raw colour stream, B, G, R, 255 a pixel, as R, G, B.
std::string RgbOfBgra(const std::string& bgra)
{
    std::string rgb;
    rgb.reserve(bgra.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4)
        rgb += {bgra[i + 2], bgra[i + 1], bgra[i]};
    return rgb;
}

// The header a PAM frame of w × h pixels starts with.
std::string PamHeader(int w, int h, bool grey)
{
    return "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h)
           + (grey ? "\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n"
                   : "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
}

// The PNG header's colour type: 3 indexed, 0 grey, 2 RGB; -1 when it is no PNG.
int PngColourType(const std::string& file)
{
    if (file.size() < 26 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || file.compare(12, 4, "IHDR") != 0
        || file[24] != 8)
        return -1;
    return static_cast<unsigned char>(file[25]);
}

} // namespace

TEST_F(Formats, RawPamAndPngOfOneRunDecodeToTheSamePixels)
{
    struct Case {
        Args args;
        int w, h, frames; // the glow's own size: the width rounded down
        bool grey;
    };
    const Case cases[] = {
        {{"--size", "64x48", "--frames", "5", "--seed", "7"}, 64, 48, 5, false},
        {{"--size", "67x33", "--frames", "3", "--intensity"}, 64, 33, 3, true},
        {{"--size", "252", "--skip", "290", "--frames", "2", "--seed", "4294967295"}, 252, 252, 2, false},
        // Larger than the light: each frame changes only about the light.
        {{"--size", "480x400", "--skip", "60", "--frames", "4", "--seed", "5"}, 480, 400, 4, false},
        {{"--size", "400x480", "--skip", "60", "--frames", "3", "--intensity"}, 400, 480, 3, true},
        {{"--size", "4x1", "--frames", "2"}, 4, 1, 2, false},
        {{"--size", "96x80", "--trace"}, 96, 80, 1, false},
        {{"--size", "64", "--trace", "--intensity"}, 64, 64, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        for (const std::string& name : Files())
            fs::remove(Dir / name);
        for (const std::string out : {"glow.raw", "glow.pam", "glow-%d.png"}) {
            Args args = {NIVRA_RENDER, "--out", out};
            args.insert(args.end(), c.args.begin(), c.args.end());
            ASSERT_EQ(Run(args), 0) << Complaints();
        }
        const std::string raw = Slurp(Dir / "glow.raw");
        const std::size_t frameBytes = std::size_t(c.w) * std::size_t(c.h) * (c.grey ? 1 : 4);
        ASSERT_EQ(raw.size(), std::size_t(c.frames) * frameBytes);
        const std::string expected = c.grey ? raw : RgbOfBgra(raw);

        // Before indexed PNGs the tool wrote RGB ones: the same frames written that way.
        for (int n = 1; !c.grey && n <= c.frames; ++n) {
            const QImage bgra(reinterpret_cast<const uchar*>(raw.data() + (n - 1) * frameBytes), c.w, c.h, 4 * c.w,
                              QImage::Format_RGB32);
            const QString name = QString::fromStdString((Dir / ("rgb-" + std::to_string(n) + ".png")).string());
            ASSERT_TRUE(bgra.convertToFormat(QImage::Format_RGB888).save(name, "PNG"));
        }

        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        struct Decoding {
            std::string what;
            Args input;
        };
        std::vector<Decoding> decodings = {
            {"raw", {"-f", "rawvideo", "-pix_fmt", c.grey ? "gray" : "bgra", "-s", size, "-i", "glow.raw"}},
            {"pam", {"-f", "pam_pipe", "-i", "glow.pam"}},
            {"png", {"-i", "glow-%d.png"}},
        };
        if (!c.grey)
            decodings.push_back({"the RGB PNGs of before", {"-i", "rgb-%d.png"}});
        for (const Decoding& d : decodings) {
            const std::string pixels = Decoded(d.input, c.grey);
            EXPECT_EQ(pixels.size(), expected.size()) << d.what;
            EXPECT_TRUE(pixels == expected) << d.what << " decodes to other pixels";
        }

        // Each frame a PAM picture of its own, header and all.
        const std::string header = PamHeader(c.w, c.h, c.grey);
        const std::string pam = Slurp(Dir / "glow.pam");
        ASSERT_EQ(pam.size(), std::size_t(c.frames) * (header.size() + frameBytes));
        for (int n = 0; n < c.frames; ++n)
            EXPECT_EQ(pam.compare(std::size_t(n) * (header.size() + frameBytes), header.size(), header), 0)
                << "frame " << n + 1 << "'s header";

        for (int n = 1; n <= c.frames; ++n) {
            const std::string name = "glow-" + std::to_string(n) + ".png";
            EXPECT_EQ(PngColourType(Slurp(Dir / name)), c.grey ? 0 : 3) << name;
            EXPECT_EQ(Run({"pngcheck", "-q", name}), 0) << name << ": " << Complaints();
        }
    }
}

TEST_F(Formats, PamThroughAPipeIntoFfmpegMakesAVideoOfTheGlowsSize)
{
    struct Case {
        Args args;
        std::string video; // as ffprobe lists it: width, height, pixel format, frames
    };
    const Case cases[] = {
        // The README's example, shorter: no size given to ffmpeg, the width rounded.
        {{"--size", "250x100", "--frames", "30"}, "248,100,yuv420p,30"},
        {{"--skip", "300", "--frames", "12"}, "252,252,yuv420p,12"},
        {{"--size", "64", "--frames", "7", "--intensity"}, "64,64,yuv420p,7"},
        {{"--size", "128x96", "--trace"}, "128,96,yuv420p,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        fs::remove(Dir / "glow.mp4");
        Args render = {NIVRA_RENDER, "--format", "pam"};
        render.insert(render.end(), c.args.begin(), c.args.end());
        const auto [rendered, encoded] =
            Pipe(render, {"ffmpeg", "-nostdin", "-v", "error", "-f", "pam_pipe", "-r", "60", "-i", "-", "-pix_fmt",
                          "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "glow.mp4"});
        EXPECT_EQ(rendered, 0);
        EXPECT_EQ(encoded, 0);
        EXPECT_EQ(Complaints(), "");

        ASSERT_EQ(Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                       "stream=width,height,pix_fmt,nb_read_frames", "-of", "csv=p=0", "glow.mp4"},
                      "probe"),
                  0)
            << Complaints();
        std::string probe = Slurp(Dir / "probe");
        while (!probe.empty() && (probe.back() == '\n' || probe.back() == ','))
            probe.pop_back();
        EXPECT_EQ(probe, c.video);
    }
}

TEST_F(Formats, SkipWritesTheFramesOfALongerRunByteForByte)
{
    struct Case {
        Args args;
        int w, h;
        bool grey;
        int skip, frames;
        std::string out; // standard output for ""
    };
    const Case cases[] = {
        {{"--size", "64x48", "--seed", "3"}, 64, 48, false, 4, 3, ""},
        {{"--size", "40", "--intensity"}, 40, 40, true, 17, 2, ""},
        {{"--size", "64x48"}, 64, 48, false, 1, 5, "glow.pam"},
        {{"--size", "36", "--intensity", "--seed", "11"}, 36, 36, true, 9, 1, "glow.pam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args) + " " + c.out);
        const std::size_t frameBytes = std::size_t(c.w) * std::size_t(c.h) * (c.grey ? 1 : 4)
                                       + (c.out.empty() ? 0 : PamHeader(c.w, c.h, c.grey).size());
        std::string streams[2];
        for (int longer = 0; longer < 2; ++longer) {
            Args args = {NIVRA_RENDER};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (longer)
                args.insert(args.end(), {"--frames", std::to_string(c.skip + c.frames)});
            else
                args.insert(args.end(), {"--skip", std::to_string(c.skip), "--frames", std::to_string(c.frames)});
            if (!c.out.empty())
                args.insert(args.end(), {"--out", c.out});
            ASSERT_EQ(Run(args, c.out.empty() ? "stdout" : ""), 0) << Joined(args) << ": " << Complaints();
            streams[longer] = Slurp(Dir / (c.out.empty() ? "stdout" : c.out));
        }
        ASSERT_EQ(streams[0].size(), std::size_t(c.frames) * frameBytes);
        ASSERT_EQ(streams[1].size(), std::size_t(c.skip + c.frames) * frameBytes);
        EXPECT_TRUE(streams[0] == streams[1].substr(std::size_t(c.skip) * frameBytes))
            << "the frames after the skipped ones differ";
    }

    // Numbered files count the frames written: skipped run's n is the longer run's skip + n.
    ASSERT_EQ(Run({NIVRA_RENDER, "--size", "48", "--frames", "8", "--out", "long-%d.png"}), 0) << Complaints();
    ASSERT_EQ(Run({NIVRA_RENDER, "--size", "48", "--skip", "5", "--frames", "3", "--out", "skip-%d.png"}), 0)
        << Complaints();
    ASSERT_EQ(Run({NIVRA_RENDER, "--size", "48", "--skip", "7", "--out", "last.png"}), 0) << Complaints();
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(Slurp(Dir / ("skip-" + std::to_string(n) + ".png"))
                    == Slurp(Dir / ("long-" + std::to_string(5 + n) + ".png")))
            << "skip-" << n << ".png";
    EXPECT_FALSE(fs::exists(Dir / "skip-4.png"));
    EXPECT_TRUE(Slurp(Dir / "last.png") == Slurp(Dir / "long-8.png"));
}

TEST_F(Formats, ANameEndingInNoFormatIsRefusedAndTheFileLeftAlone)
{
    for (const std::string name : {"glow.bmp", "glow.webp", "glow.jpg", "glow.mp4", "glow.PNG.bak"}) {
        SCOPED_TRACE(name);
        for (const std::string& file : Files())
            fs::remove(Dir / file);
        std::ofstream(Dir / name) << "an earlier picture";
        EXPECT_EQ(Run({NIVRA_RENDER, "--frames", "3", "--out", name}, ""), 2);
        const std::string said = Complaints();
        EXPECT_NE(said.find("the formats are png, gif, raw and pam"), std::string::npos) << said;
        EXPECT_EQ(said.find('\n') + 1, said.find("Try 'nivra-render --help'.\n"))
            << said; // one line, then the pointer to help
        EXPECT_EQ(Slurp(Dir / name), "an earlier picture");
        EXPECT_EQ(Files(), std::set<std::string>{name});
    }
}

namespace {

// A rectangle as giftext prints an image's: left, top, width, height.
struct Rect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << r.Width << "x" << r.Height << " at " << r.Left << "," << r.Top;
}

// The smallest rectangle where two frames of w × h pixels, `bytes` a pixel, differ;
// a GIF frame that changes nothing still needs one pixel, the first.
Rect Differing(const std::string& a, const std::string& b, int w, int h, int bytes)
{
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t at = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * std::size_t(bytes);
            if (a.compare(at, std::size_t(bytes), b, at, std::size_t(bytes)) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0)
        return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

// Every "Image Size - Left = L, Top = T, Width = W, Height = H." line of giftext's.
std::vector<Rect> GifTextImages(const std::string& text)
{
    std::vector<Rect> images;
    const std::string mark = "Image Size - ";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        Rect r;
        if (std::sscanf(text.c_str() + at, "Image Size - Left = %d, Top = %d, Width = %d, Height = %d.", &r.Left,
                        &r.Top, &r.Width, &r.Height)
            == 4)
            images.push_back(r);
    }
    return images;
}

} // namespace

TEST_F(Formats, GifAndPngOfAParallelRunDecodeToTheRawStreamsPixels)
{
    struct Case {
        Args args;
        std::string fps;  // the GIF's --fps, "" for the default
        int w, h, frames; // the glow's own size: the width rounded down
        bool grey;
        int delay; // hundredths of a second a frame
    };
    const Case cases[] = {
        {{"--size", "64x48", "--frames", "6", "--seed", "7"}, "", 64, 48, 6, false, 3},
        // 100/45 is 2.2 hundredths: 2, as at 50 frames a second, the most a GIF shows.
        {{"--size", "67x33", "--frames", "4", "--intensity"}, "45", 64, 33, 4, true, 2},
        {{"--size", "252", "--skip", "290", "--frames", "3"}, "24", 252, 252, 3, false, 4},
        // Larger than the light: each frame after the first is the light's rectangle.
        {{"--size", "480x400", "--skip", "60", "--frames", "5", "--seed", "5"}, "1", 480, 400, 5, false, 100},
        {{"--size", "400x480", "--skip", "60", "--frames", "3", "--intensity"}, "7", 400, 480, 3, true, 14},
        // A field so small that frames repeat the one before.
        {{"--size", "4x1", "--frames", "4"}, "50", 4, 1, 4, false, 2},
        {{"--size", "96x80", "--trace"}, "40", 96, 80, 1, false, 3},
        {{"--size", "64", "--trace", "--intensity"}, "", 64, 64, 1, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args) + " fps " + c.fps);
        for (const std::string& name : Files())
            fs::remove(Dir / name);
        Args raw = {NIVRA_RENDER, "--out", "glow.raw"}, gif = {NIVRA_RENDER, "--out", "glow.gif", "--jobs", "3"},
             png = {NIVRA_RENDER, "--out", "glow-%d.png", "--jobs", "3"};
        for (Args* args : {&raw, &gif, &png})
            args->insert(args->end(), c.args.begin(), c.args.end());
        if (!c.fps.empty())
            gif.insert(gif.end(), {"--fps", c.fps});
        for (const Args& args : {raw, gif, png})
            ASSERT_EQ(Run(args), 0) << Joined(args) << ": " << Complaints();

        const std::string stream = Slurp(Dir / "glow.raw");
        const int bytes = c.grey ? 1 : 4;
        const std::size_t frameBytes = std::size_t(c.w) * std::size_t(c.h) * std::size_t(bytes);
        ASSERT_EQ(stream.size(), std::size_t(c.frames) * frameBytes);

        // ffmpeg: every frame of the GIF, laid over the ones before, is the raw frame.
        const std::string pixels = Decoded({"-i", "glow.gif", "-fps_mode", "passthrough"}, c.grey);
        EXPECT_EQ(pixels.size(), std::size_t(c.frames) * std::size_t(c.w) * std::size_t(c.h) * (c.grey ? 1 : 3));
        EXPECT_TRUE(pixels == (c.grey ? stream : RgbOfBgra(stream))) << "the GIF decodes to other pixels";

        // ffprobe: the frames and each one's delay.
        ASSERT_EQ(Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                       "stream=time_base,nb_read_frames:packet=duration", "-of", "csv=p=0", "glow.gif"},
                      "probe"),
                  0)
            << Complaints();
        std::string expected;
        for (int n = 0; n < c.frames; ++n)
            expected += std::to_string(c.delay) + "\n";
        expected += "1/100," + std::to_string(c.frames) + "\n";
        EXPECT_EQ(Slurp(Dir / "probe"), expected);

        // giftext: a GIF it reads, each frame after the first the rectangle that changed.
        ASSERT_EQ(Run({"giftext", "glow.gif"}, "giftext"), 0) << Complaints();
        const std::string text = Slurp(Dir / "giftext");
        std::vector<Rect> rects = {{0, 0, c.w, c.h}};
        for (int n = 1; n < c.frames; ++n)
            rects.push_back(Differing(stream.substr(std::size_t(n - 1) * frameBytes, frameBytes),
                                      stream.substr(std::size_t(n) * frameBytes, frameBytes), c.w, c.h, bytes));
        EXPECT_EQ(GifTextImages(text), rects);
        EXPECT_NE(text.find("Screen Size - Width = " + std::to_string(c.w) + ", Height = " + std::to_string(c.h)),
                  std::string::npos);
        EXPECT_NE(text.find("Has Global Color Map"), std::string::npos);
        EXPECT_NE(text.find("DelayTime: " + std::to_string(c.delay) + "\n"), std::string::npos);
        EXPECT_EQ(text.find("DelayTime: " + std::to_string(c.delay + 1) + "\n"), std::string::npos);

        // The PNGs of the same parallel run: the raw frames, each one standard.
        EXPECT_TRUE(Decoded({"-i", "glow-%d.png"}, c.grey) == (c.grey ? stream : RgbOfBgra(stream)));
        for (int n = 1; n <= c.frames; ++n) {
            const std::string name = "glow-" + std::to_string(n) + ".png";
            EXPECT_EQ(Run({"pngcheck", "-q", name}), 0) << name << ": " << Complaints();
        }
    }
}

// The loop count a GIF's NETSCAPE2.0 block holds, read from its bytes; -1 for none.
int GifLoopCount(const std::string& gif)
{
    const std::string block = std::string("NETSCAPE2.0\x03\x01", 13);
    const std::size_t at = gif.find(block);
    if (at == std::string::npos || at + block.size() + 2 > gif.size())
        return -1;
    const auto byte = [&](std::size_t n) { return int(static_cast<unsigned char>(gif[at + block.size() + n])); };
    return byte(0) | byte(1) << 8;
}

TEST_F(Formats, AGifLoopsAsOftenAsToldAndForEverByDefault)
{
    struct Case {
        Args loop;
        int count; // what the file holds
    };
    const Case cases[] = {
        {{}, 0}, {{"--loop", "0"}, 0}, {{"--loop", "1"}, 1}, {{"--loop", "3"}, 3}, {{"--loop=65535"}, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.loop));
        Args args = {NIVRA_RENDER, "--size", "32", "--frames", "4", "--out", "glow.gif"};
        args.insert(args.end(), c.loop.begin(), c.loop.end());
        ASSERT_EQ(Run(args), 0) << Complaints();
        const std::string gif = Slurp(Dir / "glow.gif");
        EXPECT_EQ(gif.find("NETSCAPE2.0"), gif.rfind("NETSCAPE2.0")) << "one loop block";
        // Only then is ffmpeg told to follow it: a GIF that loops for ever plays for ever.
        ASSERT_EQ(GifLoopCount(gif), c.count);
        if (c.count == 0 || c.count > 3)
            continue;
        // ffmpeg, told to follow the loop, plays the 4 frames that many times.
        ASSERT_EQ(Run({"ffprobe", "-v", "error", "-ignore_loop", "0", "-count_frames", "-select_streams", "v:0",
                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", "glow.gif"},
                      "probe"),
                  0)
            << Complaints();
        EXPECT_EQ(Slurp(Dir / "probe"), std::to_string(4 * c.count) + "\n");
    }
}
