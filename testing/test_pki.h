#pragma once

#include <string>
#include <vector>

namespace kestro::test {

// A certificate authority and a server certificate signed by it, as PEM files.
struct Pki {
    std::string ca_file;
    std::string cert_file;
    std::string key_file;
};

// Makes a fresh CA named `ca_name` and a server certificate for `names`
// (IP addresses or host names) in `dir`. Throws std::runtime_error.
Pki make_test_pki(const std::string& dir, const std::string& ca_name = "Kestro Test CA",
                  const std::vector<std::string>& names = {"127.0.0.1", "localhost"});

}  // namespace kestro::test
