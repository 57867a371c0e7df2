// Where the render tool's bytes go. A regular file (or a new one) is written beside
// its final name and renamed into place by Commit, so a failed or interrupted run
// never leaves half a file under that name. Standard output and anything that is not
// a regular file (a pipe, a terminal, /dev/null) are written straight through.
#pragma once

#include <QSaveFile>

#include <cstddef>
#include <memory>
#include <string>

class OutputFile {
public:
    // Opens `path`, "-" being standard output. False, with Error() set, when it cannot be.
    bool Open(const std::string& path);
    // All `size` bytes, or false with Error() set.
    bool Write(const void* data, std::size_t size);
    // Finishes the output: a file is renamed into place. Without it a file is dropped.
    bool Commit();

    // The destination is a terminal.
    bool IsTerminal() const;
    // The reader of a pipe went away: not worth a message.
    bool PipeClosed() const { return Closed; }
    // "cannot write PATH: reason"
    const std::string& Error() const { return Message; }

    ~OutputFile();

private:
    bool Fail(const std::string& reason);

    std::string Path;
    std::unique_ptr<QSaveFile> File; // a regular file, written beside its name
    int Stream = -1;                 // otherwise a descriptor written straight through
    bool OwnStream = false;
    bool Closed = false;
    std::string Message;
};
