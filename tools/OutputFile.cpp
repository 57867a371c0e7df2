// SPDX-License-Identifier: MIT
#include "OutputFile.h"

#include "Interrupt.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large writes go in pieces, so an interrupt is seen between two of them.
constexpr std::size_t Piece = std::size_t{1} << 20;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
    Folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);

    // Opened as a shell's redirection opens it, without truncating: the kernel follows
    // links under its own rules, waits for a pipe's reader, and reports loops.
    int fd;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)) < 0 && errno == EINTR) {
        if (interrupt::Caught())
            interrupt::Resume(); // nothing is written yet: end as the signal would
    }
    struct stat link {};
    if (fd < 0) {
        if (errno != ENOENT)
            return FailWith(errno);
        if (::lstat(path.c_str(), &link) == 0)
            return Fail("it is a symbolic link to a missing file");
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return Create(0666 & ~mask);
    }

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return FailWith(error);
    }
    if (!S_ISREG(info.st_mode)) {
        Fd = fd;
        Own = true;
        return true;
    }
    ::close(fd);
    // /dev/stdout and its like: standard output itself, keeping its offset and append mode.
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) == 0 && SameFile(info, out)) {
        Fd = STDOUT_FILENO;
        return true;
    }
    if (::lstat(path.c_str(), &link) != 0)
        return FailWith(errno);
    if (S_ISLNK(link.st_mode))
        return Fail("it is a symbolic link; give the name of the file itself");
    return Create(info.st_mode & 0777);
}

bool OutputFile::Create(unsigned mode)
{
    Temporary = (Folder == "/" ? std::string() : Folder) + "/.nivra-render-XXXXXX";
    Fd = ::mkostemp(Temporary.data(), O_CLOEXEC);
    if (Fd < 0) {
        const int error = errno;
        Temporary.clear();
        return FailWith(error);
    }
    Own = true;
    interrupt::Unfinished(Temporary.c_str());
    if (::fchmod(Fd, static_cast<mode_t>(mode)) != 0)
        return FailWith(errno);
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size)
{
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

bool OutputFile::Commit()
{
    if (Temporary.empty()) {
        if (!Own)
            return true;
        Own = false;
        return ::close(Fd) == 0 || FailWith(errno);
    }
    // The bytes on the disk first: a full disk or a failing one shows here at the
    // latest, and the earlier file is still in place.
    if (::fsync(Fd) != 0)
        return FailWith(errno);
    Own = false;
    if (::close(Fd) != 0)
        return FailWith(errno);
    if (interrupt::Caught())
        return Fail("interrupted");
    if (::rename(Temporary.c_str(), Path.c_str()) != 0)
        return FailWith(errno);
    interrupt::Unfinished(nullptr); // only once the name is gone
    Temporary.clear();
    // The rename itself onto the disk, where the folder can be synced at all.
    const int folder = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return FailWith(errno);
    const bool synced = ::fsync(folder) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(folder);
    return synced || FailWith(error);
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
        ::unlink(Temporary.c_str());
        interrupt::Unfinished(nullptr);
    }
}

bool OutputFile::Fail(const std::string& reason)
{
    Message = Path == "-" ? "cannot write to standard output: " + reason : "cannot write " + Path + ": " + reason;
    return false;
}

bool OutputFile::FailWith(int error)
{
    return Fail(std::strerror(error));
}
