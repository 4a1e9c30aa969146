/*
 * Turns a punch into the bytes of its file and back, and makes the ids the files are named by. On
 * the way out encode() builds the plain text and seal() encrypts it; on the way in unseal() checks
 * and decrypts, and decode() reads the fields. The id is bound into the seal, so both directions
 * must be given the same one. Writing throws when random bytes or the cipher fail, while reading
 * answers anything unusable with nullopt. There is no shared state, and no file is touched here.
 */
#include "core/punches/punch_file.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "core/model/json_text.h"
#include "core/util/unique_handle.h"

namespace kestro::punch_file {

namespace {

// An array of exactly four characters without a terminating zero, so `sizeof MAGIC` is the length
// written and compared.
constexpr char MAGIC[4] = {'K', 'P', 'N', '1'};
// GCM's default IV length in OpenSSL, which is why no call sets the length. Another value here
// would need one.
constexpr std::size_t IV_BYTES = 12;
constexpr std::size_t TAG_BYTES = 16;

using CipherContext = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

// Authenticated but not stored: seal() and unseal() must build it alike, or the tag does not
// match.
std::string additional_data(const std::string& id) {
    return std::string(MAGIC, sizeof MAGIC) + id;
}

}  // namespace

// RAND_bytes returns 1 for success; anything else throws, so a key of zeros is never handed out.
Key new_key() {
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw std::runtime_error("no random bytes for a key");
    return key;
}

// The result is 32 bytes longer than the plain text: 4 of magic, 12 of IV and 16 of tag. A plain
// text of 1000 bytes gives 1032.
std::string seal(const Key& key, const std::string& id, const std::string& plain) {
    unsigned char iv[IV_BYTES];
    // A fresh IV for each seal: GCM loses its protection when one key is used twice with the same
    // IV.
    if (RAND_bytes(iv, sizeof iv) != 1)
        throw std::runtime_error("no random bytes for the seal");
    const CipherContext ctx(EVP_CIPHER_CTX_new());
    const std::string aad = additional_data(id);
    std::string out(MAGIC, sizeof MAGIC);
    out.append(reinterpret_cast<const char*>(iv), sizeof iv);
    const std::size_t header = out.size();
    // Brought to its final size before the pointer below is taken, because growing the string
    // later could move its bytes.
    out.resize(header + plain.size() + TAG_BYTES);
    auto* cipher = reinterpret_cast<unsigned char*>(out.data() + header);
    int n = 0;
    int total = 0;
    // The first update has no output buffer, which tells OpenSSL that it is additional data; it
    // has to come before the plain text. Both updates write `n`, and the second one's value is the
    // length that counts.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n,
                          reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &n,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1)
        throw std::runtime_error("sealing failed");
    total = n;
    if (EVP_EncryptFinal_ex(ctx.get(), cipher + total, &n) != 1)
        throw std::runtime_error("sealing failed");
    total += n;
    // The tag exists only once the encryption is finished, and goes straight behind the cipher
    // text.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_BYTES, cipher + total) != 1)
        throw std::runtime_error("sealing failed");
    return out;
}

std::optional<std::string> unseal(const Key& key, const std::string& id,
                                  const std::string& sealed) {
    // An empty plain text gives exactly these 32 bytes, so anything shorter cannot be a seal. The
    // check also keeps the unsigned subtraction below from wrapping round.
    if (sealed.size() < sizeof MAGIC + IV_BYTES + TAG_BYTES ||
        sealed.compare(0, sizeof MAGIC, MAGIC, sizeof MAGIC) != 0)
        return std::nullopt;
    const auto* iv = reinterpret_cast<const unsigned char*>(sealed.data() + sizeof MAGIC);
    const auto* cipher = iv + IV_BYTES;
    const std::size_t cipher_bytes = sealed.size() - sizeof MAGIC - IV_BYTES - TAG_BYTES;
    // A copy, because the control call takes a pointer to non-const data while `sealed` is const.
    std::string tag(sealed.end() - TAG_BYTES, sealed.end());
    const CipherContext ctx(EVP_CIPHER_CTX_new());
    const std::string aad = additional_data(id);
    std::string plain(cipher_bytes, '\0');
    int n = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &n,
                          reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, cipher,
                          static_cast<int>(cipher_bytes)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag.data()) != 1)
        return std::nullopt;
    int last = 0;
    // The tag is compared here. Until this succeeds the decrypted bytes are unproven, so they are
    // dropped and not returned when it fails.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &last) !=
        1)
        return std::nullopt;
    return plain;
}

