/*
 * Checks how track offsets are decoded from JSON text and read back from tracks.json in a folder,
 * where unusable input yields absent values instead of an error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/recording/TrackOffsets.h"
#include "platform/testsupport/TempDir.h"

using namespace ostrel;

TEST(TrackOffsets, OnlySensibleOffsetsAreRead) {
    struct Case {
        const char* text;
        TrackOffsets expected;
    } cases[] = {
        {R"({"systemAudioOffset": 0.875, "micAudioOffset": 0.8625})", {0.875, 0.8625}},
        {R"({"micAudioOffset": 0.5})", {std::nullopt, 0.5}},
        {R"({"systemAudioOffset": -1, "micAudioOffset": 1e300})", {}},
        {R"({"systemAudioOffset": "0.5"})", {}},
        {R"([0.5, 0.5])", {}},
        {R"({"systemAudioOff)", {}},
        {"", {}},
    };
    // Each offset is decoded by itself, so a missing key leaves the other one in place.
    for (const auto& c : cases) EXPECT_EQ(decodeTrackOffsets(c.text), c.expected) << c.text;
    EXPECT_EQ(decodeTrackOffsets(encodeTrackOffsets({0.25, std::nullopt})), (TrackOffsets{0.25, std::nullopt}));
}

TEST(TrackOffsets, AMissingOrOversizedRecordReadsAsNothing) {
    testsupport::TempDir dir("offsets");
    EXPECT_EQ(readTrackOffsets(dir.path()), TrackOffsets{});
    // Trailing blanks are valid JSON, so it is the length alone that makes this read as nothing;
    // the same text without them is read below.
    std::ofstream(dir / "tracks.json") << R"({"micAudioOffset": 0.5})" << std::string(5000, ' ');
    EXPECT_EQ(readTrackOffsets(dir.path()), TrackOffsets{});
    std::ofstream(dir / "tracks.json", std::ios::trunc) << R"({"micAudioOffset": 0.5})";
    EXPECT_EQ(readTrackOffsets(dir.path()), (TrackOffsets{std::nullopt, 0.5}));
}
