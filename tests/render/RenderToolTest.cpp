// SPDX-License-Identifier: MIT
// nivra-render run as a user runs it: its output is checked byte for byte against the
// frames the glow core computes here, in this process.
#include "BadArguments.h"
#include "CommandLine.h"
#include "RenderOptions.h"
#include "ScratchFolder.h"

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
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by a macro and Clang by __has_feature. The check with an argument
// sits in an #if of its own, because a preprocessor that lacks __has_feature could not parse it
// even behind a defined() test on the same line. The tests read this constant to skip memory
// limits, to allow more time and to accept a sanitizer's report in place of a fault's signal.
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
using namespace std::chrono_literals;

// Reads in binary, so pixel bytes come through unchanged. A file that is missing or cannot be
// opened reads as "", without an error: a comparison with expected bytes then fails, but one with
// "" would pass, so tests that expect a file also check the list of names.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything a run leaves behind.
struct Result {
    // Stays -1 when a signal ended the run, so a test that expects code 0, 1 or 2 fails on a crash
    // as well.
    int Status = -1; // the exit code
    int Signal = 0;  // or the signal that ended it
    std::string Out, Err;
    // Peak resident memory as wait4 reports it, which Linux counts in kilobytes. Finish fills it
    // in; a result of RunOther leaves it at 0.
    long MaxRssKb = 0;
    bool Late = false; // still running when its time was up, and killed
};

// Everything up to the end of a file or a pipe, or until a terminal's other side closes.
std::string ReadAll(int fd)
{
    std::string all;
    char chunk[65536];
    // The loop ends at a read of 0 bytes, which a pipe gives only when every copy of its writing
    // end is closed. A caller must therefore close its own copy first, or this waits for ever.
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        // An error counts as the end too: on Linux the master side of a terminal fails with EIO,
        // instead of reading 0 bytes, once the last slave side is closed.
        if (n < 0)
            break;
        all.append(chunk, std::size_t(n));
    }
    return all;
}

// Polls `done` until it holds or `limit` has passed; whether it holds.
template <class Condition>
bool WaitFor(Condition done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it is tried at least once even when the limit
    // is zero. The steady clock keeps a change of the system time from stretching or cutting the
    // wait.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// How a run is started, beyond its arguments.
struct Launch {
    // A descriptor given here stays the caller's: the child gets a duplicate as its stream, and
    // the caller must close its own. Start and Finish must see the same values, because Finish
    // reads the capture files only for a stream that is -1.
    int Out = -1, Err = -1;     // standard output and error; -1 captures into files
    Args Through{};             // a program that runs it, such as nohup
    std::vector<int> Ignored{}; // signals ignored from the start, as a shell leaves them
    rlim_t AddressSpace = RLIM_INFINITY;
    std::vector<std::pair<int, rlim_t>> Limits{}; // soft resource limits, as ulimit -S sets them
    bool HardLimits = false;                      // the hard ones too, as prlimit sets them
    std::vector<std::string> Env{};               // NAME=value, set for the run
    // Points at the storage of getpwnam, which a later lookup may overwrite, so it is not for
    // keeping beyond the test that asked.
    const passwd* User = nullptr;                 // run as this user and its group (the test being root)
    bool OneProcessor = false;                    // only the first processor the test may use, as taskset -c sets it
};

// The user "nobody", for runs that must not be root; nullptr when there is none.
const passwd* Nobody()
{
    return getpwnam("nobody");
}

// nivra-render where any user can run it: the build may lie in a folder that another
// user cannot enter (root's home), so runs as another user take a copy of it.
const std::string& RenderForAnyone()
{
    // Makes the copy once in the constructor and removes it in the destructor. As a static object
    // it lives until the test process exits, so many runs as another user share one copy.
    struct Copy {
        std::string Folder = (fs::path(::testing::TempDir()) / "nivra-render-XXXXXX").string();
        std::string Program = NIVRA_RENDER;
        Copy()
        {
            // mkdtemp writes the unique name over the X's inside the string. If it fails, the
            // folder name is emptied so that the destructor has nothing to remove, and Program
            // keeps naming the build's own file.
            if (mkdtemp(Folder.data()) == nullptr) {
                Folder.clear();
                return;
            }
            // mkdtemp makes the folder with mode 0700. Other users need the execute permission to
            // pass through it to the program, so it is widened to 0755.
            fs::permissions(Folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                        | fs::perms::others_read | fs::perms::others_exec);
            Program = Folder + "/nivra-render";
            fs::copy_file(NIVRA_RENDER, Program);
        }
        Copy(const Copy&) = delete;
        Copy& operator=(const Copy&) = delete;
        ~Copy()
        {
            std::error_code ignored;
            if (!Folder.empty())
                fs::remove_all(Folder, ignored);
        }
    };
    // Made at the first call and not before, so a test process that never runs as another user
    // makes no copy.
    static const Copy copy;
    return copy.Program;
}

// Starts nivra-render in `dir` as `how` says. Returns the child's id.
pid_t Start(const Args& args, const fs::path& dir, const Launch& how = {})
{
    // Everything that allocates or may throw is prepared before the fork. The child then sets up
    // its streams, limits, processor and user in that order and becomes the program. Each child
    // must be collected once, by Finish or FinishWithin.
    const int out = how.Out, err = how.Err;
    std::vector<std::string> owned = how.Through;
    // The copy is made here, in the parent. A child that made it would take the static object's
    // record with it at exec, and nobody would remove the folder.
    owned.push_back(how.User ? RenderForAnyone() : std::string(NIVRA_RENDER));
    owned.insert(owned.end(), args.begin(), args.end());
    // The pointers lead into the strings of `owned`, which must not be changed or destroyed until
    // exec has read them. With Through set to nohup, argv is nohup, the program, then its
    // arguments, and execvp looks nohup up in PATH.
    std::vector<char*> argv;
    for (std::string& arg : owned)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The captures go into the folder above `dir`, so that a listing of `dir` shows only what the
    // run itself made there. The next run of the same test overwrites them.
    const std::string outFile = (dir.parent_path() / "stdout").string();
    const std::string errFile = (dir.parent_path() / "stderr").string();

    // The child leaves by exec or by _exit, never by returning, so no destructor or buffered
    // output of the test runs twice. Codes 120 to 125 tell which step of the setup failed; they
    // lie apart from the 0, 1 and 2 the tests expect of the tool.
    const pid_t child = fork();
    if (child == 0) {
        // Puts the given descriptor, or a newly emptied capture file when there is none, in the
        // place of a standard stream. This happens while the child is still the test's own user,
        // so a run as another user can write to captures it could not open itself.
        const auto redirect = [](int fd, const std::string& file, int to) {
            if (fd < 0)
                fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, to) < 0)
                _exit(120);
        };
        redirect(out, outFile, STDOUT_FILENO);
        redirect(err, errFile, STDERR_FILENO);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        // Nothing of the test's own, such as the reading end of a pipe, stays open.
        close_range(3, ~0u, 0);
        // An ignored signal stays ignored across exec, whereas a handler would be reset to the
        // default, so this is enough to hand the setting on to the program.
        for (const int signal : how.Ignored)
            std::signal(signal, SIG_IGN);
        // Soft and hard limit are the same, so the program cannot raise its own address space
        // again.
        const rlimit space{how.AddressSpace, how.AddressSpace};
        if (chdir(dir.c_str()) != 0 || (how.AddressSpace != RLIM_INFINITY && setrlimit(RLIMIT_AS, &space) != 0))
            _exit(121);
        // A signal that dumps core would leave its core file in the folder.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // The hard limit is read first and kept unless HardLimits is set. For a processor time of
        // 1 second that decides the signal: the soft limit alone brings SIGXCPU, while an equal
        // hard limit brings SIGKILL.
        for (const auto& [resource, soft] : how.Limits) {
            rlimit limit{};
            getrlimit(resource, &limit);
            limit.rlim_cur = soft;
            if (how.HardLimits)
                limit.rlim_max = soft;
            if (setrlimit(resource, &limit) != 0)
                _exit(123);
        }
        // putenv stores the pointer and not a copy. The string belongs to the child's own copy of
        // `how`, which is in place until exec passes the environment on.
        for (const std::string& setting : how.Env)
            putenv(const_cast<char*>(setting.c_str()));
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        // Takes the first processor in the mask the test already has and not simply number 0,
        // which a container may withhold. With a mask of 4 and 5, the loop stops at 4 and the run
        // gets that one alone.
        if (how.OneProcessor && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            int first = 0;
            while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed))
                ++first;
            CPU_ZERO(&allowed);
            CPU_SET(first, &allowed);
            if (sched_setaffinity(0, sizeof allowed, &allowed) != 0)
                _exit(125);
        }
        // The order matters: after setuid the child is no longer root and could change neither its
        // groups nor its group id. The whole step comes last because the setup before it may need
        // the rights of root.
        if (how.User && (setgroups(0, nullptr) != 0 || setgid(how.User->pw_gid) != 0 || setuid(how.User->pw_uid) != 0))
            _exit(124);
        // execvp returns only when it fails, so the exit code below it means that the program
        // could not be started.
        execvp(argv[0], argv.data());
        _exit(122);
    }
    return child;
}

// Waits without a time limit, collects the child and then reads the captures, which are complete
// by then. `how` must be the one given to Start. Where a stream went to the caller's own
// descriptor, its text stays "" here.
Result Finish(pid_t child, const fs::path& dir, const Launch& how = {})
{
    const bool capturedOut = how.Out < 0, capturedErr = how.Err < 0;
    Result result;
    int status = 0;
    rusage usage{};
    // wait4 is used because it hands over the resource use of this one child. getrusage would give
    // figures over all the children collected so far.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.Status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    result.MaxRssKb = usage.ru_maxrss;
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

    // Grows the glow in the test's own process and keeps a copy of every frame. The core is
    // steered by global variables, so two references must not be built at the same time, and the
    // settings must be in place before the first Grow.
    Reference(std::int32_t w, std::int32_t h, std::uint32_t seed, int frames, bool trace)
    {
        FLClass glow;
        glow.Init(w, h);
        // The size is read back from the buffer and not taken from the arguments, since a width
        // can be rounded down, as in the case of 67 × 33. Row lengths below follow the real width.
        Width = glow.ColorBuf.Width;
        Height = glow.ColorBuf.Height;
        platform::RandSeed = seed;
        TraceMode = trace;
        Stopped = false;
        TargetDC = nullptr;
        for (int n = 0; n < frames; ++n) {
            // Each frame grows out of the one before it, so frame n can be had only by computing
            // frames 1 to n - 1 first.
            glow.Grow();
            std::string colour, grey;
            for (std::int32_t y = 0; y < Height; ++y) {
                // A colour pixel takes four bytes and an intensity one byte. A frame of 64 × 48 is
                // thus 12288 bytes of colour and 3072 of grey.
                colour.append(reinterpret_cast<const char*>(glow.ColorBuf.Row(y)), 4u * Width);
                grey.append(reinterpret_cast<const char*>(glow.Intensity.Row(y)), Width);
            }
            Colour.push_back(colour);
            Grey.push_back(grey);
        }
        // Trace mode and seed go back to their resting values, so that a later use of the core in
        // this process does not inherit them.
        TraceMode = false;
        platform::RandSeed = 0;
    }

    std::string Stream(bool intensity) const
    {
        std::string all;
        // The frames follow one another without header or separator, which is the raw format the
        // tool writes.
        for (const std::string& frame : intensity ? Grey : Colour)
            all += frame;
        return all;
    }
};

