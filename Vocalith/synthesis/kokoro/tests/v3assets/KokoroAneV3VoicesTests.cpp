/*
 * Checks how voice packs are named, validated, converted from JSON rows and fetched. The plain
 * tests pass synthetic or real packs straight to validateVoice, isValidVoiceData and binaryVoice.
 * The fixture tests drive ensureVoice against a fake hub, where the same name and content rules
 * show up again through local lookup, download and storage. Invalid voices are mostly checked by
 * their whole message text, so a changed wording breaks these tests too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"
#include "Vocalith/synthesis/kokoro/tests/v3assets/KokoroV3HubTest.h"

using namespace vocalith;
namespace v3assets = vocalith::KokoroAneV3Assets;
namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Turns success into the text "(no error)", so accepted and rejected inputs can share one string
// comparison.
std::string voiceFailure(const std::function<void()>& f) {
    auto e = testsupport::catchError<KokoroAneError>(f);
    return e ? e->errorDescription() : "(no error)";
}

// The index counts floats, not bytes: index 7 overwrites bytes 28 to 31. The voice is taken by
// value, so the caller's pack stays intact, and it must hold at least 4 * index + 4 bytes.
std::string withFloat(std::string voice, std::size_t index, float value) {
    std::memcpy(voice.data() + 4 * index, &value, 4);
    return voice;
}

// JSON rows 1 to 510 of 256 small numbers each, with `edit` applied to the object.
std::string jsonRows(const std::function<void(nlohmann::json&)>& edit = {}) {
    nlohmann::json rows = nlohmann::json::object();
    // Dividing by 1024 keeps each value exact in binary, so it survives the trip through JSON text
    // and 32-bit floats unchanged.
    for (int n = 1; n <= 510; ++n) rows[std::to_string(n)] = std::vector<double>(256, n / 1024.0);
    if (edit) edit(rows);
    return rows.dump();
}

class KokoroAneV3Voice : public test::KokoroV3HubTest {
protected:
    // The base SetUp comes first because it lays out the hub and pins the context. The folder is
    // created here so that a test which stores nothing can still ask whether it is empty.
    void SetUp() override {
        KokoroV3HubTest::SetUp();
        fs::create_directories(folder);
    }
    fs::path ensure(const std::string& name, KokoroAneVariant variant = KokoroAneVariant::english) {
        return v3assets::ensureVoice(name, variant, folder, context);
    }

    // Initialised during construction, before SetUp runs. The cases of all variants share this one
    // folder, whatever its name says.
    fs::path folder = dir / "en";
};

}  // namespace

TEST(KokoroAneV3VoiceNames, BelongToTheirLanguageAndUsePlainCharacters) {
    struct Case {
        std::string name;
        KokoroAneVariant variant;
        std::string language;  // empty: accepted
    };
    // The two-letter prefix must fit the variant and the underscore is required, yet nothing need
    // follow it: "af_" passes and "af" fails. Capitals, dots, slashes, hyphens and non-ASCII
    // letters are refused, which keeps a name such as "af_../x" from becoming a path.
    const std::vector<Case> cases{
        {"af_heart", KokoroAneVariant::english, ""},
        {"bf_emma", KokoroAneVariant::english, ""},
        {"am_x1", KokoroAneVariant::english, ""},
        {"bm_", KokoroAneVariant::english, ""},
        {"af_", KokoroAneVariant::english, ""},
        {"zf_001", KokoroAneVariant::mandarin, ""},
        {"zm_yunxi", KokoroAneVariant::mandarin, ""},
        {"jf_alpha", KokoroAneVariant::japanese, ""},
        {"zf_001", KokoroAneVariant::english, "english"},
        {"af_Heart", KokoroAneVariant::english, "english"},
        {"af_heart.bin", KokoroAneVariant::english, "english"},
        {"af_../x", KokoroAneVariant::english, "english"},
        {"af-heart", KokoroAneVariant::english, "english"},
        {"af", KokoroAneVariant::english, "english"},
        {"", KokoroAneVariant::english, "english"},
        {"af_heart", KokoroAneVariant::japanese, "japanese"},
        {"jf_alpha", KokoroAneVariant::mandarin, "mandarin"},
        {"zf_é", KokoroAneVariant::mandarin, "mandarin"},
    };
    for (const auto& c : cases) {
        const std::string expected =
            c.language.empty() ? "(no error)"
                               : "KokoroAne voice pack is invalid: Voice '" + c.name + "' does not belong to " + c.language;
        EXPECT_EQ(voiceFailure([&] { v3assets::validateVoice(c.name, c.variant); }), expected) << c.name;
    }
    // For these variants the language itself is refused, so the message doesn't mention the voice
    // name.
    for (auto variant : {KokoroAneVariant::spanish, KokoroAneVariant::french})
        EXPECT_EQ(voiceFailure([&] { v3assets::validateVoice("ef_dora", variant); }),
                  "KokoroAne voice pack is invalid: Unsupported ANE-v3 language");
}

TEST(KokoroAneV3VoiceData, IsExactlyTheBinaryPackOfFiniteFloats) {
    const std::string voice = test::syntheticKokoroVoice("af_x");
    EXPECT_TRUE(v3assets::isValidVoiceData(voice));
    // Subnormal and extreme values still count as valid; only NaN and the infinities are refused.
    EXPECT_TRUE(v3assets::isValidVoiceData(withFloat(voice, 7, std::numeric_limits<float>::denorm_min())));
    EXPECT_TRUE(v3assets::isValidVoiceData(withFloat(voice, 7, -std::numeric_limits<float>::max())));
    // 130559 is the last float of 510 * 256 = 130560, and the next check uses the first, so a scan
    // that skips either end would fail here.
    EXPECT_FALSE(v3assets::isValidVoiceData(withFloat(voice, 130559, std::numeric_limits<float>::quiet_NaN())));
    EXPECT_FALSE(v3assets::isValidVoiceData(withFloat(voice, 0, -std::numeric_limits<float>::infinity())));
    // One whole float is missing here and one finite zero is added below, so the length is the
    // only thing wrong in both.
    EXPECT_FALSE(v3assets::isValidVoiceData(voice.substr(4)));
    EXPECT_FALSE(v3assets::isValidVoiceData(voice + std::string(4, '\0')));
    EXPECT_FALSE(v3assets::isValidVoiceData(std::string_view()));
}

TEST(KokoroAneV3VoiceData, JsonRowsConvertExactlyAndReportTheFirstBadRow) {
    for (const std::string name : {"af_bella", "bm_george"}) {
        const std::string binary = test::syntheticKokoroVoice(name);
        EXPECT_EQ(v3assets::binaryVoice(test::kokoroVoiceJsonRows(binary)), binary) << name;
    }
    // Rows outside 1 to 510 are ignored.
    const std::string extra = v3assets::binaryVoice(jsonRows([](auto& rows) {
        // Row 0 has the wrong length, row 511 a correct one, and "name" is no number at all. None
        // of them may raise an error or add bytes to the result.
        rows["0"] = std::vector<double>(3, 9.0);
        rows["511"] = std::vector<double>(256, 9.0);
        rows["name"] = nlohmann::json::array();
    }));
    EXPECT_EQ(extra.size(), v3assets::voiceByteCount);
    float first, last;
    std::memcpy(&first, extra.data(), 4);
    std::memcpy(&last, extra.data() + extra.size() - 4, 4);
    // Exact equality is fine without a tolerance: 1/1024 and 510/1024 = 0.498046875 both fit a
    // float exactly. The first and last values also show that rows are stored in numeric order,
    // although the JSON object sorts its keys as text, with "10" before "2".
    EXPECT_EQ(first, 1 / 1024.0f);
    EXPECT_EQ(last, 510 / 1024.0f);

    struct Case {
        const char* name;
        std::string json;
        int row;
    };
    // Rows are checked by ascending number and the first bad one is named: with 37 short and 90
    // missing, 37 is reported. A missing row and one of the wrong length give the same message,
    // and "02" doesn't stand in for "2".
    const std::vector<Case> rowCases{
        {"row 37 of 255 numbers, row 90 missing",
         jsonRows([](auto& rows) {
             rows["37"].erase(0);
             rows.erase("90");
         }),
         37},
        {"an empty object", "{}", 1},
        {"row 510 of 257 numbers", jsonRows([](auto& rows) { rows["510"].push_back(0.5); }), 510},
        {"row 2 written with a leading zero", jsonRows([](auto& rows) {
             rows["02"] = rows["2"];
             rows.erase("2");
         }),
         2},
    };
    for (const auto& c : rowCases)
        EXPECT_EQ(voiceFailure([&] { v3assets::binaryVoice(c.json); }),
                  "KokoroAne voice pack is invalid: Invalid English voice row " + std::to_string(c.row))
            << c.name;

    // What does not decode as text keys to arrays of 32-bit floats.
    for (const std::string_view bad : {R"([])", R"({"1": 5})", R"({"1": ["0.5"]})", R"({"7": [1e39]})",
                                       R"({"700": [-3.5e38]})", R"({"1": [null]})", R"({"1": [0.5])", ""})
        EXPECT_THROW(v3assets::binaryVoice(bad), nlohmann::json::exception) << bad;
    // This is the largest finite float, so it must pass, while 1e39 above overflows. Row 700 above
    // shows that even a row outside the used range must decode.
    EXPECT_NO_THROW(v3assets::binaryVoice(jsonRows([](auto& rows) { rows["3"][0] = 3.4028234663852886e38; })));
}

TEST(KokoroAneV3RealVoices, EnglishJsonRowsGiveTheBinaryPacksBackByteForByte) {
    std::vector<std::string> english;
    for (const auto& entry : fs::directory_iterator(test::kokoroRealVoiceFolder())) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() != ".bin") continue;
        // Only these prefixes are English; packs of other languages in the folder are skipped.
        if (name.starts_with("af_") || name.starts_with("am_") || name.starts_with("bf_") || name.starts_with("bm_"))
            english.push_back(name);
    }
    ASSERT_EQ(english.size(), 28u);
    for (const auto& name : english) {
        const std::string binary = readFile(test::kokoroRealVoiceFolder() / (name + ".bin"));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary packs.
        EXPECT_TRUE(v3assets::binaryVoice(test::kokoroVoiceJsonRows(binary)) == binary) << name;
    }
}

TEST(KokoroAneV3RealVoices, EveryPackIsValidUntilOneNaNIsWrittenIn) {
    std::size_t packs = 0;
    for (const auto& entry : fs::directory_iterator(test::kokoroRealVoiceFolder())) {
        if (entry.path().extension() != ".bin") continue;
        ++packs;
        const std::string voice = readFile(entry.path());
        EXPECT_TRUE(v3assets::isValidVoiceData(voice)) << entry.path();
        // The size divided by 8 is half the number of 4-byte floats: 522240 bytes give index
        // 65280, the middle of the pack.
        const std::size_t middle = voice.size() / 8;
        EXPECT_FALSE(v3assets::isValidVoiceData(withFloat(voice, middle, std::numeric_limits<float>::quiet_NaN())))
            << entry.path();
    }
    EXPECT_EQ(packs, 54u);
}

TEST_F(KokoroAneV3Voice, AValidLocalCopyIsTakenWithoutARequest) {
    writeFile(folder / "af_heart.bin", layout.voices["af_heart"]);
    EXPECT_EQ(ensure("af_heart"), folder / "af_heart.bin");
    // A top-level copy 4 bytes short is passed over for a valid one below "voices/".
    writeFile(folder / "af_bella.bin", layout.voices["af_bella"].substr(4));
    writeFile(folder / "voices/af_bella.bin", layout.voices["af_bella"]);
    EXPECT_EQ(ensure("af_bella"), folder / "voices/af_bella.bin");
    // No request may have been recorded for either voice, including the one whose first candidate
    // was rejected.
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(KokoroAneV3Voice, MissingOrInvalidVoicesAreFetchedIntoTheVoicesFolder) {
    struct Case {
        std::string name;
        KokoroAneVariant variant;
        std::string repositoryPath;
    };
    const std::vector<Case> cases{
        {"af_heart", KokoroAneVariant::english, "ANE/af_heart.bin"},
        {"bf_emma", KokoroAneVariant::english, "voices/bf_emma.json"},
        {"zf_xiaobei", KokoroAneVariant::mandarin, "ANE-zh/voices/zf_xiaobei.bin"},
        {"jf_alpha", KokoroAneVariant::japanese, "ANE-ja/voices/jf_alpha.bin"},
    };
    for (const auto& c : cases) {
        // Requests accumulate in the hub, so they are cleared to count those of this voice alone.
        hub.clearRequests();
        EXPECT_EQ(ensure(c.name, c.variant), folder / "voices" / (c.name + ".bin"));
        // bf_emma arrives as JSON but must be stored as the same binary pack as the others, so
        // conversion happens before the file is written.
        EXPECT_EQ(readFile(folder / "voices" / (c.name + ".bin")), layout.voices[c.name]) << c.name;
        // ASSERT stops the test here, since the next check indexes the first request.
        ASSERT_EQ(hub.requests().size(), 1u);
        EXPECT_EQ(hub.requests()[0].path,
                  "/" + std::string(v3assets::repoId) + "/resolve/" + layout.pins.baseRevision + "/" + c.repositoryPath);
    }

    // One NaN makes a local file invalid: the top-level one stays, a fresh copy goes to "voices/".
    const std::string nanVoice = withFloat(layout.voices["am_adam"], 1000, std::numeric_limits<float>::quiet_NaN());
    // Both candidates keep the correct size and differ from a good pack in one float, so a size
    // check alone would accept them and skip the fetch.
    writeFile(folder / "am_adam.bin", nanVoice);
    writeFile(folder / "voices/am_adam.bin", nanVoice);
    EXPECT_EQ(ensure("am_adam"), folder / "voices/am_adam.bin");
    EXPECT_EQ(readFile(folder / "voices/am_adam.bin"), layout.voices["am_adam"]);
    EXPECT_EQ(readFile(folder / "am_adam.bin"), nanVoice);
}

TEST_F(KokoroAneV3Voice, FailuresWriteNothing) {
    EXPECT_EQ(voiceFailure([&] { ensure("ef_dora", KokoroAneVariant::spanish); }),
              "KokoroAne voice pack is invalid: Unsupported ANE-v3 language");
    EXPECT_EQ(voiceFailure([&] { ensure("zf_001"); }),
              "KokoroAne voice pack is invalid: Voice 'zf_001' does not belong to english");

    const std::string base = layout.pins.baseRevision;
    // Dropping 8 bytes leaves the pack two floats short. Both planted names obey the naming rule
    // and sit at the base revision, so the failures come from the content and not from the name or
    // the lookup.
    hub.writeFile(std::string(v3assets::repoId), "ANE-zh/voices/zf_short.bin", layout.voices["zf_001"].substr(8), base);
    hub.writeFile(std::string(v3assets::repoId), "voices/af_row.json",
                  jsonRows([](auto& rows) { rows["37"].erase(0); }), base);
    EXPECT_EQ(voiceFailure([&] { ensure("zf_short", KokoroAneVariant::mandarin); }),
              "KokoroAne voice pack is invalid: Invalid downloaded voice size");
    EXPECT_EQ(voiceFailure([&] { ensure("af_row"); }),
              "KokoroAne voice pack is invalid: Invalid English voice row 37");
    EXPECT_TRUE(testsupport::catchError<platform::Error>([&] { ensure("af_missing"); }));
    // The voices folder must not appear before the content has been accepted; creating it ahead of
    // the download would fail here. The emptiness check then rules out leftover temporary files as
    // well.
    EXPECT_FALSE(fs::exists(folder / "voices"));
    EXPECT_TRUE(fs::is_empty(folder));
}
