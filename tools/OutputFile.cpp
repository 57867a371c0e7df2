#include "OutputFile.h"

#include "Interrupt.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool OutputFile::Open(const std::string& path)
{
    Path = path;
    if (path == "-") {
        Stream = STDOUT_FILENO;
        return true;
    }
    // Renaming over a device or a pipe would replace it: those are written in place.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode))
            return Fail("it is a folder");
        Stream = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (Stream < 0)
            return Fail(std::strerror(errno));
        OwnStream = true;
        return true;
    }
    // Qt holds names as text: one that is not text would be written under another name.
    const QString name = QFile::decodeName(path.c_str());
    if (QFile::encodeName(name).toStdString() != path)
        return Fail("the name is not valid UTF-8");
    File = std::make_unique<QSaveFile>(name);
    if (!File->open(QIODevice::WriteOnly))
        return Fail(File->errorString().toStdString());
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size)
{
    if (File) {
        const qint64 count = static_cast<qint64>(size);
        if (File->write(static_cast<const char*>(data), count) != count)
            return Fail(File->errorString().toStdString());
        return true;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (interrupt::Caught())
            return Fail("interrupted");
        const ssize_t done = ::write(Stream, bytes, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            Closed = errno == EPIPE;
            return Fail(std::strerror(errno));
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool OutputFile::Commit()
{
    if (File) {
        const bool done = File->commit();
        if (!done)
            return Fail(File->errorString().toStdString());
        File.reset();
        return true;
    }
    if (OwnStream) {
        OwnStream = false;
        if (::close(Stream) != 0)
            return Fail(std::strerror(errno));
    }
    return true;
}

bool OutputFile::IsTerminal() const
{
    return Stream >= 0 && ::isatty(Stream);
}

OutputFile::~OutputFile()
{
    if (OwnStream)
        ::close(Stream);
    // An uncommitted QSaveFile removes what it wrote beside the final name.
}

bool OutputFile::Fail(const std::string& reason)
{
    Message = Path == "-" ? "cannot write to standard output: " + reason
                          : "cannot write " + Path + ": " + reason;
    return false;
}
