// nivra-render run as a user runs it: its output is checked byte for byte against the
// frames the glow core computes here, in this process.
#include "BadArguments.h"
#include "RenderOptions.h"

#include "glow/flex.h"
#include "platform/Random.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// GCC sets this macro itself and Clang answers through __has_feature. The test for the feature
// sits in an #if of its own because a compiler without __has_feature could not parse it.
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

namespace {

using Args = std::vector<std::string>;

// Arguments are joined unquoted, so an empty one shows only as an extra blank in the trace.
std::string Joined(const Args& args)
{
    std::string text = "nivra-render";
    for (const std::string& arg : args)
        text += " " + arg;
    return text;
}

// A file that cannot be opened reads as "", just like an empty one, so tests that care whether it
// exists also compare Files().
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything a run leaves behind.
struct Result {
    // Stays -1 when a signal ended the run, just as Signal stays 0 after a normal exit.
    int Status = -1;  // the exit code
    int Signal = 0;   // or the signal that ended it
    // Filled only for the streams that Start captured into files; a stream sent to a pipe or
    // terminal leaves its string empty.
    std::string Out, Err;
    long MaxRssKb = 0;
};

// Starts nivra-render in `dir` with standard output on `out` and standard error on
// `err`; -1 captures them into files beside `dir`. Returns the child's id.
pid_t Start(const Args& args, const fs::path& dir, int out, int err)
{
    // execv wants writable char pointers, so the arguments are copied here first. The pointers are
    // taken only once the vector is complete, since growing it would move the strings they point
    // into.
    std::vector<std::string> owned{NIVRA_RENDER};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : owned)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Both files lie in the parent of `dir`, so the folder the program runs in shows nothing but
    // the program's own files. The names are built before the fork, which leaves the child little
    // to do before execv.
    const std::string outFile = (dir.parent_path() / "stdout").string();
    const std::string errFile = (dir.parent_path() / "stderr").string();

    const pid_t child = fork();
    if (child == 0) {
        // Runs in the child. O_TRUNC clears what an earlier run in the same test left, and the
        // exit codes 120 to 122 set a failed start apart from the codes 0, 1 and 2 that the tests
        // expect of the program.
        const auto redirect = [](int fd, const std::string& file, int to) {
            if (fd < 0)
                fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, to) < 0)
                _exit(120);
        };
        // Both redirections must come before close_range, which closes the descriptors passed in
        // as `out` and `err`; the copies made by dup2 on 1 and 2 survive it.
        redirect(out, outFile, STDOUT_FILENO);
        redirect(err, errFile, STDERR_FILENO);
        // Standard input reads as empty at once, so a run can neither wait for the keyboard nor
        // take input meant for the test runner.
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        // Nothing of the test's own, such as the reading end of a pipe, stays open.
        close_range(3, ~0u, 0);
        if (chdir(dir.c_str()) != 0)
            _exit(121);
        // The working folder has already changed, so a relative NIVRA_RENDER would be looked up
        // from `dir`, and execv does not search PATH.
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output that
        // the child copied from the test process.
        _exit(122);
    }
    return child;
}

// Waits for the child and gathers what it left; call it once for each Start. The two flags must
// match the -1 arguments given to Start, or an earlier run's file could be read as this one's.
Result Finish(pid_t child, const fs::path& dir, bool capturedOut, bool capturedErr)
{
    Result result;
    int status = 0;
    rusage usage{};
    // wait4 reports the resource use of this one child, where getrusage would mix in the other
    // children of the process. An interrupted wait is simply repeated.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.Status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    // Linux gives this peak in kilobytes.
    result.MaxRssKb = usage.ru_maxrss;
    // The files are read only after the child has ended, so its output is complete.
    if (capturedOut)
        result.Out = Slurp(dir.parent_path() / "stdout");
    if (capturedErr)
        result.Err = Slurp(dir.parent_path() / "stderr");
    return result;
}

