#include "core/punches/punch_file.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro {
namespace {

using namespace punch_file;

std::string with_length(const std::string& header, const std::string& jpeg) {
    const auto n = static_cast<std::uint32_t>(header.size());
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((n >> shift) & 0xff));
    return out + header + jpeg;
}

// The plain text is a stored file format: kiosks upgraded with punches kept
// must still open them, and the layout must not drift.
TEST(PunchFile, TheFormatStaysReadableAcrossVersions) {
    KeptPunch punch;
    punch.jpeg = {0xFF, 0xD8, 0xFF, 0x01};
    punch.time = "2027-01-04 08:01:02";
    punch.timezone = 3600;
    punch.device_code = "D1";
    punch.captured_at = 1799049662;
    punch.boot_id = "b-1";
    punch.boot_time = 5000;
    punch.offset = -250;
    const std::string plain = encode(punch);
    EXPECT_EQ(plain, with_length(R"({"time": "2027-01-04 08:01:02", "timezone": 3600, )"
                                 R"("deviceCode": "D1", "capturedAt": 1799049662, )"
                                 R"("bootId": "b-1", "bootTime": 5000, "offset": -250})",
                                 "\xFF\xD8\xFF\x01"));
    const auto back = decode(plain, "id-1");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->jpeg, punch.jpeg);
    EXPECT_EQ(back->boot_time, 5000);
    EXPECT_EQ(back->offset, -250);
    EXPECT_EQ(back->id, "id-1");

    // Kept before the boot clock was recorded: no bootId, boot time unknown.
    const auto old = decode(with_length(R"({"time":"2026-12-31 23:59:59","timezone":0,)"
                                        R"("deviceCode":"D1","capturedAt":1798761599})",
                                        "J"),
                            "id-0");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->boot_time, -1);
    EXPECT_EQ(old->time, "2026-12-31 23:59:59");

    for (const std::string& broken :
         {std::string("\x00\x00"), with_length("{", ""), with_length(R"({"time":"t"})", ""),
          std::string("\x00\x00\x01\x00{}", 6)}) {
        EXPECT_FALSE(decode(broken, "x")) << broken;
    }
}

TEST(PunchFile, ASealOpensOnlyUnderItsKeyAndId) {
    const Key key = new_key();
    const std::string sealed = seal(key, "id-1", "plain");
    EXPECT_EQ(sealed.substr(0, 4), "KPN1");
    EXPECT_EQ(unseal(key, "id-1", sealed), "plain");
    EXPECT_FALSE(unseal(key, "id-2", sealed));
    EXPECT_FALSE(unseal(new_key(), "id-1", sealed));
    EXPECT_NE(seal(key, "id-1", "plain"), sealed);  // a fresh IV each time
}

TEST(PunchFile, IdsSortInSequenceOrder) {
    const std::string nine = new_id(9);
    const std::string ten = new_id(10);
    EXPECT_LT(nine, ten);
    EXPECT_EQ(sequence_of(nine), 9u);
    EXPECT_EQ(sequence_of(ten), 10u);
    EXPECT_NE(new_id(10), ten);
    // An earlier version's id starts with its keeping time in nanoseconds,
    // read as its sequence.
    EXPECT_EQ(sequence_of("1798761599000000000-ab"), 1798761599000000000u);
    EXPECT_EQ(sequence_of("not-a-number"), 0u);
}

}  // namespace
}  // namespace kestro
