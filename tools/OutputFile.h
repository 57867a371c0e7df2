// SPDX-License-Identifier: MIT
// Where the render tool's bytes go. A regular file is written as a new file beside
// its name and renamed over it by Commit once every byte is on the disk, so a failed
// or interrupted run leaves the earlier file exactly as it was. Anything else the
// name opens (a pipe, a device, standard output) is written straight through, as a
// shell's redirection would write it. Names are resolved by the kernel alone, so its
// checks on links apply; a link to a regular file is refused, since replacing the
// file it names would mean resolving the link here.
#pragma once

#include <cstddef>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Opens `path`, "-" being standard output. False, with Error() set, when it cannot be.
    bool Open(const std::string& path);
    // All `size` bytes, or false with Error() set.
    bool Write(const void* data, std::size_t size);
    // Finishes the output: a file is synced and renamed into place. Without it, or
    // once an interrupt has come, a file is dropped.
    bool Commit();

    // The destination is a terminal.
    bool IsTerminal() const;
    // The reader of a pipe went away: not worth a message.
    bool PipeClosed() const { return Closed; }
    // "cannot write PATH: reason"
    const std::string& Error() const { return Message; }

private:
    bool Create(unsigned mode);
    bool Fail(const std::string& reason);
    bool FailWith(int error);

    std::string Path;
    std::string Folder;    // the folder part of Path, where a file is made
    std::string Temporary; // the new file beside Path, until Commit renames it
    int Fd = -1;
    bool Own = false; // Fd is closed here (everything but standard output)
    bool Closed = false;
    std::string Message;
};
