#pragma once

#include <optional>
#include <string>

namespace kestro {

// Where an imaging or configuration tool drops the enrolment line:
// $KESTRO_ENROL_FILE, else ~/.config/kestro-attend/enrol.
std::string enrolment_file_path();

// The enrolment line ("token,server-url", as a registration QR code holds it)
// when `path` is a regular file of this user that neither group nor others
// may read, holding one such line. Absent when there is no file; a file with
// the wrong owner, permissions or content is left alone with one warning
// naming the problem. The token is never logged.
std::optional<std::string> read_enrolment_file(const std::string& path);

}  // namespace kestro
