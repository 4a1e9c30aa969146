/*
 * Finds the file that holds an enrolment line and turns that line into a registration code. The
 * reader fetches the file in one call, then checks its kind, owner, permissions, shape and server
 * URL in turn; the first check to fail gives the warning and an empty result. Nothing here removes
 * the file: the last function only judges, from a registration's error, whether it is used up.
 */
#include "core/api/enrolment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cstdlib>

#include "core/config/app_paths.h"
#include "core/util/file_util.h"

namespace kestro {

namespace {

constexpr std::size_t MAX_ENROLMENT_BYTES = 4096;

}  // namespace

std::string enrolment_file_path() {
    const char* set = std::getenv("KESTRO_ENROL_FILE");
    // A variable set to nothing counts as unset. Any other value is returned as it stands, so a
    // leading "~" is not expanded here.
    if (set != nullptr && *set != '\0')
        return set;
    return home_directory() + "/.config/kestro-attend/enrol";
}

std::optional<RegistrationCode> read_enrolment_file(const std::string& path) {
    using Status = FileContents::Status;
    // Not following links, and never waiting on a FIFO put there.
    auto file = read_regular_file(path, {.max_bytes = MAX_ENROLMENT_BYTES, .follow_links = false});
    switch (file.status) {
        case Status::missing:
            return std::nullopt;
        case Status::cannot_open:
        case Status::failed:
            spdlog::warn("Enrolment file {} cannot be opened; left alone", path);
            return std::nullopt;
        case Status::not_regular:
            spdlog::warn("Enrolment file {} is not a regular file; left alone", path);
            return std::nullopt;
        case Status::read:
        // Goes on to the owner and permission checks, whose warnings come first; the line check
        // below then turns it down.
        case Status::too_large:
            break;
    }
    if (file.owner != getuid()) {
        spdlog::warn("Enrolment file {} belongs to another user; left alone", path);
        return std::nullopt;
    }
    // Any group or other bit is enough: 0640 leaves 040 and is turned down, 0600 leaves 0.
    if ((file.mode & (S_IRWXG | S_IRWXO)) != 0) {
        spdlog::warn("Enrolment file {} may be read by group or others (chmod 600); left alone",
                     path);
        return std::nullopt;
    }
    std::string& text = file.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // Line ends at the end of the text are gone by now, so one still found means a second line.
    const bool one_line = text.find_first_of("\r\n") == std::string::npos;
    auto code = parse_registration_code(text);
    // The URL must be known to be present before it is dereferenced, here and below.
    if (file.status == Status::too_large || !one_line || code.token.empty() || !code.url ||
        code.url->empty()) {
        spdlog::warn("Enrolment file {} does not hold one line \"token,server-url\"; left alone",
                     path);
        return std::nullopt;
    }
    // A line that cannot lead anywhere is the file's fault, not the network's.
    if (!usable_server_url(*code.url)) {
        spdlog::warn(
            "Enrolment file {} does not name a usable server URL (https with a host, no user "
            "name or password); left alone",
            path);
        return std::nullopt;
    }
    spdlog::info("Enrolling with the line of {}", path);
    return code;
}

bool enrolment_file_spent(RegistrationError error) {
    return error == RegistrationError::invalid_token || error == RegistrationError::invalid_device;
}

}  // namespace kestro