// The id, the sequence and the resend wish are left out: the first is the file's name, the second
// is read from it, and the third is a mark beside the file.
std::string encode(const KeptPunch& punch) {
    Json header = Json::object();
    header["time"] = punch.time;
    header["timezone"] = punch.timezone;
    header["deviceCode"] = punch.device_code;
    header["capturedAt"] = punch.captured_at;
    header["bootId"] = punch.boot_id;
    header["bootTime"] = punch.boot_time;
    header["offset"] = punch.offset;
    const std::string text = to_json_text(header);
    std::string out;
    const auto size = static_cast<std::uint32_t>(text.size());
    // Highest byte first: a header of 300 bytes is 0x12c and is written as 00 00 01 2c.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((size >> shift) & 0xff));
    out += text;
    out.append(punch.jpeg.begin(), punch.jpeg.end());
    return out;
}

std::optional<KeptPunch> decode(const std::string& plain, const std::string& id) {
    if (plain.size() < 4)
        return std::nullopt;
    std::uint32_t size = 0;
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise turn negative
    // and spoil the higher bits.
    for (int i = 0; i < 4; ++i)
        size = (size << 8) | static_cast<unsigned char>(plain[static_cast<std::size_t>(i)]);
    // Written as a subtraction, which cannot wrap after the check above. The header may take up
    // all that is left, leaving an empty JPEG.
    if (plain.size() - 4 < size)
        return std::nullopt;
    try {
        // Broken JSON, a missing key and a value of the wrong type all throw, and all end in the
        // nullopt below.
        const Json header = parse_json(plain.substr(4, size));
        KeptPunch punch;
        punch.time = header.at("time").get<std::string>();
        punch.timezone = header.at("timezone").get<long>();
        punch.device_code = header.at("deviceCode").get<std::string>();
        punch.captured_at = header.at("capturedAt").get<std::int64_t>();
        // Absent from punches kept before the boot clock was recorded.
        if (header.contains("bootId")) {
            // The three belong together: with bootId there but one of the others missing, the
            // punch does not decode. Without bootId the defaults stay, with boot_time -1 for
            // unknown.
            punch.boot_id = header.at("bootId").get<std::string>();
            punch.boot_time = header.at("bootTime").get<std::int64_t>();
            punch.offset = header.at("offset").get<std::int64_t>();
        }
        punch.jpeg.assign(plain.begin() + 4 + size, plain.end());
        // The sequence is not set here; PunchOutbox::oldest() derives it from the id.
        punch.id = id;
        return punch;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string new_id(std::uint64_t sequence) {
    // The sequence, then a random part so that two outboxes never name two
    // punches alike: sorted names are in sending order.
    std::uint32_t random = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random) != 1)
        throw std::runtime_error("no random bytes for a name");
    // Needs 30 characters at most: 20 digits, a dash, 8 hex digits and the final zero. Sequence 57
    // gives "00000000000000000057-" and the random part. The leading zeros make the order of the
    // texts the order of the numbers.
    char text[48];
    std::snprintf(text, sizeof text, "%020llu-%08x", static_cast<unsigned long long>(sequence),
                  random);
    return text;
}

std::uint64_t sequence_of(std::string_view id) {
    std::uint64_t sequence = 0;
    // At most 20 digits, as many as the largest 64-bit number has. Reading stops at the first
    // character that is no digit, so a whole file name works as well as an id.
    const auto digits = id.substr(0, std::min<std::size_t>(id.size(), 20));
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), sequence);
    // 0 for a name that does not start with a digit or whose number does not fit in 64 bits. The
    // outbox itself gives out sequences from 1 up.
    return error == std::errc() ? sequence : 0;
}

}  // namespace kestro::punch_file