// The PNG header's bit depth and colour type: 8 and 3 for indexed, 8 and 0 for grey.
std::pair<int, int> PngKind(const std::string& file)
{
    // The signature takes bytes 0 to 7 and the first chunk's length 8 to 11, so its name IHDR
    // stands at 12. Width and height follow at 16 and 20, bit depth at 24 and colour type at 25,
    // hence the minimum of 26 bytes. The pair of -1 matches no kind a test expects.
    if (file.size() < 26 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || file.compare(12, 4, "IHDR") != 0)
        return {-1, -1};
    return {static_cast<unsigned char>(file[24]), static_cast<unsigned char>(file[25])};
}

// A PNG's pixels laid out as the reference lays them out, or "" when unreadable.
std::string PngPixels(const fs::path& path, bool grey)
{
    QImage image;
    if (!image.load(QString::fromStdString(path.string()), "PNG"))
        return "";
    std::string pixels;
    if (grey) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
        // QImage pads each line to a multiple of four bytes, so the rows are taken one by one at
        // their true width. A grey picture 30 pixels wide has lines of 32 bytes, and the last two
        // must stay out.
        for (int y = 0; y < image.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width());
        return pixels;
    }
    image = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y);
        // The picture holds R, G, B, while the reference holds B, G, R and a fourth byte of 255,
        // so the three are turned round and the fourth is added.
        for (int x = 0; x < image.width(); ++x, p += 3)
            pixels += {char(p[2]), char(p[1]), char(p[0]), char(255)};
    }
    return pixels;
}

// Whether the child has ended, leaving it to be collected by Finish.
bool Ended(pid_t child)
{
    // WNOWAIT leaves the ended child in place, so that its status and resource use can still be
    // fetched. When it is still running, WNOHANG returns success with nothing filled in, and the
    // zeroed si_pid tells the two apart.
    siginfo_t info{};
    return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// The processor time the child has used so far.
std::chrono::milliseconds CpuTime(pid_t child)
{
    // Needs a child that has not been collected yet, since its entry in /proc goes with it. An
    // ended child still waiting for Finish has one.
    std::ifstream in("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(in, line);
    // Fields 14 and 15, user and system time in clock ticks, come after the name's ")".
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // The text begins after the name, so the first word read is field 3, the state. Splitting the
    // whole line would miscount, because a program's name may hold spaces or brackets of its own.
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n >= 14)
            ticks += std::stol(field);
    // With 100 ticks a second, 50 ticks make 500 ms. The figure moves in steps of a tick, so it
    // serves for thresholds and not for fine timing.
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

// Whether the child is blocked in the system call `number`.
bool InSystemCall(pid_t child, long number)
{
    std::ifstream in("/proc/" + std::to_string(child) + "/syscall");
    // For a process that is not blocked the file holds a word instead of a number. Reading a
    // number then fails, and the answer is false.
    long current = -1;
    return in >> current && current == number;
}

// Whether the child holds a file open in `dir` (which may have no name there yet).
bool Writing(pid_t child, const fs::path& dir)
{
    std::error_code ignored;
    // Each entry in the fd folder is a link to the open file's path, and a file without a name
    // still shows the folder it was made in. The captured standard streams lie outside `dir` and
    // so do not count. If the process is gone the listing is empty and the answer is false.
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ignored))
        if (fs::read_symlink(fd.path(), ignored).string().starts_with(dir.string()))
            return true;
    return false;
}

// The most the child has written so far into a file it holds open in `dir`, named
// there or not yet.
std::uintmax_t WrittenSoFar(pid_t child, const fs::path& dir)
{
    std::error_code ignored;
    std::uintmax_t most = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ignored))
        if (fs::read_symlink(fd.path(), ignored).string().starts_with(dir.string())) {
            // The size is asked through the link in /proc, which leads to the open file even when
            // no name for it exists. On failure file_size returns the largest possible number, so
            // the error is checked before the value may count.
            const std::uintmax_t size = fs::file_size(fd.path(), ignored);
            if (!ignored)
                most = std::max(most, size);
        }
    return most;
}

// A filesystem of 1 MB of its own over `dir`, in a mount namespace of this test's
// process alone, gone with it; the reason when it cannot be made.
std::string MountSmallDisk(const fs::path& dir)
{
    // The new namespace holds for this process from here on and for the children it starts later,
    // so the runs see the small disk too. It takes rights that an ordinary user often lacks, in
    // which case the caller skips its test.
    if (unshare(CLONE_NEWNS) != 0)
        return std::string("no mount namespace of its own: ") + std::strerror(errno);
    // Without this step the mount below could spread from the new namespace to the system's own
    // mounts, where they are shared.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("the mounts cannot be made private: ") + std::strerror(errno);
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        return std::string("no tmpfs: ") + std::strerror(errno);
    return {};
}

// Whether the child has stopped (on SIGSTOP).
bool Halted(pid_t child)
{
    std::ifstream in("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(in, line);
    // The state is one letter, two places after the last bracket, as in "17 (name) T". The length
    // is checked first, because the line is empty when the process has gone.
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && line.size() > end + 2 && line[end + 2] == 'T';
}

// `program` with `args` run in `dir` as `how` says: the other tools the messages are
// held against (the shell, cat).
Result RunOther(const Args& program, const fs::path& dir, const Launch& how = {})
{
    // Only standard error is kept, since the tests compare nothing else. If the pipe cannot be
    // made, the result has status -1 and no text.
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::vector<std::string> owned = program;
    std::vector<char*> argv;
    for (std::string& arg : owned)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The pipe takes the place of standard error before the descriptors from 3 upwards are
        // closed, which takes away the originals.
        dup2(fds[1], STDERR_FILENO);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        close_range(3, ~0u, 0);
        for (const std::string& setting : how.Env)
            putenv(const_cast<char*>(setting.c_str()));
        if (how.User && (setgroups(0, nullptr) != 0 || setgid(how.User->pw_gid) != 0 || setuid(how.User->pw_uid) != 0))
            _exit(124);
        if (chdir(dir.c_str()) != 0)
            _exit(121);
        execvp(argv[0], argv.data());
        _exit(122);
    }
    // While the parent held its writing end, the read below would never come to an end. The text
    // is read before the child is waited for, so a long message cannot fill the pipe and block
    // both sides.
    close(fds[1]);
    Result result;
    result.Err = ReadAll(fds[0]);
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A listening Unix socket at `path`, open until the test ends; -1 when it cannot be made.
int ListeningSocket(const fs::path& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The address is zeroed and a name that fills the whole array is refused, so a closing zero
    // byte always follows the path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (fd < 0 || name.size() >= sizeof address.sun_path)
        return -1;
    name.copy(address.sun_path, name.size());
    // bind is what makes the socket file at the path. The descriptor returned has to stay open as
    // long as the test needs something listening there.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Removes everything under the folder `fd` (closed here), however deep, by names
// relative to each folder: paths past PATH_MAX are beyond std::filesystem.
void EmptyFolder(int fd)
{
    // fdopendir takes the descriptor over, and closedir closes it at the end. Only when it fails
    // does it remain to be closed here.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Each entry is first removed as a file, which also takes away links without following
        // them. On a folder this fails, and the code below goes into it.
        if (unlinkat(fd, name.c_str(), 0) == 0)
            continue;
        const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            // A folder without write permission would not let its entries go, so it is opened up
            // for the owner first. The recursive call closes `sub`, after which the emptied folder
            // can be removed by its name. One descriptor stays open for each level on the way
            // down.
            fchmod(sub, 0700);
            EmptyFolder(sub);
            unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        }
    }
    closedir(dir);
}

// How long an interrupted run may take to end: a ring or two of the frame it is in,
// some milliseconds, with a margin for a loaded machine of two cores (the sanitizers
// make every ring a few times slower). Each run interrupted would go on for half a
// minute or more.
constexpr std::chrono::milliseconds InterruptLimit = AddressSanitizer ? 10s : 5s;

// Each test gets a fresh folder to run in; what is left in it is part of the result.
class RenderTool : public ScratchFolder {
protected:
    RenderTool() : ScratchFolder("nivra-render") {}

    // The order counts: the small disk is detached first, which uncovers the folder beneath it,
    // then the folder is made accessible and emptied, and the base class removes the rest.
    void TearDown() override
    {
        std::error_code ignored;
        // Detaching works even while something still uses the mount, where a plain unmount would
        // fail as busy and leave the folder impossible to remove.
        if (Mounted)
            umount2(Dir.c_str(), MNT_DETACH);
        fs::permissions(Dir, fs::perms::owner_all, ignored);
        // Locked folders and paths too long for std::filesystem go first.
        EmptyFolder(open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ScratchFolder::TearDown();
    }

    // The same `how` goes to both halves, which is what makes the captures match. Tests that must
    // act on a running child call Start and Finish themselves.
    Result Run(const Args& args, const Launch& how = {}) { return Finish(Start(args, Dir, how), Dir, how); }

    // Finish, but a child still running after `limit` is killed and reported as late.
    Result FinishWithin(pid_t child, std::chrono::milliseconds limit, const Launch& how = {})
    {
        // Looks without collecting, so Finish can still take the status. A child that is late gets
        // SIGKILL, which it can neither catch nor ignore, so the wait in Finish comes to an end.
        // Its Signal is then SIGKILL, and Late tells that the test sent it.
        const bool ended = WaitFor([&] { return Ended(child); }, limit);
        if (!ended)
            kill(child, SIGKILL);
        Result result = Finish(child, Dir, how);
        result.Late = !ended;
        return result;
    }

    // The names in the run's folder, sorted.
    std::vector<std::string> Files() const
    {
        // Lists one level only: a folder appears by its name, its contents do not. The set does
        // the sorting that comparisons with a fixed list rely on.
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Dir))
            names.insert(entry.path().filename().string());
        return {names.begin(), names.end()};
    }

    bool Mounted = false; // Dir is a small disk of its own
};

