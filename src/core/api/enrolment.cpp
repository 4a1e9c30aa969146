#include "core/api/enrolment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdlib>

#include "core/state/app_paths.h"
#include "core/util/unique_handle.h"

namespace kestro {

namespace {

constexpr std::size_t MAX_ENROLMENT_BYTES = 4096;

}  // namespace

std::string enrolment_file_path() {
    const char* set = std::getenv("KESTRO_ENROL_FILE");
    if (set != nullptr && *set != '\0')
        return set;
    return home_directory() + "/.config/kestro-attend/enrol";
}

std::optional<RegistrationCode> read_enrolment_file(const std::string& path) {
    // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO put there is refused, not followed or waited on.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno != ENOENT)
            spdlog::warn("Enrolment file {} cannot be opened; left alone", path);
        return std::nullopt;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        spdlog::warn("Enrolment file {} is not a regular file; left alone", path);
        return std::nullopt;
    }
    if (info.st_uid != getuid()) {
        spdlog::warn("Enrolment file {} belongs to another user; left alone", path);
        return std::nullopt;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        spdlog::warn("Enrolment file {} may be read by group or others (chmod 600); left alone",
                     path);
        return std::nullopt;
    }
    std::string text(MAX_ENROLMENT_BYTES + 1, '\0');
    const ssize_t n = ::read(fd.get(), text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const bool one_line = text.find_first_of("\r\n") == std::string::npos;
    auto code = parse_registration_code(text);
    if (text.size() > MAX_ENROLMENT_BYTES || !one_line || code.token.empty() || !code.url ||
        code.url->empty()) {
        spdlog::warn("Enrolment file {} does not hold one line \"token,server-url\"; left alone",
                     path);
        return std::nullopt;
    }
    // A line that cannot lead anywhere is the file's fault, not the network's.
    if (!usable_server_url(*code.url)) {
        spdlog::warn(
            "Enrolment file {} does not name a usable server URL (http or https with a host); "
            "left alone",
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
