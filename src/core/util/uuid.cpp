/*
 * Draws 16 random bytes, overwrites the version and variant bits, and writes the result as
 * hyphenated hex.
 */
#include "core/util/uuid.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace kestro {

std::string new_uuid4() {
    // All 122 random bits from the operating system: a fleet's kiosks must
    // never draw the same device code.
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop
    // continues from what is already filled.
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("no random bytes from the operating system");
        }
        filled += static_cast<std::size_t>(n);
    }
    // The version digit becomes 4 (0xFF turns into 0x4F) and the variant digit 8, 9, a or b (0xFF
    // turns into 0xBF).
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes give groups of 8-4-4-4-12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += HEX[bytes[i] >> 4];
        out += HEX[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace kestro