std::string Describe(const Result& r)
{
    std::ostringstream os;
    os << "exit " << r.Status << ", signal " << r.Signal << (r.Late ? ", killed late" : "") << ", stderr \"" << r.Err
       << "\"";
    return os.str();
}

} // namespace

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
    const Case cases[] = {
        // Seed 0 at the window's size: the window's first animation.
        {{}, 252, 252, 0, 1, false, false, ""},
        {{"--frames", "12", "--size", "64x48", "--seed", "7"}, 64, 48, 7, 12, false, false, ""},
        {{"--size", "40", "--seed", "4294967295", "--frames", "3"}, 40, 40, 4294967295u, 3, false, false, ""},
        // The width rounded down, an odd height.
        {{"--size", "67x33", "--frames", "4", "--intensity"}, 67, 33, 0, 4, false, true, ""},
        {{"--size", "64x48", "--trace"}, 64, 48, 0, 1, true, false, ""},
        {{"--size", "48", "--trace", "--intensity", "--seed", "3"}, 48, 48, 3, 1, true, true, ""},
        {{"--size", "64x48", "--frames", "5", "--seed", "7", "--out", "glow.raw"},
         64,
         48,
         7,
         5,
         false,
         false,
         "glow.raw"},
        {{"--format", "raw", "--out", "glow.png", "--size", "32", "--intensity", "--frames", "2"},
         32,
         32,
         0,
         2,
         false,
         true,
         "glow.png"},
        {{"--out", "-", "--size", "16x1"}, 16, 1, 0, 1, false, false, ""},
        // "%%" is a lone percent sign; a name need not be text.
        {{"--out", "100%%.raw", "--size", "16"}, 16, 16, 0, 1, false, false, "100%.raw"},
        {{"--out", "caf\xe9.raw", "--size", "16"}, 16, 16, 0, 1, false, false, "caf\xe9.raw"},
    };
    // Each case starts in an emptied folder, so the list of files at its end belongs to that run
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        for (const std::string& name : Files())
            fs::remove(Dir / name);
        const Result r = Run(c.args);
        ASSERT_EQ(r.Status, 0) << Describe(r);
        EXPECT_EQ(r.Err, "");
        const std::string expected = Reference(c.w, c.h, c.seed, c.frames, c.trace).Stream(c.intensity);
        // One branch is a stored string and the other a new one, so the expression yields a
        // temporary, whose life the reference extends to the end of the loop body.
        const std::string& got = c.file.empty() ? r.Out : Slurp(Dir / c.file);
        // The size is compared apart from the bytes, since a number says more in a failure than
        // megabytes of pixels would. Twelve frames of 64 × 48 must give 12 × 12288 = 147456 bytes.
        EXPECT_EQ(got.size(), expected.size());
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
        // Only the files a run should leave are listed: a name without a number holds the last
        // frame alone, so three frames to still.png make one file with frame 3.
        std::vector<std::pair<std::string, int>> files; // name and frame number
    };
    const Case cases[] = {
        {{"--size", "64x48", "--frames", "3", "--out", "still.png"}, 64, 48, 0, 3, false, false, {{"still.png", 3}}},
        {{"--size", "64x48", "--frames", "3", "--intensity", "--out", "grey.png"},
         64,
         48,
         0,
         3,
         false,
         true,
         {{"grey.png", 3}}},
        {{"--size", "64x48", "--frames", "3", "--seed", "9", "--out", "glow-%04d.png"},
         64,
         48,
         9,
         3,
         false,
         false,
         {{"glow-0001.png", 1}, {"glow-0002.png", 2}, {"glow-0003.png", 3}}},
        {{"--size", "30", "--frames", "2", "--intensity", "--out", "i%d.png"},
         30,
         30,
         0,
         2,
         false,
         true,
         {{"i1.png", 1}, {"i2.png", 2}}},
        // Once the glow fills the field, a frame's file can be smaller than the one before.
        {{"--size", "32", "--frames", "12", "--out", "s-%02d.png"},
         32,
         32,
         0,
         12,
         false,
         false,
         {{"s-01.png", 1},
          {"s-02.png", 2},
          {"s-03.png", 3},
          {"s-04.png", 4},
          {"s-05.png", 5},
          {"s-06.png", 6},
          {"s-07.png", 7},
          {"s-08.png", 8},
          {"s-09.png", 9},
          {"s-10.png", 10},
          {"s-11.png", 11},
          {"s-12.png", 12}}},
        {{"--trace", "--size", "64", "--out", "trace.png"}, 64, 64, 0, 1, true, false, {{"trace.png", 1}}},
        {{"--trace", "--out", "t-%02d.png", "--intensity"}, 252, 252, 0, 1, true, true, {{"t-01.png", 1}}},
        {{"--format", "png", "--out", "pic.img", "--size", "32"}, 32, 32, 0, 1, false, false, {{"pic.img", 1}}},
        {{"--format", "PNG", "--out", "PIC.IMG", "--size", "32"}, 32, 32, 0, 1, false, false, {{"PIC.IMG", 1}}},
        {{"--out", "100%%.png", "--size", "16"}, 16, 16, 0, 1, false, false, {{"100%.png", 1}}},
        {{"--out", "%%%d-%%.png", "--size", "16", "--frames", "2"},
         16,
         16,
         0,
         2,
         false,
         false,
         {{"%1-%.png", 1}, {"%2-%.png", 2}}},
        // As wide as the PNG library allows.
        {{"--out", "wide.png", "--size", "1000003x1"}, 1000003, 1, 0, 1, false, false, {{"wide.png", 1}}},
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
            // The kind is read from the file itself, because PngPixels converts whatever it loads
            // and would hide a wrong colour type.
            EXPECT_EQ(PngKind(file), std::make_pair(8, c.intensity ? 0 : 3)) << name;
            EXPECT_TRUE(file.ends_with(std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12)))
                << name << " runs on past its end";
            // Frames are numbered from 1 and the vector from 0, so glow-0003.png is compared with
            // element 2.
            const std::string& expected = (c.intensity ? reference.Grey : reference.Colour)[frame - 1];
            EXPECT_TRUE(PngPixels(Dir / name, c.intensity) == expected) << name << " is not frame " << frame;
        }
        // The expected names are sorted as Files sorts its own, so a table row may list them in
        // any order.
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
        // The expected message comes from the same parser called in this process, so this checks
        // that the program passes it on whole, with its prefix and the hint. The next check holds
        // it against a text from the table, which does not depend on the parser.
        EXPECT_EQ(r.Err, "nivra-render: " + ParseRenderOptions(c.Args).Error + "\nTry 'nivra-render --help'.\n");
        EXPECT_NE(r.Err.find(c.Names), std::string::npos) << r.Err;
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
}

