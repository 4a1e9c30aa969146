#pragma once

// The simulator's people, and the pieces of the server's wire format it
// builds its answers from.

#include <opencv2/core.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/model/json_text.h"
#include "testing/https_server.h"

namespace sim {

using kestro::Json;
using kestro::test::RecordedRequest;
using kestro::test::Reply;

struct PersonInfo {
    std::string id, first, last, code;
    cv::Scalar colour;
};

// The demo people the face events name.
extern const std::vector<PersonInfo> PEOPLE;

std::string random_hex(std::size_t n);
std::string url_decode(const std::string& text);
std::map<std::string, std::string> form_fields(const std::string& text);
// A server keeps a digest of a device's password, not the password.
std::string password_digest(const std::string& password);
std::string utc_now_text();
// A drawn portrait with the person's initials, as a Base64 JPEG.
std::string thumbnail_base64(const PersonInfo& person);
// The server's reply envelope: status, description, return value.
Reply envelope(const std::string& status, const Json& value, int http = 200);

}  // namespace sim