// The reference: what the core computes for a glow of this size and seed.
struct Reference {
    std::int32_t Width = 0, Height = 0;
    std::vector<std::string> Colour; // each frame top-down, B, G, R, 255 a pixel
    std::vector<std::string> Grey;   // each frame's intensities top-down

    // The core takes its seed, trace switch and stop flag from globals, so they are set before the
    // first Grow. They are not reset between frames: the random state runs on, and frame 3 can
    // only be had by computing frames 1 and 2 first.
    Reference(std::int32_t w, std::int32_t h, std::uint32_t seed, int frames, bool trace)
    {
        FLClass glow;
        glow.Init(w, h);
        // The size is read back from the buffer, because Init may settle on another width than the
        // one asked for; the row lengths below follow it.
        Width = glow.ColorBuf.Width;
        Height = glow.ColorBuf.Height;
        platform::RandSeed = seed;
        TraceMode = trace;
        Stopped = false;
        TargetDC = nullptr;
        for (int n = 0; n < frames; ++n) {
            glow.Grow();
            std::string colour, grey;
            for (std::int32_t y = 0; y < Height; ++y) {
                // Copying row by row assumes nothing about how the rows lie in memory. At 64x48 a
                // row gives 256 colour bytes and 64 intensity bytes, so a frame is 12288 or 3072
                // bytes.
                colour.append(reinterpret_cast<const char*>(glow.ColorBuf.Row(y)), 4u * Width);
                grey.append(reinterpret_cast<const char*>(glow.Intensity.Row(y)), Width);
            }
            Colour.push_back(colour);
            Grey.push_back(grey);
        }
        // Trace mode and seed go back to zero so that later code in this process does not inherit
        // them.
        TraceMode = false;
        platform::RandSeed = 0;
    }

    // Joins the frames in order with no header or separator, which is the form of the raw output.
    std::string Stream(bool intensity) const
    {
        std::string all;
        for (const std::string& frame : intensity ? Grey : Colour)
            all += frame;
        return all;
    }
};

// The PNG header's bit depth and colour type: 8 and 3 for indexed, 8 and 0 for grey.
std::pair<int, int> PngKind(const std::string& file)
{
    // The signature fills bytes 0 to 7, the chunk length 8 to 11, "IHDR" 12 to 15, and width and
    // height 16 to 23. Depth and colour type follow at 24 and 25, hence the minimum of 26 bytes.
    // The pair -1, -1 matches no expected kind.
    if (file.size() < 26 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || file.compare(12, 4, "IHDR") != 0)
        return {-1, -1};
    return {static_cast<unsigned char>(file[24]), static_cast<unsigned char>(file[25])};
}

// A PNG's pixels laid out as the reference lays them out, or "" when unreadable.
std::string PngPixels(const fs::path& path, bool grey)
{
    QImage image;
    // No reference frame is empty, so an unreadable picture fails the comparison.
    if (!image.load(QString::fromStdString(path.string()), "PNG"))
        return "";
    std::string pixels;
    if (grey) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
        // QImage pads each line to a multiple of 4 bytes, so only the first width() bytes count: a
        // grey picture 30 wide has lines of 32 bytes.
        for (int y = 0; y < image.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width());
        return pixels;
    }
    image = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        // The pointer starts afresh on each line because of the padding: 30 pixels take 90 bytes
        // of a 92-byte line. RGB888 stores red first, so the three bytes are turned round and 255
        // is added to match the reference.
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3)
            pixels += {char(p[2]), char(p[1]), char(p[0]), char(255)};
    }
    return pixels;
}

