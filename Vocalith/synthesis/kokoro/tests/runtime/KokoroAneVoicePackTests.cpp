/*
 * Checks how KokoroAneVoicePack reads, stores and slices a voice pack of 510 rows with 256 floats,
 * 130560 values or 522240 bytes. Numbered data, where element i holds i, makes a misplaced row or
 * half visible, and the JSON and binary routes are compared with that same storage. Failures are
 * checked by error case and exact text. The last test repeats the load, round trip and slicing on
 * real packs, compared bit by bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <bit>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/KokoroAneConstants.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVoicePack.h"
#include "Vocalith/testkit/synthesis/kokoro/runtime/KokoroRealVoicePacks.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;

namespace {

// Element i holds i, so every slice shows where it came from.
std::vector<float> numberedStorage() {
    std::vector<float> storage(KokoroAneVoicePack::elementCount);
    // The largest index, 130559, is far below 2^24, so a float holds these numbers exactly and
    // they can be compared with ==.
    for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<float>(i);
    return storage;
}

// Content is all zero bytes, which read as 0.0f, so only the file size matters to the cases that
// use it.
void writeBytes(const std::filesystem::path& file, std::size_t count) {
    std::string bytes(count, '\0');
    testsupport::writeFile(file, bytes);
}

// Checks the error case along with fetching the text, so a right message under a wrong case still
// fails.
std::string invalidText(const KokoroAneError& e) {
    EXPECT_EQ(e.errorCase(), KokoroAneError::Case::invalidVoicePack);
    return e.description();
}

// The JSON twin of numberedStorage(). Keys count from 1, so row "2" starts at (2 - 1) * 256 = 256.
// The keys are dumped in string order, "1", "10", "100", so a loader that took rows as they come
// would mix them up.
nlohmann::json numberedJson() {
    nlohmann::json document = nlohmann::json::object();
    for (int n = 1; n <= 510; ++n) {
        auto row = nlohmann::json::array();
        for (int k = 0; k < 256; ++k) row.push_back((n - 1) * 256 + k);
        document[std::to_string(n)] = row;
    }
    return document;
}

}  // namespace

TEST(KokoroAneVoicePack, BinaryFilesOfTheWrongSizeGiveTheirTexts) {
    testsupport::TempDir dir;
    struct Case {
        std::size_t bytes;
        std::string text;
    };
    const std::string prefix = "KokoroAne voice pack is invalid: ";
    // 522236 and 522244 bytes are whole floats, one too few and one too many, and give the count
    // text. 522241 leaves a remainder of 1 and gives the size text instead. An empty file divides
    // evenly by 4 and so falls under the count text.
    const Case cases[] = {
        {522236, prefix + "expected 130560 fp32 elements, got 130559"},
        {522241, prefix + "file size 522241 is not a multiple of sizeof(Float)=4"},
        {0, prefix + "expected 130560 fp32 elements, got 0"},
        {522244, prefix + "expected 130560 fp32 elements, got 130561"},
    };
    for (const Case& c : cases) {
        const auto file = dir / ("pack-" + std::to_string(c.bytes) + ".bin");
        writeBytes(file, c.bytes);
        auto error = catchError<KokoroAneError>([&] { KokoroAneVoicePack::load(file); });
        ASSERT_TRUE(error) << c.bytes;
        EXPECT_EQ(invalidText(*error), c.text);
    }
    writeBytes(dir / "zeros.bin", 522240);
    EXPECT_EQ(KokoroAneVoicePack::load(dir / "zeros.bin").storage(), std::vector<float>(130560, 0.0f));

    // An absent file has its own error case and does not count as an invalid pack.
    auto missing = catchError<KokoroAneError>([&] { KokoroAneVoicePack::load(dir / "absent.bin"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), KokoroAneError::Case::voicePackMissing);
    EXPECT_EQ(missing->description(), "KokoroAne voice pack not found at " + (dir / "absent.bin").string() + ".");
}

TEST(KokoroAneVoicePack, BinaryDataRoundTripsAndSlicesClampTheRow) {
    testsupport::TempDir dir;
    const KokoroAneVoicePack pack(numberedStorage());
    const auto bytes = pack.binaryData();
    ASSERT_EQ(bytes.size(), 522240u);
    testsupport::writeFile(dir / "pack.bin", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(KokoroAneVoicePack::load(dir / "pack.bin"), pack);

    struct Case {
        std::int64_t tokens;
        int row;
    };
    // A count of n tokens reads row n - 1, clamped to 0...509: 2 gives row 1, 0 and -5 give row 0,
    // and 600 gives row 509. Row 1 covers elements 256 to 511, with styleTimbre in 256 to 383 and
    // styleS in 384 to 511.
    for (const Case c : {Case{1, 0}, Case{0, 0}, Case{-5, 0}, Case{2, 1}, Case{510, 509}, Case{600, 509}}) {
        const auto slice = pack.slice(c.tokens);
        ASSERT_EQ(slice.styleS.size(), 128u);
        ASSERT_EQ(slice.styleTimbre.size(), 128u);
        EXPECT_EQ(slice.styleTimbre.front(), static_cast<float>(c.row * 256)) << c.tokens;
        EXPECT_EQ(slice.styleTimbre.back(), static_cast<float>(c.row * 256 + 127)) << c.tokens;
        EXPECT_EQ(slice.styleS.front(), static_cast<float>(c.row * 256 + 128)) << c.tokens;
        EXPECT_EQ(slice.styleS.back(), static_cast<float>(c.row * 256 + 255)) << c.tokens;
    }
    // A single 128-float vector is no pack.
    auto single = catchError<KokoroAneError>([] { KokoroAneVoicePack(std::vector<float>(128, 1.0f)); });
    ASSERT_TRUE(single);
    EXPECT_EQ(invalidText(*single), "KokoroAne voice pack is invalid: expected 130560 fp32 elements, got 128");
}

TEST(KokoroAneVoicePack, JsonRowsAreReadInOrderAndTheFirstBadRowIsReported) {
    const auto good = numberedJson();
    // Keys outside "1" to "510" are ignored whatever they hold, so neither a string nor a number
    // there spoils the pack.
    auto withExtra = good;
    withExtra["511"] = "ignored";
    withExtra["voice"] = 3;
    EXPECT_EQ(KokoroAneVoicePack::loadJSON(withExtra.dump()), KokoroAneVoicePack(numberedStorage()));

    struct Case {
        const char* what;
        nlohmann::json document;
        std::string text;
    };
    // Three rows are bad here: 37, 200 and 300. Row 37 must be the one reported, which proves a
    // search by number, since in string order "200" comes before "37".
    auto row37Short = good;
    row37Short["37"].erase(0);
    row37Short["200"] = "bad too";
    row37Short.erase("300");
    auto row1Missing = good;
    row1Missing.erase("1");
    // A numeric string does not count as a number, even if it could be parsed as one.
    auto row5Text = good;
    row5Text["5"][3] = "1.0";
    auto row510Long = good;
    row510Long["510"].push_back(1);
    const std::string prefix = "KokoroAne voice pack is invalid: ";
    const Case cases[] = {
        {"row 37 short", row37Short, prefix + "JSON voice pack row 37 missing or not 256 numbers"},
        {"row 1 missing", row1Missing, prefix + "JSON voice pack row 1 missing or not 256 numbers"},
        {"a string in row 5", row5Text, prefix + "JSON voice pack row 5 missing or not 256 numbers"},
        {"row 510 long", row510Long, prefix + "JSON voice pack row 510 missing or not 256 numbers"},
        {"array", nlohmann::json::array({1, 2}), prefix + "JSON voice pack is not an object"},
        {"number", nlohmann::json(4), prefix + "JSON voice pack is not an object"},
    };
    for (const Case& c : cases) {
        auto error = catchError<KokoroAneError>([&] { KokoroAneVoicePack::loadJSON(c.document.dump()); });
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(invalidText(*error), c.text) << c.what;
    }
    // Broken syntax comes out as the parser's own exception, not as a KokoroAneError, so callers
    // have two kinds of failure to expect.
    EXPECT_THROW(KokoroAneVoicePack::loadJSON("{\"1\": [1,"), nlohmann::json::parse_error);
    // The document fills the text: the parser alone stopped at a NUL and loaded what came before.
    EXPECT_THROW(KokoroAneVoicePack::loadJSON(good.dump() + std::string("\0junk", 5)), nlohmann::json::parse_error);
}

// Doubles outside the float range do not make a row invalid, they are converted. All five values
// sit at the start of row 1 and so land in storage[0] to storage[4].
TEST(KokoroAneVoicePack, JsonNumbersBeyondTheFloatRangeBecomeInfinities) {
    auto document = numberedJson();
    document["1"][0] = 1e39;
    document["1"][1] = -1e300;
    document["1"][2] = 3.4028235e38;  // FLT_MAX itself
    // Floats just below FLT_MAX are 2^104, about 2.03e31, apart. The excess of 1e30 is under half
    // of that, so the value rounds down to FLT_MAX, whereas 1e39 is far beyond it and becomes
    // infinity.
    document["1"][3] = 3.4028234663852886e38 + 1e30;  // above FLT_MAX, less than half its spacing above
    document["1"][4] = 1e-50;                            // underflows to zero
    const auto storage = KokoroAneVoicePack::loadJSON(document.dump()).storage();
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(storage[0], inf);
    EXPECT_EQ(storage[1], -inf);
    EXPECT_EQ(storage[2], std::numeric_limits<float>::max());
    EXPECT_EQ(storage[3], std::numeric_limits<float>::max());
    EXPECT_EQ(storage[4], 0.0f);
}

TEST(KokoroAneVoicePack, RealPacksLoadWholeAndSliceToTheirKnownBits) {
    const auto packs = test::KokoroRealVoicePacks::make();
    for (const std::string& voice : KokoroAneConstants::englishVoices()) {
        const auto file = packs.pack(voice);
        const auto pack = KokoroAneVoicePack::load(file);
        const auto bytes = pack.binaryData();
        // Writing the loaded pack out again must give the file byte for byte, so no value may
        // change on the way in or out.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), testsupport::readFile(file)) << voice;
        EXPECT_TRUE(std::all_of(pack.storage().begin(), pack.storage().end(), [](float v) { return std::isfinite(v); }))
            << voice;
        // The set drops equal rows, so 510 entries mean that no two rows are the same and a slice
        // from a wrong row would differ.
        std::set<std::vector<float>> rows;
        for (std::size_t r = 0; r < 510; ++r)
            rows.emplace(pack.storage().begin() + r * 256, pack.storage().begin() + (r + 1) * 256);
        EXPECT_EQ(rows.size(), 510u) << voice;
    }

    const auto heart = KokoroAneVoicePack::load(packs.pack("af_heart"));
    struct Case {
        std::int64_t tokens;
        std::uint32_t timbre0, style0;
    };
    // Bit patterns are compared so that not even the last digit may differ. 600 tokens clamp to
    // row 509 here as well.
    for (const Case c : {Case{1, 0xBE82325C, 0xBDC2CCF5}, Case{10, 0xBE715B48, 0xBDC17035},
                         Case{600, 0xBE5C6AF7, 0xBDAAB30F}}) {
        const auto slice = heart.slice(c.tokens);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(slice.styleTimbre[0]), c.timbre0) << c.tokens;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(slice.styleS[0]), c.style0) << c.tokens;
    }

    // A real pack cut short or by one byte.
    testsupport::TempDir dir;
    const auto whole = testsupport::readFile(packs.pack("af_heart"));
    // 1024 bytes are one row of 256 floats, so 130560 - 256 = 130304 values remain and the count
    // text applies. The second file loses a single byte, 522239 leaves a remainder of 3, and the
    // size text applies.
    testsupport::writeFile(dir / "short.bin", std::string_view(whole).substr(0, 522240 - 1024));
    testsupport::writeFile(dir / "odd.bin", std::string_view(whole).substr(0, 522239));
    EXPECT_EQ(invalidText(*catchError<KokoroAneError>([&] { KokoroAneVoicePack::load(dir / "short.bin"); })),
              "KokoroAne voice pack is invalid: expected 130560 fp32 elements, got 130304");
    EXPECT_EQ(invalidText(*catchError<KokoroAneError>([&] { KokoroAneVoicePack::load(dir / "odd.bin"); })),
              "KokoroAne voice pack is invalid: file size 522239 is not a multiple of sizeof(Float)=4");
}
