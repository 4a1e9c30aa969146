#pragma once

#include <optional>
#include <string>

#include "core/api/registration.h"

namespace kestro {

// Where an imaging or configuration tool drops the enrolment line:
// $KESTRO_ENROL_FILE, else ~/.config/kestro-attend/enrol.
std::string enrolment_file_path();

// The registration code of the enrolment file at `path` ("token,server-url",
// as a registration QR code holds it) when `path` is a regular file of this
// user that neither group nor others may read, holding one such line whose
// URL a registration can be tried with. Absent when there is no file; a file
// with the wrong owner, permissions or content is left alone with one warning
// naming the problem. The token is never logged.
std::optional<RegistrationCode> read_enrolment_file(const std::string& path);

// Whether a registration that failed with `error` used up the file: the
// server refused its token or device, and a single-use token must not linger
// on disk. A server not reached leaves the file for the next start.
bool enrolment_file_spent(RegistrationError error);

}  // namespace kestro