// Each test gets a fresh folder to run in; what is left in it is part of the result.
class RenderTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string base = (fs::path(::testing::TempDir()) / "nivra-render-XXXXXX").string();
        // mkdtemp replaces the X characters inside `base` itself, so Root can be set only after it
        // succeeds.
        ASSERT_NE(mkdtemp(base.data()), nullptr) << std::strerror(errno);
        Root = base;
        Dir = Root / "work";
        fs::create_directory(Dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // One test takes the write permission from Dir, and without it remove_all could not empty
        // the folder. Errors here are ignored, so a failed clean-up does not fail the test.
        fs::permissions(Dir, fs::perms::owner_all, ignored);
        fs::remove_all(Root, ignored);
    }

    Result Run(const Args& args)
    {
        return Finish(Start(args, Dir, -1, -1), Dir, true, true);
    }

    // The names in the run's folder, sorted.
    std::vector<std::string> Files() const
    {
        // A directory is listed in no particular order; the set sorts the names so that they can
        // be compared with a fixed list. Unfinished or temporary files would show up as well.
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Dir))
            names.insert(entry.path().filename().string());
        return {names.begin(), names.end()};
    }

    // Dir must stay a direct child of Root, because Start and Finish find the captured output
    // through its parent.
    fs::path Root, Dir;
};

// Standard output is left out of the text, since it can hold whole frames of binary pixels.
std::string Describe(const Result& r)
{
    std::ostringstream os;
    os << "exit " << r.Status << ", signal " << r.Signal << ", stderr \"" << r.Err << "\"";
    return os.str();
}

} // namespace

