#pragma once

#include <chrono>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/util/backoff.h"

namespace kestro {

// The operator's code that guards Re-Register and Exit, kept only as a
// salted hash (KESTRO_OPERATOR_CODE_HASH):
//   pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>

// A new hash of `code` with a random salt.
std::string hash_operator_code(std::string_view code);
// Whether `code` is the one `hash` was made from; false for a hash that
// cannot be read. Compared in constant time.
bool operator_code_matches(std::string_view hash, std::string_view code);
// Whether `hash` can be read as a hash of the form above.
bool readable_operator_code_hash(std::string_view hash);

// `kestro-attend --hash-operator-code`: reads the code (digits, 4 to 12)
// from the first line of `in`, prints its hash on `out`. The exit status.
int run_hash_operator_code(std::istream& in, std::ostream& out, std::ostream& err);

// Wrong codes slow down: after the n-th wrong code in a row the next try
// waits 2^(n-1) seconds (1, 2, 4...), at most MAX_WAIT. A right code
// starts the count again.
class OperatorGate {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds MAX_WAIT{300};

    explicit OperatorGate(std::string hash) : hash_(std::move(hash)) {}

    // How long until a code may be tried; zero when now.
    std::chrono::seconds wait(Clock::time_point now) const;
    // False for a wrong code, and for any code while wait() is not zero
    // (then it is not even compared).
    bool try_code(std::string_view code, Clock::time_point now);

  private:
    std::string hash_;
    Backoff backoff_{MAX_WAIT};
};

}  // namespace kestro
