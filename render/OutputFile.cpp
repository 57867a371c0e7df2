// SPDX-License-Identifier: MIT
#include "OutputFile.h"

#include "Interrupt.h"
#include "Quote.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large writes go in pieces, so an interrupt is seen between two of them.
constexpr std::size_t Piece = std::size_t{1} << 20;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Six letters or digits for a new file's name, from the kernel's random source.
std::string Letters()
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> Counter = 0;
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No random bytes yet, so early in a boot: the process, the time and a count.
        std::uint64_t mix = std::uint64_t(::getpid()) * 0x9E3779B97F4A7C15u
                            ^ std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())
                            ^ (std::uint64_t(++Counter) << 40);
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005u + 1442695040888963407u;
        }
    }
    std::string letters;
    for (const unsigned char byte : bytes)
        letters += Alphabet[byte % (sizeof Alphabet - 1)];
    return letters;
}

} // namespace

bool OutputFile::Open(const std::string& path)
{
    Path = path;
    if (path == "-") {
        Fd = STDOUT_FILENO;
        return true;
    }
    if (path.ends_with('/'))
        return FailWith(EISDIR);
    const std::size_t slash = path.rfind('/');
    Shown = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    Name = path.substr(slash + 1);

    // Read where allowed, so that it can be synced; a folder that may be searched and
    // written but not read takes a new file all the same.
    Folder = ::open(Shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Syncable = Folder >= 0;
    if (Folder < 0 && errno == EACCES)
        Folder = ::open(Shown.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0)
        return FailWith(errno);
    // Anything but a regular file is left to Open: a pipe would wait for its reader.
    struct stat found {};
    if (Quick && ::fstatat(Folder, Name.c_str(), &found, 0) == 0 && !S_ISREG(found.st_mode))
        return false;

    // Opened as a shell's redirection opens it, without truncating: the kernel follows
    // links under its own rules, waits for a pipe's reader, and reports loops.
    int fd;
    while ((fd = ::openat(Folder, Name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (Quick ? O_NONBLOCK : 0))) < 0
           && errno == EINTR) {
        if (Quick)
            return false;
        if (interrupt::Caught())
            interrupt::Resume(); // nothing is written yet: end as the signal would
    }
    struct stat link {};
    if (fd < 0) {
        if (errno != ENOENT)
            return FailWith(errno);
        if (::fstatat(Folder, Name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0)
            return Fail("it is a symbolic link to a missing file");
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return Create(0666 & ~mask, nullptr);
    }

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return FailWith(error);
    }
    if (!S_ISREG(info.st_mode)) {
        if (Quick) {
            ::close(fd);
            return false;
        }
        Fd = fd;
        Own = true;
        return true;
    }
    ::close(fd);
    // /dev/stdout and its like: standard output itself, keeping its offset and append mode.
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) == 0 && SameFile(info, out)) {
        if (Quick)
            return false;
        Fd = STDOUT_FILENO;
        return true;
    }
    if (::fstatat(Folder, Name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
        return FailWith(errno);
    if (S_ISLNK(link.st_mode))
        return Fail("it is a symbolic link; give the name of the file itself");
    return Create(info.st_mode & 0777, &info);
}

bool OutputFile::Create(unsigned mode, const struct stat* earlier)
{
    // Without a name where the file system allows it: then not even SIGKILL, which no
    // program can catch, or the machine going down leaves anything behind. Where it
    // does not, with a name of its own from the start.
    Fd = ::openat(Folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    Unnamed = Fd >= 0;
    if (!Unnamed && Quick)
        return false;
    if (!Unnamed) {
        // A signal handled on another thread waits for the name, or comes first and
        // ends the program before it is made.
        interrupt::BeginNaming();
        const int error = Fresh(false);
        interrupt::EndNaming();
        if (error) {
            Message = "cannot create a file in " + quote::Name(Shown) + ": " + std::strerror(error);
            return false;
        }
    }
    Own = true;
    // The earlier file's owner and group, or its group alone; where the system allows
    // neither, the file is the writer's, with the earlier permissions all the same.
    // The permissions come after, as a change of owner may clear some of them.
    if (earlier && ::fchown(Fd, earlier->st_uid, earlier->st_gid) != 0
        && ::fchown(Fd, static_cast<uid_t>(-1), earlier->st_gid) != 0) {
        // the writer's, without a word
    }
    if (::fchmod(Fd, static_cast<mode_t>(mode)) != 0)
        return FailWith(errno);
    return true;
}

int OutputFile::Fresh(bool link)
{
    // Made and recorded for the signals with every signal held back: one that ended
    // the program in between would leave the name behind.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    const std::string self = "/proc/self/fd/" + std::to_string(Fd);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        Temporary = ".nivra-render-" + Letters();
        if (!link) {
            Fd = ::openat(Folder, Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
            error = Fd >= 0 ? 0 : errno;
        } else {
            // Through /proc, as anyone may; without it, by the file itself, as the
            // kernel allows to some.
            error = ::linkat(AT_FDCWD, self.c_str(), Folder, Temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
            if (error == ENOENT)
                error = ::linkat(Fd, "", Folder, Temporary.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        }
    }
    if (error == 0)
        interrupt::Unfinished(Folder, Temporary.c_str());
    else
        Temporary.clear();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return error;
}

bool OutputFile::OpenUnnamed(const std::string& path)
{
    Quick = true;
    return path != "-" && Open(path) && Unnamed;
}

bool OutputFile::Write(const void* data, std::size_t size)
{
    Synced = false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (interrupt::Caught())
            return Fail("interrupted");
        const ssize_t done = ::write(Fd, bytes, std::min(size, Piece));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            Closed = errno == EPIPE;
            return FailWith(errno);
        }
        if (done == 0) // a device that takes nothing more is full
            return FailWith(ENOSPC);
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool OutputFile::Sync()
{
    Synced = ::fsync(Fd) == 0;
    return Synced || FailWith(errno);
}

bool OutputFile::Commit(bool syncFolder)
{
    if (Temporary.empty() && !Unnamed) {
        if (!Own)
            return true;
        Own = false;
        return ::close(Fd) == 0 || FailWith(errno);
    }
    // The bytes on the disk first: a full disk or a failing one shows here at the
    // latest, and the earlier file is still in place.
    if (!Synced && !Sync())
        return false;
    // The rename, and the name a file without one gets for as long as it takes, in one
    // naming: a signal that removes the file on another thread waits until it is over.
    interrupt::BeginNaming();
    const bool renamed = Rename();
    interrupt::EndNaming();
    return renamed && (!syncFolder || SyncFolder());
}

bool OutputFile::Rename()
{
    if (Unnamed) {
        if (const int error = Fresh(true))
            return FailWith(error);
        Unnamed = false;
    }
    Own = false;
    if (::close(Fd) != 0)
        return FailWith(errno);
    if (interrupt::Caught())
        return Fail("interrupted");
    if (::renameat(Folder, Temporary.c_str(), Folder, Name.c_str()) != 0)
        return FailWith(errno);
    interrupt::Unfinished(-1, nullptr); // only once the name is gone
    Temporary.clear();
    return true;
}

bool OutputFile::SyncFolder()
{
    // The renames onto the disk, where the folder can be synced at all.
    return !Syncable || ::fsync(Folder) == 0 || errno == EINVAL || FailWith(errno);
}

bool OutputFile::SameFolder(const OutputFile& other) const
{
    struct stat mine {
    }, theirs{};
    return ::fstat(Folder, &mine) == 0 && ::fstat(other.Folder, &theirs) == 0 && SameFile(mine, theirs);
}

bool OutputFile::IsTerminal() const
{
    return Fd >= 0 && ::isatty(Fd);
}

OutputFile::~OutputFile()
{
    if (Own)
        ::close(Fd);
    if (!Temporary.empty()) {
        ::unlinkat(Folder, Temporary.c_str(), 0);
        interrupt::Unfinished(-1, nullptr);
    }
    if (Folder >= 0)
        ::close(Folder);
}

bool OutputFile::Fail(const std::string& reason)
{
    Message = Path == "-" ? "cannot write to standard output: " + reason
                          : "cannot write " + quote::Name(Path) + ": " + reason;
    return false;
}

bool OutputFile::FailWith(int error)
{
    return Fail(std::strerror(error));
}