// The sizes in the table are the ones asked for; Reference passes them through the same Init, so
// any rounding of the width shows equally on both sides.
TEST_F(RenderTool, RawOutputIsTheCoresFramesBackToBack)
{
    struct Case {
        Args args;
        std::int32_t w, h;
        std::uint32_t seed;
        int frames;
        bool trace, intensity;
        std::string file; // where the frames land; "" for standard output
    };
    // A single number means a square, so "40" is 40x40. The cases also take in the largest 32-bit
    // seed, a picture one row high, "-" for standard output, and a name ending in .png that
    // --format raw overrides.
    const Case cases[] = {
        // Seed 0 at the window's size: the window's first animation.
        {{}, 252, 252, 0, 1, false, false, ""},
        {{"--frames", "12", "--size", "64x48", "--seed", "7"}, 64, 48, 7, 12, false, false, ""},
        {{"--size", "40", "--seed", "4294967295", "--frames", "3"}, 40, 40, 4294967295u, 3, false, false, ""},
        // The width rounded down, an odd height.
        {{"--size", "67x33", "--frames", "4", "--intensity"}, 67, 33, 0, 4, false, true, ""},
        {{"--size", "64x48", "--trace"}, 64, 48, 0, 1, true, false, ""},
        {{"--size", "48", "--trace", "--intensity", "--seed", "3"}, 48, 48, 3, 1, true, true, ""},
        {{"--size", "64x48", "--frames", "5", "--seed", "7", "--out", "glow.raw"}, 64, 48, 7, 5, false, false, "glow.raw"},
        {{"--format", "raw", "--out", "glow.png", "--size", "32", "--intensity", "--frames", "2"}, 32, 32, 0, 2, false, true, "glow.png"},
        {{"--out", "-", "--size", "16x1"}, 16, 1, 0, 1, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        // The cases share one folder, so it is emptied first; otherwise the check of Files() would
        // see the previous case's output.
        for (const std::string& name : Files())
            fs::remove(Dir / name);
        const Result r = Run(c.args);
        ASSERT_EQ(r.Status, 0) << Describe(r);
        EXPECT_EQ(r.Err, "");
        const std::string expected = Reference(c.w, c.h, c.seed, c.frames, c.trace).Stream(c.intensity);
        // One branch is an existing string and the other a new one, so the result is a temporary,
        // which the const reference keeps alive to the end of the loop body.
        const std::string& got = c.file.empty() ? r.Out : Slurp(Dir / c.file);
        EXPECT_EQ(got.size(), expected.size());
        // EXPECT_TRUE rather than EXPECT_EQ keeps the binary frames out of the log; the default
        // size alone has 252 * 252 * 4 = 254016 bytes. The size check above still gives usable
        // numbers.
        EXPECT_TRUE(got == expected) << "the frames differ from the core's";
        if (!c.file.empty()) {
            EXPECT_EQ(r.Out, "");
            EXPECT_EQ(Files(), std::vector<std::string>{c.file});
        }
    }
}

TEST_F(RenderTool, PngHoldsTheLastFrameOrEveryNumberedOne)
{
    struct Case {
        Args args;
        std::int32_t w, h;
        std::uint32_t seed;
        int frames;
        bool trace, intensity;
        std::vector<std::pair<std::string, int>> files; // name and frame number
    };
    // A plain name receives only the last frame, while a name with %d or %04d gives one file a
    // frame, numbered from 1.
    const Case cases[] = {
        {{"--size", "64x48", "--frames", "3", "--out", "still.png"}, 64, 48, 0, 3, false, false, {{"still.png", 3}}},
        {{"--size", "64x48", "--frames", "3", "--intensity", "--out", "grey.png"}, 64, 48, 0, 3, false, true, {{"grey.png", 3}}},
        {{"--size", "64x48", "--frames", "3", "--seed", "9", "--out", "glow-%04d.png"}, 64, 48, 9, 3, false, false,
         {{"glow-0001.png", 1}, {"glow-0002.png", 2}, {"glow-0003.png", 3}}},
        {{"--size", "30", "--frames", "2", "--intensity", "--out", "i%d.png"}, 30, 30, 0, 2, false, true,
         {{"i1.png", 1}, {"i2.png", 2}}},
        // Once the glow fills the field, a frame's file can be smaller than the one before.
        {{"--size", "32", "--frames", "12", "--out", "s-%02d.png"}, 32, 32, 0, 12, false, false,
         {{"s-01.png", 1}, {"s-02.png", 2}, {"s-03.png", 3}, {"s-04.png", 4}, {"s-05.png", 5}, {"s-06.png", 6},
          {"s-07.png", 7}, {"s-08.png", 8}, {"s-09.png", 9}, {"s-10.png", 10}, {"s-11.png", 11}, {"s-12.png", 12}}},
        {{"--trace", "--size", "64", "--out", "trace.png"}, 64, 64, 0, 1, true, false, {{"trace.png", 1}}},
        {{"--trace", "--out", "t-%02d.png", "--intensity"}, 252, 252, 0, 1, true, true, {{"t-01.png", 1}}},
        {{"--format", "png", "--out", "pic.img", "--size", "32"}, 32, 32, 0, 1, false, false, {{"pic.img", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        for (const std::string& name : Files())
            fs::remove(Dir / name);
        const Result r = Run(c.args);
        ASSERT_EQ(r.Status, 0) << Describe(r);
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, "");

        const Reference reference(c.w, c.h, c.seed, c.frames, c.trace);
        std::vector<std::string> names;
        for (const auto& [name, frame] : c.files) {
            names.push_back(name);
            const std::string file = Slurp(Dir / name);
            EXPECT_EQ(PngKind(file), std::make_pair(8, c.intensity ? 0 : 3)) << name;
            // A PNG ends with the 12-byte IEND chunk: a zero length, the name and a fixed
            // checksum. Decoders stop there, so bytes left over from a longer earlier frame would
            // show only in this check. The explicit 12 is needed because the literal begins with
            // null bytes.
            EXPECT_TRUE(file.ends_with(std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12))) << name << " runs on past its end";
            // Frame numbers start at 1 and the vectors at 0, so still.png, holding frame 3, is
            // compared with element 2.
            const std::string& expected = (c.intensity ? reference.Grey : reference.Colour)[frame - 1];
            EXPECT_TRUE(PngPixels(Dir / name, c.intensity) == expected) << name << " is not frame " << frame;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Files(), names) << "nothing else, nothing left beside";
    }
}

TEST_F(RenderTool, BadArgumentsAreReportedAloneAndNothingIsWritten)
{
    for (const BadArguments& c : BadArgumentTable) {
        const Args args(c.Args.begin(), c.Args.end());
        SCOPED_TRACE(Joined(args));
        const Result r = Run(args);
        EXPECT_EQ(r.Status, 2) << Describe(r);
        EXPECT_EQ(r.Out, "");
        // The expected text comes from the same parser, called in this process, so this line
        // checks how the program prints it: prefix, message, one newline and nothing more. The
        // next line checks what the message itself mentions.
        EXPECT_EQ(r.Err, "nivra-render: " + ParseRenderOptions(c.Args).Error + "\n");
        EXPECT_NE(r.Err.find(c.Names), std::string::npos) << r.Err;
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
}

TEST_F(RenderTool, OutputFailuresAreReportedWithExitOne)
{
    // Gives one case an output name already taken by a folder. It stays for the whole test, so it
    // is the one entry Files() may show after each run.
    fs::create_directory(Dir / "folder.png");
    struct Case {
        Args args;
        std::string message;
    };
    // /dev/full opens normally and fails on writing, which reaches the errors after a successful
    // open. The byte \xe9 followed by a dot is not valid UTF-8. 46341 squared is 2147488281, just
    // above the largest signed 32-bit number, 2147483647.
    const Case cases[] = {
        {{"--out", "missing/glow.raw"}, "cannot write missing/glow.raw: No such file or directory"},
        {{"--out", "missing/still.png"}, "cannot write missing/still.png: No such file or directory"},
        {{"--out", "missing/glow-%d.png", "--frames", "2"}, "cannot write missing/glow-1.png: No such file or directory"},
        {{"--out", "folder.png"}, "cannot write folder.png: it is a folder"},
        {{"--out", "caf\xe9.raw"}, "cannot write caf\xe9.raw: the name is not valid UTF-8"},
        {{"--out", "/dev/full", "--frames", "3"}, "cannot write /dev/full: No space left on device"},
        {{"--out", "/dev/full", "--format", "png"}, "cannot write /dev/full: No space left on device"},
        {{"--size", "100000x100000"}, "cannot allocate a 100000 × 100000 glow"},
        {{"--size", "46341x46341", "--out", "big.png"}, "cannot allocate a 46341 × 46341 glow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.Status, 1) << Describe(r);
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, "nivra-render: " + c.message + "\n");
        EXPECT_EQ(Files(), std::vector<std::string>{"folder.png"});
    }
}

TEST_F(RenderTool, AFolderWithoutWritePermissionIsAnOutputFailure)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which may write into any folder";
    // Read and execute permission remain, since the child must enter the folder and Files() must
    // list it.
    fs::permissions(Dir, fs::perms::owner_read | fs::perms::owner_exec);
    for (const std::string out : {"glow.raw", "still.png", "glow-%d.png"}) {
        SCOPED_TRACE(out);
        const Result r = Run({"--size", "32", "--out", out});
        EXPECT_EQ(r.Status, 1) << Describe(r);
        EXPECT_NE(r.Err.find("Permission denied"), std::string::npos) << r.Err;
        // One newline means that the failure is reported on a single line.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(RenderTool, AFailedWriteKeepsTheEarlierFile)
{
    // A run that cannot allocate its glow must not replace or remove a finished picture.
    ASSERT_EQ(Run({"--size", "32", "--out", "still.png"}).Status, 0);
    const std::string before = Slurp(Dir / "still.png");
    const Result r = Run({"--size", "100000", "--out", "still.png"});
    EXPECT_EQ(r.Status, 1) << Describe(r);
    EXPECT_EQ(Slurp(Dir / "still.png"), before);
    EXPECT_EQ(Files(), std::vector<std::string>{"still.png"});
}

TEST_F(RenderTool, AClosedPipeEndsTheStreamQuietly)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Far more frames than anyone reads: the run ends only because the reader goes.
    const pid_t child = Start({"--size", "64", "--frames", "1000000"}, Dir, pipeFds[1], -1);
    // While this process kept a writing end open, read would never report the end of the stream if
    // the child died early.
    close(pipeFds[1]);
    char head[4096];
    std::size_t got = 0;
    // A pipe may hand over fewer bytes than asked for, so the loop collects until 4096 are there,
    // a quarter of the first 64x64 frame of 16384 bytes.
    while (got < sizeof head) {
        const ssize_t n = read(pipeFds[0], head + got, sizeof head - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    // This must come before Finish: with the reader gone the child's next write fails, whereas an
    // open and unread pipe would leave both processes waiting.
    close(pipeFds[0]);
    const Result r = Finish(child, Dir, false, true);
    EXPECT_EQ(got, sizeof head);
    // The run has to end by its own exit code, not be killed by SIGPIPE, and it has to do so
    // without a message.
    EXPECT_EQ(r.Signal, 0) << "killed by signal " << r.Signal;
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "");
}

TEST_F(RenderTool, RawFramesNeverGoOntoATerminal)
{
    for (const Args& args : {Args{}, Args{"--out", "-"}, Args{"--trace", "--intensity"}}) {
        SCOPED_TRACE(Joined(args));
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const pid_t child = Start(args, Dir, slave, -1);
        // Only the child may hold the terminal side now, so that reading from `master` fails once
        // the child has gone and the loop below ends.
        close(slave);
        std::string shown;
        char chunk[4096];
        for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) // until the child is gone
            shown.append(chunk, std::size_t(n));
        close(master);
        // Standard output went to the terminal and was collected in `shown`, so only standard
        // error is read from its file.
        const Result r = Finish(child, Dir, false, true);
        EXPECT_EQ(r.Status, 2) << Describe(r);
        EXPECT_EQ(r.Err, "nivra-render: standard output is a terminal: give --out FILE, or send the frames into a pipe\n");
        EXPECT_EQ(shown, "");
    }
}

TEST_F(RenderTool, ProgressShowsOnATerminalForMoreThanAHandfulOfFrames)
{
    struct Case {
        int frames;
        std::string ending; // how the terminal's text ends; "" for no text at all
    };
    // The terminal turns the program's "\n" into "\r\n", which is why the ending has both. The two
    // counts lie on either side of the point where progress starts to show, without fixing where
    // it is.
    const Case cases[] = {
        {20, "\rnivra-render: frame 20 of 20\r\n"}, // each update overwrites the line
        {8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const pid_t child = Start({"--size", "32", "--frames", std::to_string(c.frames), "--out", "glow.raw"},
                                  Dir, -1, slave);
        close(slave);
        std::string shown;
        char chunk[4096];
        // Reading until the child is gone also keeps the terminal's buffer from filling up and
        // blocking the child before Finish waits for it.
        for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;)
            shown.append(chunk, std::size_t(n));
        close(master);
        const Result r = Finish(child, Dir, true, false);
        EXPECT_EQ(r.Status, 0) << Describe(r);
        if (c.ending.empty())
            EXPECT_EQ(shown, "");
        else
            EXPECT_TRUE(shown.starts_with("\rnivra-render: frame 1 of 20") && shown.ends_with(c.ending))
                << shown;
        // Progress text must not change the output itself: 20 frames of 32x32 pixels make 81920
        // bytes, and 8 make 32768.
        EXPECT_EQ(Slurp(Dir / "glow.raw").size(), std::size_t(c.frames) * 32 * 32 * 4);
    }
}

TEST_F(RenderTool, AnInterruptEndsTheRunAndLeavesNoFile)
{
    // At 16384 bytes a frame this comes to about 1.6 TB, so the run cannot finish before the
    // signal arrives.
    const Args endless = {"--size", "64", "--frames", "100000000"};
    {
        SCOPED_TRACE("writing a file");
        Args args = endless;
        args.insert(args.end(), {"--out", "glow.raw"});
        const pid_t child = Start(args, Dir, -1, -1);
        // Once the run holds a file in its folder (which may have no name yet), it is
        // under way.
        const auto writing = [&] {
            // The links in /proc name the files the child has open, and an unnamed file still
            // shows its folder's path. The captured output lies outside Dir and does not match.
            // Descriptors may vanish during the listing, so errors are ignored.
            std::error_code ignored;
            for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ignored))
                if (fs::read_symlink(fd.path(), ignored).string().starts_with(Dir.string()))
                    return true;
            return false;
        };
        // Waits at most 1000 times 10 ms, about ten seconds, and goes on as soon as the file is
        // open.
        for (int i = 0; i < 1000 && !writing(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(writing()) << "the run never started writing";
        kill(child, SIGINT);
        const Result r = Finish(child, Dir, true, true);
        // The run must end by the signal itself, not by an exit code, so that a calling shell can
        // tell that it was interrupted.
        EXPECT_EQ(r.Signal, SIGINT) << Describe(r);
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("stuck on a reader that has stopped reading");
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = Start(endless, Dir, pipeFds[1], -1);
        close(pipeFds[1]);
        char first;
        // One byte proves that frames are flowing. Nothing is read after it, so the pipe fills and
        // the child blocks in a write.
        EXPECT_EQ(read(pipeFds[0], &first, 1), 1);
        kill(child, SIGINT);
        const Result r = Finish(child, Dir, false, true);
        // Closed only after Finish, because a missing reader would end the run by a failed write
        // instead of by the signal.
        close(pipeFds[0]);
        EXPECT_EQ(r.Signal, SIGINT) << Describe(r);
        EXPECT_EQ(r.Err, "");
    }
}

TEST_F(RenderTool, HelpAndVersionGoToStandardOutput)
{
    struct Case {
        Args args;
        std::string out;
    };
    // In the last case --help takes effect although an unknown option follows it.
    const Case cases[] = {
        {{"--help"}, std::string(RenderUsage())},
        {{"--version"}, "nivra-render " NIVRA_VERSION "\n"},
        {{"--size", "32", "--help", "--bogus"}, std::string(RenderUsage())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.Status, 0) << Describe(r);
        EXPECT_EQ(r.Out, c.out);
        EXPECT_EQ(r.Err, "");
    }
    // The cases above compare the usage text with itself, so this line checks that it really lists
    // the formats.
    EXPECT_NE(RenderUsage().find("--format png|raw|pam"), std::string_view::npos);
}

TEST_F(RenderTool, MemoryStaysFlatHoweverManyFramesAreWritten)
{
    if (AddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer holds freed memory back, so the peak grows anyway";
    struct Case {
        Args args;
        std::string frames, few;
    };
    // If frames were kept, 400 intensity frames of 63504 bytes would add about 25 MB and 60 colour
    // frames about 15 MB, both well above the limit.
    const Case cases[] = {
        {{"--out", "/dev/null"}, "400", "1"},
        {{"--out", "glow-%d.png"}, "60", "1"},
        {{"--intensity", "--out", "glow.raw"}, "400", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        Args many = c.args, once = c.args;
        many.insert(many.end(), {"--frames", c.frames});
        once.insert(once.end(), {"--frames", c.few});
        // The one-frame run measures the fixed cost of the program and its libraries; only the
        // growth beyond it is judged.
        const Result small = Run(once);
        const Result large = Run(many);
        ASSERT_EQ(small.Status, 0) << Describe(small);
        ASSERT_EQ(large.Status, 0) << Describe(large);
        // A 252 × 252 frame is 62 to 254 kB: keeping one a frame would pass 8 MB.
        EXPECT_LT(large.MaxRssKb - small.MaxRssKb, 8 * 1024) << small.MaxRssKb << " kB, then " << large.MaxRssKb << " kB";
    }
}
