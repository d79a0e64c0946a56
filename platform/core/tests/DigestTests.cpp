/*
 * Checks digests against known SHA-256 and SHA-1 results, then checks that splitting the input
 * changes nothing, and last the hex printer alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Digest.h"

namespace {

TEST(Digest, KnownVectorsInLowerCaseHex) {
    struct Case {
        platform::Digest::Algorithm algorithm;
        std::string input;
        std::string hex;
    };
    const Case cases[] = {
        {platform::Digest::Algorithm::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {platform::Digest::Algorithm::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {platform::Digest::Algorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const auto& c : cases) {
        // A new digest for each case, so no input carries over from the vector before.
        platform::Digest digest(c.algorithm);
        digest.update(c.input);
        EXPECT_EQ(digest.finishHex(), c.hex) << c.input;
    }
}

TEST(Digest, PiecewiseUpdatesEqualOneUpdate) {
    platform::Digest digest(platform::Digest::Algorithm::sha256);
    digest.update("a");
    // An empty piece in mid-stream must leave the running hash as it was.
    digest.update("");
    digest.update("bc");
    EXPECT_EQ(digest.finishHex(), platform::sha256Hex("abc"));
}

TEST(Digest, HexStringKeepsLeadingZeros) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    // Each byte must give two digits: 0x0f prints as 0f, not f.
    EXPECT_EQ(platform::hexString(bytes), "000fa0ff");
    EXPECT_EQ(platform::hexString({}), "");
}

}  // namespace
