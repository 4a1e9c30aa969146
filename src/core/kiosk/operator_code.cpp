/*
 * Turns an operator's digit code into a salted PBKDF2 text and later checks typed codes against
 * such a text. Making and checking share one derivation, and stored texts are read by one strict
 * parser, so a text it refuses matches no code. The command-line entry checks the code's form
 * before hashing it. The gate puts a back-off around the check: it asks for the remaining wait,
 * then compares, then records the outcome.
 */
#include "core/kiosk/operator_code.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

#include "core/util/base64.h"

namespace kestro {

namespace {

constexpr std::string_view SCHEME = "pbkdf2-sha256";
constexpr int ITERATIONS = 200000;
constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t HASH_BYTES = 32;

struct Parsed {
    int iterations = 0;
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> hash;
};

// The first three parts must each end in '$' and the fourth must hold none: "a$b$c" fails at its
// third part, and a text with five parts fails at the fourth.
std::optional<Parsed> parse(std::string_view text) {
    std::array<std::string_view, 4> parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto end = text.find('$');
        if ((end == std::string_view::npos) != (i + 1 == parts.size()))
            return std::nullopt;
        parts[i] = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    Parsed out;
    const auto [end, error] =
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), out.iterations);
    // The end check refuses trailing text such as "200000x". The range check refuses negative
    // numbers, which from_chars accepts, and bounds the work of one derive().
    if (parts[0] != SCHEME || error != std::errc() || end != parts[1].data() + parts[1].size() ||
        out.iterations < 1000 || out.iterations > 10'000'000)
        return std::nullopt;
    auto salt = base64_decode(parts[2]);
    auto hash = base64_decode(parts[3]);
    // operator_code_matches compares HASH_BYTES bytes of this vector, so a shorter one would be
    // read past its end.
    if (!salt || !hash || salt->empty() || hash->size() != HASH_BYTES)
        return std::nullopt;
    out.salt = std::move(*salt);
    out.hash = std::move(*hash);
    return out;
}

std::vector<std::uint8_t> derive(std::string_view code, const std::vector<std::uint8_t>& salt,
                                 int iterations) {
    std::vector<std::uint8_t> out(HASH_BYTES);
    if (PKCS5_PBKDF2_HMAC(code.data(), static_cast<int>(code.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

bool usable_code(std::string_view code) {
    return code.size() >= 4 && code.size() <= 12 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string hash_operator_code(std::string_view code) {
    std::vector<std::uint8_t> salt(SALT_BYTES);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random bytes for a salt");
    const auto hash = derive(code, salt, ITERATIONS);
    return std::string(SCHEME) + "$" + std::to_string(ITERATIONS) + "$" + base64_encode(salt) +
           "$" + base64_encode(hash);
}

bool readable_operator_code_hash(std::string_view hash) {
    return parse(hash).has_value();
}

bool operator_code_matches(std::string_view hash, std::string_view code) {
    const auto parsed = parse(hash);
    if (!parsed)
        return false;
    // Uses the stored salt and count, not ITERATIONS, so hashes made before a change of that
    // constant still match.
    const auto derived = derive(code, parsed->salt, parsed->iterations);
    return CRYPTO_memcmp(derived.data(), parsed->hash.data(), HASH_BYTES) == 0;
}

int run_hash_operator_code(std::istream& in, std::ostream& out, std::ostream& err) {
    std::string code;
    std::getline(in, code);
    // getline drops only the '\n'; the '\r' of a CRLF line would fail the digit check.
    if (!code.empty() && code.back() == '\r')
        code.pop_back();
    if (!usable_code(code)) {
        err << "The operator code is 4 to 12 digits, on the first line of standard input"
            << std::endl;
        return 2;
    }
    out << hash_operator_code(code) << std::endl;
    return 0;
}

std::chrono::seconds OperatorGate::wait(Clock::time_point now) const {
    return backoff_.wait(now);
}

bool OperatorGate::try_code(std::string_view code, Clock::time_point now) {
    // Returning before failed() means that a try during the wait does not lengthen it.
    if (wait(now).count() > 0)
        return false;
    if (operator_code_matches(hash_, code)) {
        backoff_.succeeded();
        return true;
    }
    backoff_.failed(now);
    return false;
}

}  // namespace kestro