TEST_F(RenderTool, OutputFailuresAreReportedWithExitOne)
{
    // This folder stands in the way of the name folder.png and is the only thing that may be there
    // after each case. No missing folder is made, and the numbered sequence stops at its first
    // file.
    fs::create_directory(Dir / "folder.png");
    struct Case {
        Args args;
        std::string message;
    };
    const Case cases[] = {
        {{"--out", "missing/glow.raw"}, "cannot write missing/glow.raw: No such file or directory"},
        {{"--out", "missing/still.png"}, "cannot write missing/still.png: No such file or directory"},
        {{"--out", "missing/glow-%d.png", "--frames", "2"},
         "cannot write missing/glow-1.png: No such file or directory"},
        {{"--out", "folder.png"}, "cannot write folder.png: Is a directory"},
        {{"--out", "folder.png/"}, "cannot write folder.png/: Is a directory"},
        {{"--out", "new/"}, "cannot write new/: Is a directory"},
        {{"--out", "/dev/full", "--frames", "3"}, "cannot write /dev/full: No space left on device"},
        {{"--out", "/dev/full", "--format", "png"}, "cannot write /dev/full: No space left on device"},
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

TEST_F(RenderTool, WhatDoesNotFitInTheMemoryIsRefusedBeforeAnyFrameKeepingTheEarlierFiles)
{
    if (AddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer needs far more address space than the limit leaves";
    for (const Args& args : {Args{"--size", "32", "--out", "still.png"}, Args{"--size", "32", "--out", "still.gif"},
                             Args{"--size", "32", "--frames", "2", "--out", "seq-%d.png"}})
        ASSERT_EQ(Run(args).Status, 0) << Joined(args);
    // A copy of every file's bytes, taken before the limits apply. The cases below aim at the same
    // names, so a file opened or emptied too early would show here.
    std::map<std::string, std::string> before;
    for (const std::string& name : Files())
        before[name] = Slurp(Dir / name);
    // On one processor the run keeps two frames in flight, whatever the machine: a
    // 12000 × 12000 glow with one frame fits under the limit, with both it does not.
    // (About 850 MB and 1000 MB as a PNG sequence, 1050 MB and 1190 MB as a GIF.)
    const struct {
        Args args;
        rlim_t space;
        const char* err;
        bool oneProcessor = false;
    } cases[] = {
        {{"--size", "20000", "--out", "still.png"},
         rlim_t{1} << 30,
         "nivra-render: cannot allocate a 20000 × 20000 glow\n"},
        {{"--size", "12000", "--jobs", "8", "--frames", "20", "--out", "seq-%d.png"},
         rlim_t{925} << 20,
         "nivra-render: cannot allocate a frame of 12000 × 12000\n",
         true},
        {{"--size", "12000", "--jobs", "8", "--frames", "20", "--out", "still.gif"},
         rlim_t{1120} << 20,
         "nivra-render: cannot allocate a frame of 12000 × 12000\n",
         true},
    };
    for (const auto& c : cases) {
        // For the first case, 20000 × 20000 pixels at four bytes are 1.6 GB for the colours alone,
        // past the limit of 2^30 bytes. The other limits, 925 and 1120 times 2^20, are about 970
        // and 1174 MB, each between the needs with one frame in flight and with two.
        const Result r = Run(c.args, {.AddressSpace = c.space, .OneProcessor = c.oneProcessor});
        EXPECT_EQ(r.Status, 1) << Joined(c.args) << Describe(r);
        EXPECT_EQ(r.Err, c.err) << Joined(c.args);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : before) {
            EXPECT_TRUE(Slurp(Dir / name) == bytes) << name << " changed by " << Joined(c.args);
            names.push_back(name);
        }
        EXPECT_EQ(Files(), names) << Joined(c.args);
    }
}

TEST_F(RenderTool, AFullDiskKeepsEveryEarlierFileByteForByte)
{
    if (const std::string why = MountSmallDisk(Dir); !why.empty())
        GTEST_SKIP() << "needs a small filesystem of its own, and mounting one is not allowed here: " << why;
    // Set only once the mount has succeeded, so TearDown does not try to detach a folder that is
    // no mount.
    Mounted = true;
    for (const Args& args :
         {Args{"--size", "64", "--out", "keep.png"}, Args{"--size", "64", "--frames", "3", "--out", "keep.raw"},
          Args{"--size", "64", "--frames", "5", "--out", "keep.gif"},
          Args{"--size", "64", "--frames", "5", "--out", "keep.apng"},
          Args{"--size", "64", "--frames", "5", "--out", "keep.webp"},
          Args{"--size", "16", "--frames", "4", "--out", "seq-%d.png"}})
        ASSERT_EQ(Run(args).Status, 0) << Joined(args);
    // Taken while the disk still has room. Every later check compares all of these files, not just
    // the one a case was about to replace.
    std::map<std::string, std::string> before;
    for (const std::string& name : Files())
        before[name] = Slurp(Dir / name);

    const long page = sysconf(_SC_PAGESIZE);
    const int fill = open((Dir / "fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fill, 0) << std::strerror(errno);
    const std::string block(std::size_t(page), '\0');
    // tmpfs hands out space in whole pages, so writing a page at a time takes the last one as
    // well. The loop ends at the first write that fails, and its errno must be read before another
    // call can change it.
    while (write(fill, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    // Takes the names of the files a case may have added, then adds the earlier files and the
    // filler. The list must match exactly, so a leftover temporary fails it as surely as a missing
    // file.
    const auto expectKept = [&](std::vector<std::string> more) {
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(Slurp(Dir / name) == bytes) << name << " changed";
        for (const auto& entry : before)
            more.push_back(entry.first);
        more.push_back("fill");
        std::sort(more.begin(), more.end());
        EXPECT_EQ(Files(), more) << "nothing else, nothing half-written left beside";
    };

    struct Case {
        Args args;
        std::string failed;
    };
    const Case cases[] = {
        {{"--size", "64", "--seed", "1", "--out", "keep.png"}, "keep.png"},
        {{"--size", "64", "--seed", "1", "--frames", "3", "--out", "keep.raw"}, "keep.raw"},
        {{"--size", "16", "--seed", "1", "--frames", "4", "--out", "seq-%d.png"}, "seq-1.png"},
        {{"--size", "16", "--out", "new.png"}, "new.png"},
        // Frames encoded side by side: the first one written fails, and stops the rest.
        {{"--size", "64", "--seed", "1", "--frames", "30", "--jobs", "4", "--out", "keep.gif"}, "keep.gif"},
        {{"--size", "64", "--seed", "1", "--frames", "30", "--jobs", "4", "--out", "keep.apng"}, "keep.apng"},
        {{"--size", "64", "--seed", "1", "--frames", "30", "--out", "keep.webp"}, "keep.webp"},
        {{"--size", "16", "--seed", "1", "--frames", "40", "--jobs", "8", "--out", "seq-%d.png"}, "seq-1.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.Status, 1) << Describe(r);
        EXPECT_EQ(r.Err, "nivra-render: cannot write " + c.failed + ": No space left on device\n");
        expectKept({});
    }

    // Room for three small pictures: a sequence stops at the first that finds none.
    struct stat info {};
    ASSERT_EQ(fstat(fill, &info), 0);
    // st_blocks counts units of 512 bytes whatever the page size. A filler with 1600 of them on
    // pages of 4096 bytes holds 1600 × 512 / 4096 = 200 pages, and cutting it to 197 frees three.
    const off_t pages = info.st_blocks * 512 / page;
    ASSERT_EQ(ftruncate(fill, (pages - 3) * page), 0);
    close(fill);
    struct Midway {
        Args args;
        std::string failed;
        std::vector<std::string> made; // the files finished before the disk was full
    };
    // Three free pages hold three of the small pictures, one page each, so the fourth is the one
    // that must fail. The long animations outgrow the same space and must leave nothing of
    // themselves.
    const Midway midway[] = {
        {{"--size", "16", "--frames", "10", "--out", "new-%02d.png"},
         "new-04.png",
         {"new-01.png", "new-02.png", "new-03.png"}},
        // With frames in flight beside the one that fails: none of them is kept.
        {{"--size", "16", "--frames", "40", "--jobs", "8", "--out", "par-%02d.png"},
         "par-04.png",
         {"par-01.png", "par-02.png", "par-03.png"}},
        {{"--size", "64", "--frames", "400", "--jobs", "4", "--out", "keep.gif"}, "keep.gif", {}},
        {{"--size", "64", "--frames", "400", "--jobs", "4", "--out", "keep.apng"}, "keep.apng", {}},
        {{"--size", "64", "--frames", "400", "--out", "keep.webp"}, "keep.webp", {}},
    };
    for (const Midway& c : midway) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.Status, 1) << Describe(r);
        EXPECT_EQ(r.Err, "nivra-render: cannot write " + c.failed + ": No space left on device\n");
        expectKept(c.made);
        // Removing the finished pictures gives their three pages back, so the next case starts
        // with the same free space.
        for (const std::string& name : c.made)
            fs::remove(Dir / name);
    }
}

TEST_F(RenderTool, LinksAreLeftToTheKernelAndNeverReplaced)
{
    const std::string frame = Reference(16, 16, 0, 1, false).Stream(false);
    std::ofstream(Dir / "target.raw") << "mine";
    // A link that leads to itself, which the kernel gives up on with its own error.
    fs::create_symlink("loop", Dir / "loop");
    fs::create_symlink("target.raw", Dir / "link.raw");
    fs::create_symlink("missing.raw", Dir / "dangling.raw");
    fs::create_symlink("/dev/null", Dir / "null");
    fs::create_directory(Dir / "sub");
    fs::create_directory_symlink("sub", Dir / "folder");
    struct Case {
        std::string out;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"loop", 1, "nivra-render: cannot write loop: Too many levels of symbolic links\n"},
        {"link.raw", 1,
         "nivra-render: cannot write link.raw: it is a symbolic link; give the name of the file itself\n"},
        {"dangling.raw", 1, "nivra-render: cannot write dangling.raw: it is a symbolic link to a missing file\n"},
        // A link to a device, or in the folders on the way, is the kernel's to follow.
        {"null", 0, ""},
        {"folder/glow.raw", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const Result r = Run({"--size", "16", "--out", c.out});
        EXPECT_EQ(r.Status, c.status) << Describe(r);
        EXPECT_EQ(r.Err, c.err);
    }
    // The refusal must come before anything is opened for writing: had the link been followed, the
    // text in its target would be gone.
    EXPECT_EQ(Slurp(Dir / "target.raw"), "mine");
    for (const char* link : {"loop", "link.raw", "dangling.raw", "null", "folder"})
        EXPECT_TRUE(fs::is_symlink(Dir / link)) << link;
    EXPECT_TRUE(Slurp(Dir / "sub" / "glow.raw") == frame);
    EXPECT_EQ(Files(),
              (std::vector<std::string>{"dangling.raw", "folder", "link.raw", "loop", "null", "sub", "target.raw"}));
}

TEST_F(RenderTool, AnExistingFileIsReplacedWholeAndKeepsItsPermissions)
{
    const std::string frame = Reference(16, 16, 0, 1, false).Stream(false);
    std::ofstream(Dir / "old.raw") << "earlier";
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(Dir / "old.raw", mode);
    // A second name for the same file acts as a witness. Writing in place would change what it
    // shows, while putting a new file under old.raw leaves it with the earlier text.
    fs::create_hard_link(Dir / "old.raw", Dir / "other.raw");
    // The mask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);

    ASSERT_EQ(Run({"--size", "16", "--out", "old.raw"}).Status, 0);
    ASSERT_EQ(Run({"--size", "16", "--out", "new.raw"}).Status, 0);
    EXPECT_TRUE(Slurp(Dir / "old.raw") == frame);
    EXPECT_EQ(Slurp(Dir / "other.raw"), "earlier") << "written into the old file instead of replacing it";
    EXPECT_EQ(fs::status(Dir / "old.raw").permissions(), mode);
    // A new file gets what the mask leaves of 0666, as from a shell: 0644 under a mask of 022. The
    // replaced file above keeps its 0640 whatever the mask is.
    EXPECT_EQ(fs::status(Dir / "new.raw").permissions(), fs::perms(0666 & ~mask));
}

TEST_F(RenderTool, StandardOutputByAnyNameIsWrittenAsItStands)
{
    const std::string frame = Reference(16, 16, 0, 1, false).Stream(false);
    for (const std::string out : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(out);
        {
            SCOPED_TRACE("a file opened for appending, as by >>");
            // The stream is a temporary that closes at the end of the statement, so the text is in
            // the file before it is opened again for appending.
            std::ofstream(Dir / "log") << "head\n";
            const int log = open((Dir / "log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(log, 0);
            const Result r = Run({"--size", "16", "--out", out}, {.Out = log});
            close(log);
            EXPECT_EQ(r.Status, 0) << Describe(r);
            // The head must still be there. Opening the name anew and emptying the file, or
            // replacing it, would lose what the shell's >> promises to keep.
            EXPECT_TRUE(Slurp(Dir / "log") == "head\n" + frame);
            EXPECT_EQ(Files(), std::vector<std::string>{"log"});
            fs::remove(Dir / "log");
        }
        {
            SCOPED_TRACE("a pipe");
            int pipeFds[2];
            ASSERT_EQ(pipe(pipeFds), 0);
            const Launch how{.Out = pipeFds[1]};
            const pid_t child = Start({"--size", "16", "--out", out}, Dir, how);
            // From here the child holds the last writing end, so the read below ends when the
            // child does.
            close(pipeFds[1]);
            const std::string got = ReadAll(pipeFds[0]);
            close(pipeFds[0]);
            const Result r = Finish(child, Dir, how);
            EXPECT_EQ(r.Status, 0) << Describe(r);
            EXPECT_TRUE(got == frame);
        }
    }
}

TEST_F(RenderTool, AClosedPipeEndsTheRunQuietlyAsSigpipeWould)
{
    struct Case {
        Args args;
        bool ignored; // SIGPIPE ignored from the start, as some shells and services leave it
    };
    // Far more frames than anyone reads: the run ends only because the reader goes.
    const Args raw = {"--size", "64", "--frames", "1000000"};
    const Args gif = {"--size", "64", "--frames", "1000000", "--format", "gif", "--jobs", "2"};
    const Args png = {"--size", "2000", "--skip", "300", "--format", "png"}; // one write, far larger than a pipe holds
    const Args apng = {"--size", "64", "--frames", "1000000", "--format", "apng", "--jobs", "2"};
    // A WebP is written after its last frame: these 800 kB are more than a pipe holds.
    const Args webp = {"--skip", "300", "--frames", "20", "--format", "webp"};
    const Case cases[] = {{raw, false}, {gif, false}, {png, false}, {apng, false}, {webp, false},
                          {raw, true},  {gif, true},  {apng, true}, {webp, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args) + (c.ignored ? ", SIGPIPE ignored" : ""));
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        Launch how{.Out = pipeFds[1]};
        if (c.ignored)
            how.Ignored = {SIGPIPE};
        const pid_t child = Start(c.args, Dir, how);
        close(pipeFds[1]);
        char head[100]; // as `head -c 100` reads it
        std::size_t got = 0;
        // Reads until 100 bytes are there, the pipe ends or an error comes. A failed read adds 0
        // instead of -1, and its negative count stops the loop.
        for (ssize_t n = 1; got < sizeof head && n > 0; got += std::size_t(std::max<ssize_t>(n, 0)))
            n = read(pipeFds[0], head + got, sizeof head - got);
        // This was the last reading end, as the child closed its inherited copy before it became
        // the program. Its next write therefore meets a broken pipe; with a copy left in the child
        // it would block for ever on a full one.
        close(pipeFds[0]);
        const Result r = Finish(child, Dir, how);
        EXPECT_EQ(got, sizeof head);
        // What a shell shows as 141 either way.
        if (c.ignored) {
            EXPECT_EQ(r.Signal, 0) << Describe(r);
            // With the signal ignored the write fails instead of killing the run, which must then
            // exit with the code itself: SIGPIPE is 13, and 128 + 13 = 141.
            EXPECT_EQ(r.Status, 128 + SIGPIPE) << Describe(r);
        } else {
            EXPECT_EQ(r.Signal, SIGPIPE) << Describe(r);
        }
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
}

TEST_F(RenderTool, APictureIntoAPipeIsTheFileByteForByte)
{
    const Args cases[] = {
        {"--size", "96x64", "--frames", "40", "--format", "png"},
        {"--size", "96x64", "--frames", "40", "--format", "png", "--intensity", "--out", "-"},
        {"--size", "96x64", "--frames", "40", "--format", "gif", "--loop", "2"},
        {"--size", "96x64", "--frames", "40", "--format", "gif", "--jobs", "3", "--out", "/dev/stdout"},
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(Joined(args));
        const bool gif = std::find(args.begin(), args.end(), "gif") != args.end();
        const std::string name = gif ? "glow.gif" : "glow.png";
        Args toFile = args;
        // The file name is added behind the case's own arguments, some of which already hold an
        // --out. The test relies on the later one counting.
        toFile.insert(toFile.end(), {"--out", name});
        const Result file = Run(toFile);
        ASSERT_EQ(file.Status, 0) << Describe(file);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const Launch how{.Out = pipeFds[1]};
        const pid_t child = Start(args, Dir, how);
        close(pipeFds[1]);
        // The pipe is emptied before Finish waits. The other way round, output larger than the
        // pipe holds would leave both sides waiting for each other.
        const std::string piped = ReadAll(pipeFds[0]);
        close(pipeFds[0]);
        const Result r = Finish(child, Dir, how);
        EXPECT_EQ(r.Status, 0) << Describe(r);
        EXPECT_EQ(r.Err, "");
        EXPECT_TRUE(piped == Slurp(Dir / name)) << piped.size() << " bytes through the pipe";
        EXPECT_EQ(Files(), std::vector<std::string>{name}) << "nothing else is written";
        fs::remove(Dir / name);
    }
}

TEST_F(RenderTool, AFailedWriteToStandardOutputEndsTheRunWithOne)
{
    for (const Args& args :
         {Args{"--format", "png"}, Args{"--format", "gif", "--frames", "3"}, Args{"--frames", "3"}}) {
        SCOPED_TRACE(Joined(args));
        // Every write to /dev/full fails for want of space, which gives a failing output without
        // filling a disk.
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        const Result r = Run(args, {.Out = full});
        close(full);
        EXPECT_EQ(r.Status, 1) << Describe(r);
        EXPECT_EQ(r.Err, "nivra-render: cannot write to standard output: No space left on device\n");
    }
}

// The threads of a running process, from /proc; 0 once it is gone.
int Threads(pid_t child)
{
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:"))
            return std::atoi(line.c_str() + 8);
    return 0;
}

TEST_F(RenderTool, NoMoreEncodersStartThanTheProcessorsTheRunMayUse)
{
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // Counts the processors this test is allowed, not those in the machine, so that the bound
    // below also holds in a container or under taskset.
    const int processors = CPU_COUNT(&set); // the child inherits them
    for (const std::string format : {"gif", "png"}) {
        SCOPED_TRACE(format);
        const std::string out = format == "gif" ? "glow.gif" : "glow-%d.png";
        const pid_t child = Start({"--frames", "1000000", "--jobs", "1024", "--out", out}, Dir);
        // The encoders all start before the glow's thread; watch for a while once it runs.
        int most = 0;
        // Stopping at the first sight of three threads would miss encoders that start later, so
        // the highest count is gathered for at least half a second.
        const auto end = std::chrono::steady_clock::now() + 500ms;
        WaitFor(
            [&] {
                most = std::max(most, Threads(child));
                return most >= 3 && std::chrono::steady_clock::now() > end;
            },
            10s);
        kill(child, SIGTERM);
        const Result r = Finish(child, Dir);
        EXPECT_EQ(r.Signal, SIGTERM) << Describe(r);
        EXPECT_GE(most, 3) << "the writer, the glow and at least one encoder";
        // With four processors at most six threads may ever be seen, although 1024 jobs were asked
        // for.
        EXPECT_LE(most, processors + 2) << "the writer, the glow and one encoder a processor";
        for (const std::string& name : Files())
            fs::remove(Dir / name);
    }
}

TEST_F(RenderTool, NoFramesGoOntoATerminal)
{
    for (const Args& args : {Args{}, Args{"--out", "-"}, Args{"--trace", "--intensity"}, Args{"--format", "png"},
                             Args{"--format", "gif", "--frames", "3"}}) {
        SCOPED_TRACE(Joined(args));
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const Launch how{.Out = slave};
        const pid_t child = Start(args, Dir, how);
        // Once the test's own slave side is closed, the child's is the last, and its end is what
        // lets the read from the master return.
        close(slave);
        const std::string shown = ReadAll(master); // until the child is gone
        close(master);
        const Result r = Finish(child, Dir, how);
        EXPECT_EQ(r.Status, 2) << Describe(r);
        EXPECT_EQ(r.Err,
                  "nivra-render: standard output is a terminal: give --out FILE, or send the frames into a pipe\n");
        EXPECT_EQ(shown, "");
    }
}

TEST_F(RenderTool, ProgressShowsOnATerminalForMoreThanAHandfulOfFrames)
{
    struct Case {
        int frames;
        std::string ending; // how the terminal's text ends; "" for no text at all
    };
    // The terminal itself turns the closing line feed into a carriage return and a line feed,
    // which is why the text read from it ends in both. Twenty frames bring progress and eight
    // bring none.
    const Case cases[] = {
        {20, "\rnivra-render: frame 20 of 20\r\n"}, // each update overwrites the line
        {8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // Only the messages go to the terminal. They are read from its master side, and the Err of
        // the result stays empty.
        const Launch how{.Err = slave};
        const pid_t child =
            Start({"--size", "32", "--frames", std::to_string(c.frames), "--out", "glow.raw"}, Dir, how);
        close(slave);
        const std::string shown = ReadAll(master);
        close(master);
        const Result r = Finish(child, Dir, how);
        EXPECT_EQ(r.Status, 0) << Describe(r);
        if (c.ending.empty())
            EXPECT_EQ(shown, "");
        else
            EXPECT_TRUE(shown.starts_with("\rnivra-render: frame 1 of 20") && shown.ends_with(c.ending)) << shown;
        // Showing progress must not cost any frames: twenty of 32 × 32 are 20 × 4096 = 81920
        // bytes.
        EXPECT_EQ(Slurp(Dir / "glow.raw").size(), std::size_t(c.frames) * 32 * 32 * 4);
    }
}

TEST_F(RenderTool, AnInterruptEndsTheRunAndLeavesNoFile)
{
    const Args endless = {"--size", "64", "--frames", "100000000"};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("writing a file, signal " + std::to_string(signal));
        Args args = endless;
        args.insert(args.end(), {"--out", "glow.raw"});
        const pid_t child = Start(args, Dir);
        // A signal sent at once could arrive before the file is open and prove nothing about its
        // removal, so the test waits until the child holds one in the folder.
        EXPECT_TRUE(WaitFor([&] { return Writing(child, Dir); }, 10s)) << "the run never started writing";
        kill(child, signal);
        const Result r = Finish(child, Dir);
        // The run has to die of the signal itself and not exit with a code, so that a calling
        // shell sees that it was interrupted.
        EXPECT_EQ(r.Signal, signal) << Describe(r);
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("stuck on a reader that has stopped reading");
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const Launch how{.Out = pipeFds[1]};
        const pid_t child = Start(endless, Dir, how);
        close(pipeFds[1]);
        char first;
        // One byte shows that writing has begun. Nothing more is read, so the pipe fills and the
        // child blocks in a write, where the signal has to reach it.
        EXPECT_EQ(read(pipeFds[0], &first, 1), 1);
        kill(child, SIGINT);
        const Result r = Finish(child, Dir, how);
        // Closed only after the child has ended. Closing it earlier would break the pipe, and
        // SIGPIPE could end the run in place of the interrupt.
        close(pipeFds[0]);
        EXPECT_EQ(r.Signal, SIGINT) << Describe(r);
        EXPECT_EQ(r.Err, "");
    }
    {
        SCOPED_TRACE("waiting for a reader that never comes");
        ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
        const pid_t child = Start({"--out", "fifo"}, Dir);
        // Opening a FIFO for writing blocks until someone opens it for reading. Seeing the child
        // inside openat shows that it has come to that point, where a handler that only sets a
        // flag may not be enough to end it.
        EXPECT_TRUE(WaitFor([&] { return InSystemCall(child, SYS_openat); }, 10s)) << "it never waited for a reader";
        kill(child, SIGINT);
        const Result r = FinishWithin(child, 10s);
        EXPECT_EQ(r.Signal, SIGINT) << Describe(r);
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(Files(), std::vector<std::string>{"fifo"});
    }
}

TEST_F(RenderTool, AnInterruptInsideALongFrameEndsItAtOnceAndLeavesNoFile)
{
    // One trace run of this size takes half a minute, a single ring a few milliseconds.
    for (const std::string out : {"trace.png", "trace.raw"}) {
        SCOPED_TRACE(out);
        const pid_t child = Start({"--trace", "--size", "4000", "--out", out}, Dir);
        // Half a second of work is far past the setting up: the ring walk is under way.
        EXPECT_TRUE(WaitFor([&] { return CpuTime(child) >= 500ms || Ended(child); }, 60s));
        kill(child, SIGINT);
        // With a frame of half a minute, a run that looked for the signal only between frames
        // would still be at work when this limit passes. It would be killed and marked late.
        const Result r = FinishWithin(child, InterruptLimit);
        EXPECT_FALSE(r.Late) << "still running " << InterruptLimit.count() << " ms after the interrupt";
        EXPECT_EQ(r.Signal, SIGINT) << Describe(r);
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
}

TEST_F(RenderTool, EverySignalThatEndsTheRunLeavesTheEarlierFileAndNothingElse)
{
    const std::string earlier = "old\n";
    struct Case {
        std::string name;
        int signal;
        Launch how;
        // Under AddressSanitizer these cases leave the signal and the messages unchecked, but the
        // files are still checked.
        bool fault;     // a fault's signal, which a sanitizer may take over and report
        int orElse = 0; // another signal it may end with
    };
    // Sent by another process or the terminal; the processor time limit sends its own.
    std::vector<Case> cases = {
        {"SIGQUIT (Ctrl-\\)", SIGQUIT, {}, false},
        {"SIGALRM", SIGALRM, {}, false},
        {"SIGUSR1", SIGUSR1, {}, false},
        {"SIGUSR2", SIGUSR2, {}, false},
        {"SIGXCPU", SIGXCPU, {}, false},
        {"SIGVTALRM", SIGVTALRM, {}, false},
        {"SIGPROF", SIGPROF, {}, false},
        {"SIGPOLL", SIGPOLL, {}, false},
        {"SIGPWR", SIGPWR, {}, false},
        {"SIGSTKFLT", SIGSTKFLT, {}, false},
        {"SIGSYS", SIGSYS, {}, false},
        {"SIGRTMIN", SIGRTMIN, {}, false},
        {"SIGRTMAX", SIGRTMAX, {}, false},
        {"SIGABRT", SIGABRT, {}, false},
        {"SIGSEGV", SIGSEGV, {}, true},
        {"SIGBUS", SIGBUS, {}, true},
        {"SIGFPE", SIGFPE, {}, true},
        {"SIGILL", SIGILL, {}, true},
        {"a second of processor time under ulimit -S -t 1", 0, {.Limits = {{RLIMIT_CPU, 1}}}, false},
    };
    // What no program can catch leaves nothing only where the file has no name until
    // it is complete, and a numbered sequence names each frame for a moment.
    const int unnamed = open(Dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // This open asks whether the filesystem can hold a file without a name. Where it cannot, a
    // temporary has a visible name, which SIGKILL gives no chance to remove, so these two cases
    // are left out.
    if (unnamed >= 0) {
        close(unnamed);
        cases.push_back({"SIGKILL", SIGKILL, {}, false});
        // Linux sends SIGKILL at once when the hard limit is the soft one.
        cases.push_back(
            {"prlimit --cpu=1", SIGKILL, {.Limits = {{RLIMIT_CPU, 1}}, .HardLimits = true}, false, SIGXCPU});
    }
    for (const std::string out : {"keep.raw", "keep-%d.png"}) {
        for (const Case& c : cases) {
            if (c.signal == SIGKILL && out != "keep.raw")
                continue;
            SCOPED_TRACE(out + ", " + c.name);
            const std::string kept = out == "keep.raw" ? out : "keep-1.png";
            for (const std::string& name : Files())
                fs::remove(Dir / name);
            std::ofstream(Dir / kept) << earlier;
            const pid_t child = Start({"--size", "64", "--frames", "100000000", "--out", out}, Dir, c.how);
            EXPECT_TRUE(WaitFor([&] { return Writing(child, Dir) || Ended(child); }, 10s)) << "never started writing";
            // Where a limit is set, the kernel sends the signal and the test just waits. A case
            // with signal 0 expects SIGXCPU, the one that follows from the soft limit.
            if (c.signal && c.how.Limits.empty())
                kill(child, c.signal);
            const Result r = FinishWithin(child, 20s);
            const int expected = c.signal ? c.signal : SIGXCPU;
            if (!(c.fault && AddressSanitizer)) {
                EXPECT_TRUE(r.Signal == expected || (c.orElse && r.Signal == c.orElse)) << Describe(r);
                EXPECT_EQ(r.Err, "");
            }
            EXPECT_FALSE(r.Late);
            if (out == "keep.raw") {
                // The new frames had been going into a file of their own for some time, so the old
                // text shows that nothing touches the earlier name before the run is complete.
                EXPECT_EQ(Slurp(Dir / kept), earlier);
                EXPECT_EQ(Files(), std::vector<std::string>{kept}) << "something left beside it";
            } else {
                // The frames written before the signal stay, each one whole; the one under way goes.
                std::vector<std::string> names = Files();
                // If there are n files and each of keep-1.png to keep-n.png is among them, there
                // can be neither a gap nor a stray temporary.
                for (std::size_t n = 1; n <= names.size(); ++n) {
                    const std::string name = "keep-" + std::to_string(n) + ".png";
                    EXPECT_TRUE(std::count(names.begin(), names.end(), name))
                        << "no " << name << " among " << names.size();
                }
            }
        }
    }
}

TEST_F(RenderTool, AFileSizeLimitIsAWriteErrorThatKeepsTheEarlierFile)
{
    const std::string earlier = "old\n";
    struct Case {
        Args args;
        rlim_t limit;     // bytes a file may hold
        std::string kept; // the earlier file, or "" for standard output
        std::string message;
    };
    // ulimit -f 100, and a tenth of it for single PNG frames of a few kB.
    const Case cases[] = {
        {{"--frames", "100", "--out", "keep.raw"}, 100 * 1024, "keep.raw", "cannot write keep.raw: File too large"},
        {{"--skip", "300", "--out", "keep.png"}, 1024, "keep.png", "cannot write keep.png: File too large"},
        {{"--skip", "300", "--frames", "3", "--out", "keep-%d.png"},
         1024,
         "keep-1.png",
         "cannot write keep-1.png: File too large"},
        {{"--frames", "100"}, 100 * 1024, "", "cannot write to standard output: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        for (const std::string& name : Files())
            fs::remove(Dir / name);
        // The limit counts bytes. One raw frame of 252 × 252 is 254016 bytes, so 100 × 1024 =
        // 102400 is passed within the first frame.
        Launch how{.Limits = {{RLIMIT_FSIZE, c.limit}}};
        // Stands in for the shell's redirection: the test opens the file and the child writes
        // through the descriptor it inherits. The size limit holds for that file just the same.
        if (c.kept.empty())
            how.Out = open((Dir / "shell.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        else
            std::ofstream(Dir / c.kept) << earlier;
        const Result r = Run(c.args, how);
        if (how.Out >= 0)
            close(how.Out);
        // By default SIGXFSZ would kill a process that writes past the limit. Ending without a
        // signal shows that the run took the failure as an ordinary write error and reported it.
        EXPECT_EQ(r.Signal, 0) << Describe(r);
        EXPECT_EQ(r.Status, 1) << Describe(r);
        EXPECT_EQ(r.Err, "nivra-render: " + c.message + "\n");
        if (c.kept.empty()) {
            // As the shell's > leaves it: everything up to the limit.
            EXPECT_EQ(fs::file_size(Dir / "shell.raw"), c.limit);
        } else {
            EXPECT_EQ(Slurp(Dir / c.kept), earlier);
            EXPECT_EQ(Files(), std::vector<std::string>{c.kept}) << "something left beside it";
        }
    }
}

TEST_F(RenderTool, AReplacedFileKeepsItsOwnerAndGroupWhereTheSystemAllows)
{
    const passwd* nobody = Nobody();
    if (geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root and the user nobody, to give files to another owner and to run as one";
    const std::string frame = Reference(16, 16, 0, 1, false).Stream(false);
    // Root may give the new file any owner; nobody may give it only its own group.
    fs::permissions(Root, fs::perms(0755));
    fs::create_directory(Dir / "shared");
    // The folder belongs to nobody, so both runners can make files in it and replace those of
    // another owner.
    ASSERT_EQ(chown((Dir / "shared").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    struct Case {
        std::string name;
        const passwd* runner;
        uid_t owner;
        gid_t group;
        mode_t mode;
        uid_t ownerAfter;
        gid_t groupAfter;
    };
    // Root can keep owner and group in every case. Nobody becomes the owner of what it writes, so
    // the owner after its runs is nobody, and the mode is kept all the same.
    const Case cases[] = {
        {"root replaces nobody's file", nullptr, nobody->pw_uid, nobody->pw_gid, 0664, nobody->pw_uid, nobody->pw_gid},
        {"root replaces a file of another group", nullptr, 0, nobody->pw_gid, 0640, 0, nobody->pw_gid},
        {"nobody replaces root's file of its group", nobody, 0, nobody->pw_gid, 0666, nobody->pw_uid, nobody->pw_gid},
        {"nobody replaces root's file of root's group", nobody, 0, 0, 0666, nobody->pw_uid, nobody->pw_gid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Dir / "shared" / "glow.raw";
        std::ofstream(file) << "earlier";
        ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
        // The mode is set outright after the file is made, since the mask would have cut bits such
        // as group write from it.
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        const Result r = Run({"--size", "16", "--out", "shared/glow.raw"}, {.User = c.runner});
        EXPECT_EQ(r.Status, 0) << Describe(r);
        EXPECT_EQ(r.Err, "");
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_TRUE(Slurp(file) == frame);
        EXPECT_EQ(info.st_uid, c.ownerAfter);
        EXPECT_EQ(info.st_gid, c.groupAfter);
        // The mask 07777 keeps the permission bits and drops the file type, which st_mode holds as
        // well.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        fs::remove(file);
    }
}

TEST_F(RenderTool, AFolderRenamedDuringTheRunTakesItsFileAlongAndNothingIsLeftBehind)
{
    // A run whose file is open from the start and written only at the end.
    const Args args = {"--size", "64", "--skip", "20000", "--out", "sub/o.raw"};
    fs::create_directory(Dir / "sub");
    ASSERT_EQ(Run(args).Status, 0);
    // The first, undisturbed run supplies the bytes to compare with: one frame of 64 × 64 × 4 =
    // 16384.
    const std::string frame = Slurp(Dir / "sub" / "o.raw");
    ASSERT_EQ(frame.size(), 64u * 64 * 4);
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "then interrupted" : "then finished");
        fs::remove_all(Dir / "sub");
        fs::remove_all(Dir / "sub2");
        fs::create_directory(Dir / "sub");
        const pid_t child = Start(args, Dir);
        EXPECT_TRUE(WaitFor([&] { return Writing(child, Dir / "sub") || Ended(child); }, 10s));
        // Freezing the child gives the two folder changes a fixed place in its run. The signal
        // takes effect a little later than kill returns, so the test waits until the state shows
        // it.
        kill(child, SIGSTOP);
        EXPECT_TRUE(WaitFor([&] { return Halted(child) || Ended(child); }, 10s));
        // mv sub sub2; mkdir sub
        fs::rename(Dir / "sub", Dir / "sub2");
        fs::create_directory(Dir / "sub");
        // The child has to be woken before the interrupt can do anything, as a stopped process
        // acts on SIGINT only once it continues.
        kill(child, SIGCONT);
        if (interrupted)
            kill(child, SIGINT);
        const Result r = FinishWithin(child, 60s);
        if (interrupted) {
            EXPECT_EQ(r.Signal, SIGINT) << Describe(r);
        } else {
            EXPECT_EQ(r.Status, 0) << Describe(r);
            EXPECT_TRUE(Slurp(Dir / "sub2" / "o.raw") == frame) << "not the whole frame where the folder went";
        }
        EXPECT_EQ(r.Err, "");
        // A run that kept the path as text and opened it again at the end would put its file here,
        // in the new folder of the old name.
        EXPECT_TRUE(fs::is_empty(Dir / "sub"));
        std::vector<std::string> moved;
        for (const fs::directory_entry& entry : fs::directory_iterator(Dir / "sub2"))
            moved.push_back(entry.path().filename().string());
        // The finished run leaves its one file where the folder went, the interrupted one nothing
        // at all, not even a temporary.
        EXPECT_EQ(moved, interrupted ? std::vector<std::string>{} : std::vector<std::string>{"o.raw"});
    }
}

TEST_F(RenderTool, APathAsLongAsTheShellWritesIsWritten)
{
    // 16 folders of 254 characters and a name of 5: 4085 characters, 10 short of PATH_MAX.
    const std::string folder(254, 'd');
    std::string path;
    // The folders are made one inside the other from an open descriptor, so no call gets a long
    // path. After the loop `fd` stands for the deepest one.
    int fd = open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int n = 0; n < 16; ++n) {
        ASSERT_EQ(mkdirat(fd, folder.c_str(), 0755), 0) << std::strerror(errno);
        const int next = openat(fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        path += folder + "/";
    }
    path += "g.raw";
    // Each level adds 254 characters and a slash: 16 × 255 + 5 = 4085. A temporary name much
    // longer than g.raw beside it would pass the limit, which is what the run must cope with.
    ASSERT_EQ(path.size(), 4085u);
    // The first argument after the command text becomes $0, so the path needs no quoting. The
    // shell's success shows that the system accepts a path this long, and it leaves an old file to
    // replace.
    const Result shell = RunOther({"sh", "-c", "echo old > \"$0\"", path}, Dir);
    ASSERT_EQ(shell.Status, 0) << shell.Err;

    const Result r = Run({"--size", "16", "--out", path});
    EXPECT_EQ(r.Status, 0) << Describe(r);
    EXPECT_EQ(r.Err, "");
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, and `fd` is still needed to open the picture,
    // so the listing works on a duplicate.
    DIR* deepest = fdopendir(dup(fd));
    ASSERT_NE(deepest, nullptr);
    // The second character of "." is the closing zero and that of ".." is a dot, so the test below
    // leaves out just these two. A hidden temporary such as ".x" would be listed.
    while (const dirent* entry = readdir(deepest))
        if (entry->d_name[0] != '.' || entry->d_name[1] > '.')
            names.push_back(entry->d_name);
    closedir(deepest);
    EXPECT_EQ(names, std::vector<std::string>{"g.raw"});
    const int file = openat(fd, "g.raw", O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(ReadAll(file) == Reference(16, 16, 0, 1, false).Stream(false));
    close(file);
    close(fd);
}

TEST_F(RenderTool, OutputMessagesNameTheTrueCause)
{
    // As root, the run is nobody's, for whom permissions count.
    const passwd* user = geteuid() == 0 ? Nobody() : nullptr;
    if (geteuid() == 0 && !user)
        GTEST_SKIP() << "running as root, for whom no folder is locked, and there is no user nobody to run as";
    // The user nobody has to pass through the test's root folder to reach the one the run works
    // in.
    fs::permissions(Root, fs::perms(0755));
    fs::create_directory(Dir / "locked");
    std::ofstream(Dir / "locked" / "glow.raw") << "mine";
    fs::permissions(Dir / "locked" / "glow.raw", fs::perms(0666));
    // The folder is locked only after the file in it has been made. That file stays writable by
    // everyone, so a refusal can come from the folder alone.
    fs::permissions(Dir / "locked", fs::perms(0555));
    fs::create_directory(Dir / "lo\x1b[2Jck");
    fs::permissions(Dir / "lo\x1b[2Jck", fs::perms(0555));
    const int listening = ListeningSocket(Dir / "sock");
    ASSERT_GE(listening, 0) << std::strerror(errno);
    fs::permissions(Dir / "sock", fs::perms(0777));
    const Launch how{.User = user};
    // A shell's > on the socket fails with the same reason.
    const Result shell = RunOther({"sh", "-c", ": > sock"}, Dir, how);
    EXPECT_NE(shell.Err.find("No such device or address"), std::string::npos) << shell.Err;

    struct Case {
        Args args;
        std::string message;
    };
    const Case cases[] = {
        // The folder refuses the new file, whether or not the name exists and is writable.
        {{"--out", "locked/glow.raw"}, "cannot create a file in locked/: Permission denied"},
        {{"--out", "locked/new.raw"}, "cannot create a file in locked/: Permission denied"},
        {{"--out", "locked/seq-%d.png"}, "cannot create a file in locked/: Permission denied"},
        {{"--out", "locked//still.png"}, "cannot create a file in locked//: Permission denied"},
        {{"--out", "/proc/self/comm"}, "cannot create a file in /proc/self/: No such file or directory"},
        // Opened as the shell opens it.
        {{"--out", "sock"}, "cannot write sock: No such device or address"},
        // Control characters escaped, as coreutils shows them.
        {{"--out", "nope/\x1b[2Jx.png"}, "cannot write 'nope/'$'\\033''[2Jx.png': No such file or directory"},
        {{"--out", "nope/two\nlines.raw"}, "cannot write 'nope/two'$'\\n''lines.raw': No such file or directory"},
        {{"--out", "lo\x1b[2Jck/new.raw"}, "cannot create a file in 'lo'$'\\033''[2Jck/': Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Run(c.args, how);
        EXPECT_EQ(r.Status, 1) << Describe(r);
        EXPECT_EQ(r.Err, "nivra-render: " + c.message + "\n");
        // The last character is the line's own newline and is left out. Anywhere else a byte below
        // 0x20, or 0x7f, could steer the terminal that shows the message.
        EXPECT_TRUE(std::none_of(r.Err.begin(), r.Err.end() - 1, [](unsigned char b) { return b < 0x20 || b == 0x7f; }))
            << "a control character reaches the terminal";
        EXPECT_EQ(Slurp(Dir / "locked" / "glow.raw"), "mine");
        EXPECT_EQ(Files(), (std::vector<std::string>{"lo\x1b[2Jck", "locked", "sock"}));
    }
    close(listening);
}

TEST_F(RenderTool, AFolderThatMayBeWrittenButNotReadTakesTheFile)
{
    const passwd* user = geteuid() == 0 ? Nobody() : nullptr;
    if (geteuid() == 0 && !user)
        GTEST_SKIP() << "running as root, who reads every folder, and there is no user nobody to run as";
    fs::permissions(Root, fs::perms(0755));
    fs::create_directory(Dir / "blind");
    if (user) {
        // The run will be nobody's, so the folder has to be nobody's too, or its permissions for
        // the owner would not apply.
        ASSERT_EQ(chown((Dir / "blind").c_str(), user->pw_uid, user->pw_gid), 0);
    }
    // Mode 0300 lets the owner enter the folder and change its entries but not list it or open it
    // for reading.
    fs::permissions(Dir / "blind", fs::perms(0300));
    // The same name comes twice on purpose: the first run makes the file, the second has to
    // replace it, and both must do so without reading the folder.
    for (const std::string out : {"blind/glow.raw", "blind/glow.raw", "blind/seq-%d.png"}) {
        SCOPED_TRACE(out);
        const Result r = Run({"--size", "16", "--out", out}, {.User = user});
        EXPECT_EQ(r.Status, 0) << Describe(r);
        EXPECT_EQ(r.Err, "");
    }
    // Reading is allowed again before the checks, which need to list the folder, and before
    // TearDown, which has to empty it.
    fs::permissions(Dir / "blind", fs::perms(0700));
    EXPECT_TRUE(Slurp(Dir / "blind" / "glow.raw") == Reference(16, 16, 0, 1, false).Stream(false));
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir / "blind"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"glow.raw", "seq-1.png"}));
}

TEST_F(RenderTool, NamesInMessagesAreQuotedAsCoreutilsQuotesThem)
{
    // cat's complaint about a missing file is the oracle, in a plain and a UTF-8 locale.
    const std::string names[] = {
        "nope/plain.raw",   "nope/a b.raw",
        "nope/it's.raw",    "nope/\x1b[2Jx.raw",
        "nope/tab\t.raw",   "nope/caf\xc3\xa9.raw",
        "nope/caf\xe9.raw", "nope/\xc2\x85.raw",
        "nope/\x7f.raw",    "nope/$HOME.raw",
        "nope/~x.raw",      "~/x.raw",
        "#x.raw/y",         "nope/{",
        "{/x.raw",          "nope/a:b.raw",
        "nope/\"q\".raw",
    };
    for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
        const Launch how{.Env = {locale}};
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(locale) + " " + name);
            const Result cat = RunOther({"cat", "--", name}, Dir, how);
            const std::string head = "cat: ", tail = ": No such file or directory\n";
            ASSERT_TRUE(cat.Err.starts_with(head) && cat.Err.ends_with(tail)) << cat.Err;
            // What is left between "cat: " and the closing reason is the name as cat quotes it, so
            // "cat: nope/plain.raw: No such file or directory" gives nope/plain.raw.
            std::string quoted = cat.Err.substr(head.size(), cat.Err.size() - head.size() - tail.size());
            // No shell stands between the test and the program, so "$HOME" and "~" arrive as plain
            // characters. The format is given because some of the names have no ending to tell it.
            const Result r = Run({"--format", "raw", "--out", name}, how);
            EXPECT_EQ(r.Status, 1) << Describe(r);
            EXPECT_EQ(r.Err, "nivra-render: cannot write " + quoted.append(tail));
        }
    }
}

TEST_F(RenderTool, SignalsIgnoredAtTheStartStayIgnored)
{
    struct Case {
        std::string name;
        Launch how;
        int signal;
    };
    const Case cases[] = {
        {"a hang-up under nohup", {.Through = {"nohup"}}, SIGHUP},
        {"Ctrl-C for a script's background job", {.Ignored = {SIGINT}}, SIGINT},
        {"an ignored termination request", {.Ignored = {SIGTERM}}, SIGTERM},
        {"an ignored Ctrl-\\", {.Ignored = {SIGQUIT}}, SIGQUIT},
        {"an ignored alarm", {.Ignored = {SIGALRM}}, SIGALRM},
        {"an ignored user signal", {.Ignored = {SIGUSR1}}, SIGUSR1},
        {"an ignored processor time signal", {.Ignored = {SIGXCPU}}, SIGXCPU},
        {"an ignored abort", {.Ignored = {SIGABRT}}, SIGABRT},
    };
    // The whole output is 200 × 16384 = 3276800 bytes, far more than a pipe holds by default. The
    // child is therefore still blocked on its output when the signal is sent.
    const std::size_t frames = 200, frameBytes = 64 * 64 * 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        Launch how = c.how;
        how.Out = pipeFds[1];
        const pid_t child = Start({"--size", "64", "--frames", std::to_string(frames)}, Dir, how);
        close(pipeFds[1]);
        // Under way, and unable to end before the rest is read.
        char first;
        EXPECT_EQ(read(pipeFds[0], &first, 1), 1);
        kill(child, c.signal);
        const std::string rest = ReadAll(pipeFds[0]);
        close(pipeFds[0]);
        const Result r = Finish(child, Dir, how);
        EXPECT_EQ(r.Status, 0) << Describe(r);
        EXPECT_EQ(r.Err, "");
        // The byte read earlier counts too. The full length shows that the ignored signal neither
        // ended the run nor cost it a frame.
        EXPECT_EQ(1 + rest.size(), frames * frameBytes);
    }
}

TEST_F(RenderTool, HelpAndVersionGoToStandardOutput)
{
    const std::string version = "nivra-render " NIVRA_VERSION "\n"
                                "Copyright (c) The nivra authors.\n"
                                "Licence: MIT <https://opensource.org/licenses/MIT>\n"
                                "This is free software: you are free to change and redistribute it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n";
    struct Case {
        Args args;
        std::string out;
    };
    // The last case shows that a request for help wins over a wrong argument that comes after it.
    const Case cases[] = {
        {{"--help"}, std::string(RenderUsage())},
        {{"--version"}, version},
        {{"--size", "32", "--help", "--bogus"}, std::string(RenderUsage())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.Status, 0) << Describe(r);
        EXPECT_EQ(r.Out, c.out);
        EXPECT_EQ(r.Err, "");

        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        // The same request with an output that cannot take it has to fail, so that a script is not
        // told that text was written when it was lost.
        const Result failed = Run(c.args, {.Out = full});
        close(full);
        EXPECT_EQ(failed.Status, 1) << Describe(failed);
        EXPECT_EQ(failed.Err, "nivra-render: cannot write to standard output: No space left on device\n");
    }
    EXPECT_NE(RenderUsage().find("--format png|gif|apng|webp|raw|pam"), std::string_view::npos);
}

TEST_F(RenderTool, MemoryStaysFlatHoweverManyFramesAreWritten)
{
    if (AddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer holds freed memory back, so the peak grows anyway";
    struct Case {
        Args args;
        std::string frames, few;
    };
    const Case cases[] = {
        {{"--out", "/dev/null"}, "400", "1"},
        // Encoders take their buffers as they first work: past the frames in flight
        // (two for each of the four), the peak must not grow.
        {{"--out", "glow-%d.png", "--jobs", "4"}, "400", "40"},
        {{"--out", "glow.gif", "--jobs", "4"}, "400", "40"},
        {{"--intensity", "--out", "glow.raw"}, "400", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        Args many = c.args, once = c.args;
        many.insert(many.end(), {"--frames", c.frames});
        once.insert(once.end(), {"--frames", c.few});
        // The short run gives the base: program, libraries and the buffers the encoders take
        // anyway. Only the growth from there to the long run is judged, so the test needs no fixed
        // figure for the whole.
        const Result small = Run(once);
        const Result large = Run(many);
        ASSERT_EQ(small.Status, 0) << Describe(small);
        ASSERT_EQ(large.Status, 0) << Describe(large);
        // A 252 × 252 frame is 62 to 254 kB: keeping one a frame would pass 8 MB.
        EXPECT_LT(large.MaxRssKb - small.MaxRssKb, 8 * 1024)
            << small.MaxRssKb << " kB, then " << large.MaxRssKb << " kB";
    }
}

TEST_F(RenderTool, EveryNumberOfJobsWritesTheSameBytes)
{
    const Args cases[] = {
        {"--size", "64x48", "--frames", "24", "--seed", "3", "--out", "seq-%02d.png"},
        {"--size", "40", "--frames", "17", "--intensity", "--out", "grey-%d.png"},
        {"--skip", "280", "--frames", "6", "--out", "full-%d.png"},
        {"--size", "32", "--frames", "9", "--out", "last.png"},
        {"--size", "64x48", "--frames", "40", "--seed", "3", "--out", "glow.gif"},
        {"--size", "480x400", "--skip", "50", "--frames", "12", "--intensity", "--fps", "50", "--loop", "5", "--out",
         "glow.gif"},
        {"--size", "96x80", "--trace", "--out", "trace.gif"},
    };
    for (const Args& c : cases) {
        SCOPED_TRACE(Joined(c));
        // Holds the files of the run with one job, which comes first in the list, and every later
        // run has to match both names and bytes.
        std::map<std::string, std::string> first;
        // 1024 starts no more encoders than there are processors.
        for (const char* jobs : {"1", "2", "8", "1024"}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs);
            for (const std::string& name : Files())
                fs::remove(Dir / name);
            Args args = c;
            args.insert(args.end(), {"--jobs", jobs});
            const Result r = Run(args);
            ASSERT_EQ(r.Status, 0) << Describe(r);
            EXPECT_EQ(r.Err, "");
            std::map<std::string, std::string> files;
            for (const std::string& name : Files())
                files[name] = Slurp(Dir / name);
            if (first.empty())
                first = files;
            else
                EXPECT_TRUE(files == first) << "other files or other bytes than with --jobs 1";
        }
        // Without this check, a case whose runs all wrote nothing would pass, since empty lists
        // are equal.
        EXPECT_FALSE(first.empty());
    }
}

TEST_F(RenderTool, AParallelSequenceWritesANameThatIsAPipeOrADeviceAsOneEncoderWould)
{
    // Every other frame is made on the encoders; these two the writer opens itself.
    const Args args = {"--size", "32", "--frames", "4", "--out", "f-%d.png"};
    Args one = args;
    one.insert(one.end(), {"--jobs", "1"});
    // A plain run with one encoder supplies the expected bytes, after which its files make room
    // for the link and the FIFO of the same names.
    const Result first = Run(one);
    ASSERT_EQ(first.Status, 0) << Describe(first);
    std::map<std::string, std::string> expected;
    for (const std::string& name : Files())
        expected[name] = Slurp(Dir / name);
    ASSERT_EQ(expected.size(), 4u);
    for (const std::string& name : Files())
        fs::remove(Dir / name);

    fs::create_symlink("/dev/null", Dir / "f-2.png");
    const fs::path fifo = Dir / "f-3.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read3;
    // Opening the FIFO for reading blocks until there is a writer, so it needs a thread of its own
    // beside the run. The text it gathers may be looked at only after the join.
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
            read3.append(buffer, std::size_t(n));
        close(fd);
    });
    Args many = args;
    many.insert(many.end(), {"--jobs", "4"});
    // A run that never gets past the FIFO is killed after this time, so the test fails instead of
    // hanging.
    const Result r = FinishWithin(Start(many, Dir), 20s);
    // A reader still waiting, when the run never opened the pipe, is let go.
    if (const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
        close(fd);
    reader.join();
    EXPECT_EQ(r.Status, 0) << Describe(r);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(Files(), (std::vector<std::string>{"f-1.png", "f-2.png", "f-3.png", "f-4.png"}));
    // Both names must still be what they were. Finishing a picture under a temporary name and
    // renaming it, as suits an ordinary file, would have replaced them.
    EXPECT_TRUE(fs::is_symlink(Dir / "f-2.png"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(read3 == expected["f-3.png"]) << "the pipe read " << read3.size() << " bytes";
    // Frame 2 went into the device and frame 3 through the FIFO, so just these two are left to
    // compare as files.
    for (const char* name : {"f-1.png", "f-4.png"})
        EXPECT_TRUE(Slurp(Dir / name) == expected[name]) << name << " is not as with --jobs 1";
}

TEST_F(RenderTool, AnInterruptInAParallelRunKeepsTheEarlierFileAndLeavesNoTemporary)
{
    // Frames in flight on four encoders when the signal comes.
    for (const std::string name : {"glow.gif", "glow.apng", "glow.webp"})
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE("an animation over an earlier one, " + name + ", signal " + std::to_string(signal));
            for (const std::string& file : Files())
                fs::remove(Dir / file);
            std::ofstream(Dir / name) << "an earlier animation";
            // A WebP lasts at most 2^31 ms, so a million frames, not a hundred million.
            const char* frames = name.ends_with(".webp") ? "1000000" : "100000000";
            const pid_t child = Start({"--frames", frames, "--jobs", "4", "--out", name}, Dir);
            // Well into the frames: the temporary file holds more than the head, or, for
            // WebP, whose file is written at the end, the encoder has had frames for a while.
            EXPECT_TRUE(WaitFor(
                [&] { return name.ends_with(".webp") ? CpuTime(child) > 300ms : WrittenSoFar(child, Dir) > 100'000; },
                10s))
                << "the run never wrote";
            // The animation is far from complete here, so the earlier file must still stand under
            // its name while the new one has no claim to it yet.
            kill(child, signal);
            const Result r = FinishWithin(child, InterruptLimit);
            EXPECT_EQ(r.Signal, signal) << Describe(r);
            EXPECT_EQ(r.Err, "");
            EXPECT_EQ(Slurp(Dir / name), "an earlier animation");
            EXPECT_EQ(Files(), std::vector<std::string>{name});
        }
    {
        // The writer waits on the encoder of large frames when the signal comes.
        SCOPED_TRACE("large frames on one encoder");
        for (const std::string& name : Files())
            fs::remove(Dir / name);
        const pid_t child =
            Start({"--size", "3000", "--frames", "99999999", "--jobs", "1", "--out", "big-%d.png"}, Dir);
        // The third picture shows that the run is in its steady course, with further frames being
        // made, and not still setting up.
        EXPECT_TRUE(WaitFor([&] { return fs::exists(Dir / "big-3.png"); }, 20s)) << "the run never wrote";
        kill(child, SIGTERM);
        const Result r = FinishWithin(child, InterruptLimit);
        EXPECT_FALSE(r.Late) << "still running " << InterruptLimit.count() << " ms after the signal";
        EXPECT_EQ(r.Signal, SIGTERM) << Describe(r);
        EXPECT_EQ(r.Err, "");
        const std::vector<std::string> names = Files();
        // Counting up to the number of files finds a gap, as a missing file reads as "" and is no
        // PNG. The check of the ending finds a picture that was cut off.
        for (std::size_t n = 1; n <= names.size(); ++n) {
            const std::string file = Slurp(Dir / ("big-" + std::to_string(n) + ".png"));
            EXPECT_EQ(PngKind(file), std::make_pair(8, 3)) << "big-" << n << ".png is missing or no PNG";
            EXPECT_TRUE(file.ends_with(std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12)))
                << "big-" << n << ".png is cut short";
        }
    }
    {
        SCOPED_TRACE("a numbered sequence");
        for (const std::string& name : Files())
            fs::remove(Dir / name);
        // The earlier file has the number of the very last frame, which the run does not reach, so
        // it must survive as it is.
        std::ofstream(Dir / "f-99999999.png") << "an earlier picture";
        const pid_t child = Start({"--frames", "99999999", "--jobs", "4", "--out", "f-%d.png"}, Dir);
        EXPECT_TRUE(WaitFor([&] { return Files().size() > 30; }, 10s)) << "the run never wrote";
        kill(child, SIGINT);
        const Result r = FinishWithin(child, InterruptLimit);
        EXPECT_EQ(r.Signal, SIGINT) << Describe(r);
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(Slurp(Dir / "f-99999999.png"), "an earlier picture");
        // Frames 1 … n, each one whole, and nothing else.
        const std::vector<std::string> names = Files();
        // One of the names is the earlier picture, so 31 files would mean 30 frames written.
        const int written = int(names.size()) - 1;
        ASSERT_GE(written, 20);
        // The number of frames finished before the signal differs from run to run, so the
        // reference is computed only now, for just as many.
        const Reference reference(252, 252, 0, written, false);
        std::set<std::string> expected = {"f-99999999.png"};
        for (int n = 1; n <= written; ++n)
            expected.insert("f-" + std::to_string(n) + ".png");
        // As a set of exact names this allows no gap: a later frame that finished early on another
        // encoder must not be left behind without the ones before it.
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << "a temporary, or a gap";
        for (int n = 1; n <= written; ++n)
            EXPECT_TRUE(PngPixels(Dir / ("f-" + std::to_string(n) + ".png"), false)
                        == reference.Colour[std::size_t(n - 1)])
                << "f-" << n << ".png is not frame " << n;
    }
}
