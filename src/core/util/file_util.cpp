/*
 * Writes, appends, locks and reads files through POSIX calls, reporting failed ones as errno
 * values or a status. An atomic write fills a temporary file beside its target and renames it
 * over; remove_interrupted_writes later recognises leftovers by the ending that mkstemp gave them.
 * Locking moves a symbolic link aside and then opens without following links, so one that appears
 * in between is refused. Reading examines the opened descriptor rather than the path, so type,
 * owner and text all belong to the same file.
 */
#include "core/util/file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/util/unique_handle.h"

namespace kestro {

namespace {

// Writes all of `text`; the errno of a failed write, else 0.
int write_all(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        // A write may take only part of the text, so the loop continues where it stopped; one
        // interrupted by a signal before it wrote anything is repeated.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    return write_file_atomically(path, text, S_IRUSR | S_IWUSR, true);
}

int write_file_atomically(const std::filesystem::path& path, std::string_view text, mode_t mode,
                          bool durable) {
    // In the target's own folder, because rename replaces a file atomically only within one file
    // system.
    std::string temp = (path.parent_path() / (path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return errno;
    // From here a step runs only while error is 0, so the first failure is the one returned and
    // the old file stays in place.
    int error = write_all(fd, text);
    // mkstemp creates the file with mode 0600. fchmod ignores the umask, and the file has its
    // final mode before it appears under its real name.
    if (error == 0 && fchmod(fd, mode) != 0)
        error = errno;
    // Must come before the rename: otherwise a crash could leave the final name on a file whose
    // contents never reached the disk.
    if (error == 0 && durable && fsync(fd) != 0)
        error = errno;
    // Closed even after a failure, but its own error counts only if nothing failed before.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    if (!durable)
        return 0;
    // The rename changes the folder, so the folder is flushed too, for the new name to survive a
    // power loss. A failure here is not reported: the new file is already in place.
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return 0;
}

int append_durably(const std::filesystem::path& path, std::string_view text) {
    // O_APPEND makes each write go to the current end of the file, even when another process has
    // appended since the open.
    const UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return errno;
    if (const int error = write_all(fd.get(), text); error != 0)
        return error;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

bool move_aside_if_link(const std::filesystem::path& path) {
    std::error_code ec;
    // Looks at the link itself, so a dangling link counts too; a missing path gives false.
    if (!std::filesystem::is_symlink(path, ec))
        return false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    std::filesystem::path aside = path;
    aside += ".link-" + std::to_string(seconds);
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        spdlog::error("{} is a symbolic link, not the kiosk's own, and cannot be moved aside: {}",
                      path.string(), ec.message());
    } else {
        spdlog::warn("{} was a symbolic link, not the kiosk's own: moved aside to {}",
                     path.string(), aside.filename().string());
    }
    return true;
}

int lock_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    move_aside_if_link(path);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for its holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // close may change errno, which callers need to tell a held lock from other failures.
        errno = error;
        return -1;
    }
    return fd;
}

int remove_interrupted_writes(const std::filesystem::path& folder, std::string_view suffix) {
    int removed = 0;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty range, so the result is 0.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // The 7 is the dot and six characters. With suffix ".json", "a.json.Ab12Cd" has 13
        // characters: the dot is at 6 and the suffix starts at 1.
        const std::string name = entry.path().filename().string();
        // "<name><suffix>.XXXXXX", as mkstemp makes them.
        if (name.size() < suffix.size() + 7 || name[name.size() - 7] != '.' ||
            name.compare(name.size() - 7 - suffix.size(), suffix.size(), suffix) != 0 ||
            !entry.is_regular_file(ec))
            continue;
        spdlog::info("Removing {}, left by an interrupted write", name);
        if (std::filesystem::remove(entry.path(), ec))
            ++removed;
    }
    return removed;
}

FileContents read_regular_file(const std::filesystem::path& path, ReadLimits limits) {
    FileContents out;
    using Status = FileContents::Status;
    // O_NONBLOCK lets the open of a FIFO without a writer return at once; the type check below
    // then refuses it.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (limits.follow_links ? 0 : O_NOFOLLOW);
    const UniqueFd fd(::open(path.c_str(), flags));
    if (!fd.valid()) {
        out.status = errno == ENOENT ? Status::missing : Status::cannot_open;
        return out;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        out.status = Status::not_regular;
        return out;
    }
    out.owner = info.st_uid;
    out.mode = info.st_mode;
    if (static_cast<std::uintmax_t>(info.st_size) > limits.max_bytes) {
        out.status = Status::too_large;
        return out;
    }
    // Reads to the end of the file rather than for st_size bytes, since the size may change
    // meanwhile and some virtual files report 0.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.status = Status::failed;
            return out;
        }
        if (n == 0)
            break;
        out.text.append(buffer, static_cast<std::size_t>(n));
        if (out.text.size() > limits.max_bytes) {  // grew while being read
            out.text.clear();
            out.status = Status::too_large;
            return out;
        }
    }
    out.status = Status::read;
    return out;
}

}  // namespace kestro
