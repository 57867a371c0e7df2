// SPDX-License-Identifier: MIT
// Where the render tool's bytes go. A regular file is written as a new file beside
// its name and renamed over it by Commit once every byte is on the disk, so a failed
// or interrupted run leaves the earlier file exactly as it was; the new file takes
// the earlier one's permissions, and its owner and group where the system allows.
// The folder is opened once, and the new file made, renamed and removed through it
// by its short name alone: a folder renamed during the run takes the file along, and
// a name as long as the system takes is not made too long. Where the file system
// allows, the new file has no name at all until it is complete, so that even a run
// killed outright leaves nothing. Anything else the name
// opens (a pipe, a device, standard output) is written straight through, as a shell's
// redirection would write it. Names are resolved by the kernel alone, so its checks
// on links apply; a link to a regular file is refused, since replacing the file it
// names would mean resolving the link here.
#pragma once

#include <cstddef>
#include <string>

struct stat;

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Opens `path`, "-" being standard output. False, with Error() set, when it cannot be.
    bool Open(const std::string& path);
    // Opens `path` as Open would, but only as a new file without a name, for a regular
    // file or none yet: so without waiting on anything, and without a name that a
    // signal would have to remove, as any thread may. False for anything else, which
    // Open is left to open, or to report.
    bool OpenUnnamed(const std::string& path);
    // All `size` bytes, or false with Error() set.
    bool Write(const void* data, std::size_t size);
    // The bytes written so far onto the disk, ahead of Commit, as any thread may.
    bool Sync();
    // Finishes the output: a file is synced and renamed into place. Without it, or
    // once an interrupt has come, a file is dropped. Without `syncFolder` the rename
    // reaches the disk with the folder's next sync (SyncFolder).
    bool Commit(bool syncFolder = true);
    // The folder of a committed file onto the disk, with every rename in it.
    bool SyncFolder();
    // Both were opened in the same folder.
    bool SameFolder(const OutputFile& other) const;

    // The destination is a terminal.
    bool IsTerminal() const;
    // The reader of a pipe went away: not worth a message.
    bool PipeClosed() const { return Closed; }
    // "cannot write PATH: reason", or "cannot create a file in FOLDER/: reason" when
    // the folder takes no new file; names quoted as coreutils quotes them.
    const std::string& Error() const { return Message; }

private:
    bool Create(unsigned mode, const struct stat* earlier);
    // Commit's rename, a name first for the unnamed Fd.
    bool Rename();
    // A name of its own beside Name, short whatever Name is: for a new empty file made
    // here as Fd, or for the unnamed Fd; 0, or the reason it cannot be had.
    int Fresh(bool link);
    bool Fail(const std::string& reason);
    bool FailWith(int error);

    std::string Path;
    std::string Shown;     // the folder part of Path as given, with its slash: "./" for none
    std::string Name;      // the last part of Path, in Folder
    int Folder = -1;       // the folder where a file is made, from Open on
    bool Syncable = false; // Folder is open for reading, so the rename can be synced
    bool Unnamed = false;  // Fd is a new file in Folder without a name yet (O_TMPFILE)
    bool Quick = false;    // OpenUnnamed: nothing that waits or names a file
    bool Synced = false;   // Sync came after the last Write
    std::string Temporary; // the new file's name in Folder, until Commit renames it
    int Fd = -1;
    bool Own = false; // Fd is closed here (everything but standard output)
    bool Closed = false;
    std::string Message;
};
