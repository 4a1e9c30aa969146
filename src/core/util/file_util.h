#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestro {

// Writes `bytes` to `path` so that a crash or a full disk leaves either the
// old file or the new one: a temporary file beside it (`<name>.XXXXXX`, mode
// 0600), flushed to disk, then renamed over it. Returns 0 or the errno of the
// failed step.
int write_file_atomically(const std::filesystem::path& path, std::string_view bytes);
// The same with the file's `mode`; without `durable`, nothing is flushed to
// disk (for a file that is written anew every few seconds): a crash may
// leave the old file, never a half-written one.
int write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                          bool durable);

// Appends `text` to `path` (created 0600) and flushes it to disk; a
// symbolic link there is not followed (ELOOP). Returns 0 or the errno of the
// failed step.
int append_durably(const std::filesystem::path& path, std::string_view text);

// A symbolic link where a file or folder of the kiosk's own should be is
// never followed: it is renamed "<name>.link-<seconds since the epoch>"
// beside it, with a warning. True when one was moved.
bool move_aside_if_link(const std::filesystem::path& path);

// Removes from `folder` the temporary files of atomic writes of files whose
// names end in `suffix` ("<name><suffix>.XXXXXX") that a crash interrupted.
// Gives how many went.
int remove_interrupted_writes(const std::filesystem::path& folder, std::string_view suffix);

// Whether this process holds the lock on `path` (created 0600 if missing,
// with its folder; a symbolic link there is moved aside first, see
// move_aside_if_link): an exclusive flock(2), held while the returned file
// descriptor is open (-1 when another process holds it, or it cannot be
// opened; errno then says which: EWOULDBLOCK for another holder).
int lock_file(const std::filesystem::path& path);

// A file read whole, if it was a regular file of bounded size.
struct FileContents {
    enum class Status {
        read,         // `text` holds the file
        missing,      // no such file
        cannot_open,  // anything else open(2) refused (a link, with no_follow)
        not_regular,  // a directory, a FIFO, a device...
        too_large,    // more than the bound, at the start or while read
        failed,       // a read error
    };
    Status status = Status::failed;
    std::string text;
    uid_t owner = 0;  // of the opened file, once opened
    mode_t mode = 0;
};
struct ReadLimits {
    std::size_t max_bytes = 0;
    bool follow_links = true;
};

// Reads `path` without ever blocking on a FIFO or a device and without
// reading more than the bound (plus one byte to tell a larger file).
FileContents read_regular_file(const std::filesystem::path& path, ReadLimits limits);

}  // namespace kestro
