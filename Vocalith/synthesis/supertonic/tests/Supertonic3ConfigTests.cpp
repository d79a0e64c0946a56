/*
 * Covers the decoding of the model configuration, the tags of the vector estimator variants, the
 * stock voice names and the loading of voice style files. Input is JSON text built in place,
 * written to a temporary directory where a path is needed. Two builders, component and styleFile,
 * let a style file's stated dims and its actual value count vary independently, so a test can
 * break one without the other. Refusals are checked by exception type and, for style files, by
 * error case and message as well.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Vocalith/synthesis/supertonic/Supertonic3Config.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Voice.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace ts = testsupport;
using Q = Supertonic3Quantization;
using VE = Supertonic3VectorEstimator;

// All four sizes differ from the defaults, so a decoder that fell back on a default would be
// noticed. "encoder" and "extra" are the keys to be ignored, one nested and one at the top.
TEST(Supertonic3Config, DecodesTheFourSizesAndIgnoresOtherKeys) {
    const auto config = Supertonic3Config::decode(
        R"({"ae":{"sample_rate":24000,"base_chunk_size":256,"encoder":"x"},"ttl":{"chunk_compress_factor":4,"latent_dim":32},"extra":[]})");
    EXPECT_EQ(config.ae.sampleRate, 24000);
    EXPECT_EQ(config.ae.baseChunkSize, 256);
    EXPECT_EQ(config.ttl.chunkCompressFactor, 4);
    EXPECT_EQ(config.ttl.latentDim, 32);
    EXPECT_EQ(Supertonic3Config::decode(config.encode()), config);
    // The exact text pins the key order as well as the default values.
    EXPECT_EQ(Supertonic3Config::defaults().encode(),
              R"({"ae":{"sample_rate":44100,"base_chunk_size":512},"ttl":{"chunk_compress_factor":6,"latent_dim":24}})");
}

// A document that does not decode leaves the store's configuration as it was, so zero or negative
// sizes (a zero divisor in the latent length, negative tensor sizes) and products past 32 bits are
// refused here.
TEST(Supertonic3Config, RefusesMissingKeysWrongTypesAndSizesOutOfRange) {
    // The sizes are pasted in as raw JSON text, which allows values no integer parameter could
    // carry: a fraction, a quoted string or a number past the signed 64-bit range.
    const auto doc = [](const std::string& sr, const std::string& bcs, const std::string& ccf, const std::string& ld) {
        return R"({"ae":{"sample_rate":)" + sr + R"(,"base_chunk_size":)" + bcs + R"(},"ttl":{"chunk_compress_factor":)" +
               ccf + R"(,"latent_dim":)" + ld + "}}";
    };
    // Structural faults come first, then sizes that are wrong in type, sign or range. 1073741824 *
    // 2 is 2147483648, one past the 32-bit maximum, and is tried in both products that use the
    // compress factor. 18446744073709551615 would turn into -1 if read as signed. In the last case
    // the product of the two huge sizes, wrapped to 64 bits, would be 1 and look acceptable, so a
    // check made only after multiplying could miss it.
    const std::string cases[] = {
        R"({"ae":{"sample_rate":44100,"base_chunk_size":512},"ttl":{"chunk_compress_factor":6}})",
        R"({"ae":{"sample_rate":44100,"base_chunk_size":512}})",
        R"({"ae":[],"ttl":{"chunk_compress_factor":6,"latent_dim":24}})",
        "[1, 2]",
        "{not json",
        "",
        doc("44100.5", "512", "6", "24"),
        doc("\"44100\"", "512", "6", "24"),
        doc("44100", "0", "6", "24"),
        doc("44100", "512", "-6", "24"),
        doc("0", "512", "6", "24"),
        doc("44100", "512", "6", "-1"),
        doc("2147483648", "512", "6", "24"),
        doc("44100", "1073741824", "2", "1"),
        doc("44100", "1", "2", "1073741824"),
        doc("44100", "512", "6", "18446744073709551615"),
        doc("44100", "9223372036854775807", "9223372036854775807", "1"),
    };
    for (const auto& text : cases) EXPECT_THROW(Supertonic3Config::decode(text), std::invalid_argument) << text;
    // The largest sizes that still fit.
    const auto edge = Supertonic3Config::decode(doc("2147483647", "1073741823", "2", "1"));
    // 1073741823 * 2 is the largest even product within the 32-bit limit, and the sample rate sits
    // on the limit itself.
    EXPECT_EQ(edge.ae.baseChunkSize * edge.ttl.chunkCompressFactor, 2147483646);
}

// The read failure arrives here as the plain filesystem_error, whereas Supertonic3VoiceStyle::load
// wraps its own in a Supertonic3Error.
TEST(Supertonic3Config, LoadReadsAFileAndPassesOnAReadFailure) {
    ts::TempDir dir("st3-config");
    ts::writeFile(dir / "tts.json",
                  R"({"ae":{"sample_rate":24000,"base_chunk_size":512},"ttl":{"chunk_compress_factor":6,"latent_dim":24}})");
    EXPECT_EQ(Supertonic3Config::load(dir / "tts.json").ae.sampleRate, 24000);
    EXPECT_THROW(Supertonic3Config::load(dir / "missing.json"), std::filesystem::filesystem_error);
}

TEST(Supertonic3VectorEstimator, VariantTagsEqualityAndDefault) {
    // The fp16 variant is the one without a tag, hence the optional in the expected values.
    const std::pair<VE, std::optional<std::string>> cases[] = {
        {VE::dynamic(Q::int8), "dyn-int8"},     {VE::dynamic(Q::int6), "dyn-int6"},
        {VE::dynamic(Q::int4), "dyn-int4"},     {VE::aneBucketed(Q::int8), "ane-int8"},
        {VE::aneBucketed(Q::int6), "ane-int6"}, {VE::aneBucketed(Q::int4), "ane-int4"},
        {VE::fp16Dynamic(), std::nullopt},
    };
    for (const auto& [estimator, tag] : cases) EXPECT_EQ(estimator.variantTag(), tag);
    // Each of the two unequal pairs differs in one property only, first the kind of estimator and
    // then the quantization, so equality has to look at both.
    EXPECT_NE(VE::dynamic(Q::int4), VE::aneBucketed(Q::int4));
    EXPECT_NE(VE::dynamic(Q::int4), VE::dynamic(Q::int8));
    EXPECT_EQ(VE::defaultEstimator(), VE::aneBucketed(Q::int4));
    EXPECT_EQ(Q::allCases(), (std::array<Q, 3>{Q::int8, Q::int6, Q::int4}));
}

TEST(Supertonic3Voice, NamesRawValuesAndFiles) {
    EXPECT_EQ(Supertonic3Voice::fromName("f5"), Supertonic3Voice::f5);
    EXPECT_EQ(Supertonic3Voice::fromName("M2"), Supertonic3Voice::m2);
    EXPECT_EQ(Supertonic3Voice::fromName("m2"), Supertonic3Voice::m2);
    // fromRawValue matches exactly; the tolerance for lower case belongs to fromName alone.
    EXPECT_EQ(Supertonic3Voice::fromRawValue("f5"), std::nullopt);
    EXPECT_EQ(Supertonic3Voice::fromName("M6"), std::nullopt);
    EXPECT_EQ(Supertonic3Voice::fromName("x1"), std::nullopt);
    EXPECT_EQ(Supertonic3Voice::fromName(""), std::nullopt);
    // m4 is an enumerator of the plain enum in `cases`, so it must be wrapped in the class before
    // fileName can be called.
    EXPECT_EQ(Supertonic3Voice(Supertonic3Voice::m4).fileName(), "voice_styles/M4.json");
    EXPECT_EQ(Supertonic3Voice::defaultVoice(), Supertonic3Voice::m1);
    const auto all = Supertonic3Voice::allCases();
    ASSERT_EQ(all.size(), 10u);
    // The ends of both runs are checked, because the raw value table must stay in the order of the
    // enumerators; a shift would show at index 4 or 5.
    EXPECT_EQ(all[0].rawValue(), "F1");
    EXPECT_EQ(all[4].rawValue(), "F5");
    EXPECT_EQ(all[5].rawValue(), "M1");
    EXPECT_EQ(all[9].rawValue(), "M5");
}

// A style file whose component `dims` are as given and whose data holds `count` values (the value
// at flat index i is i / 1000), laid out over the dims' last two axes where they allow.
nlohmann::ordered_json component(const std::vector<std::int64_t>& dims, std::size_t count, std::size_t rowLength) {
    // There is one outer plane whatever `dims` says, even when `count` is 0.
    std::vector<std::vector<std::vector<float>>> data(1);
    for (std::size_t i = 0; i < count; ++i) {
        // A row is opened when there is none or the last one is full: 12799 values in rows of 256
        // make 49 full rows and one of 255.
        if (data[0].empty() || data[0].back().size() == rowLength) data[0].emplace_back();
        // Both operands are exact as floats, so the quotient is the float nearest to i / 1000 and
        // compares equal to a literal such as 0.257f.
        data[0].back().push_back(float(i) / 1000.0f);
    }
    nlohmann::ordered_json c;
    c["data"] = data;
    c["dims"] = dims;
    c["type"] = "float32";
    return c;
}

// The duration part holds 128 values in rows of 16 even when `dpDims` states another shape, so
// wrong dims are then the only fault in it.
std::string styleFile(const std::vector<std::int64_t>& ttlDims, std::size_t ttlCount,
                      const std::vector<std::int64_t>& dpDims = {1, 8, 16}) {
    nlohmann::ordered_json root;
    root["style_ttl"] = component(ttlDims, ttlCount, 256);
    root["style_dp"] = component(dpDims, 128, 16);
    return root.dump();
}

TEST(Supertonic3VoiceStyle, LoadFlattensRowMajorAndNamesTheVoiceAfterItsFile) {
    ts::TempDir dir("st3-style");
    ts::writeFile(dir / "F1.json", styleFile({1, 50, 256}, 12800));
    const auto style = Supertonic3VoiceStyle::load(dir / "F1.json");
    EXPECT_EQ(style.name, "F1");
    EXPECT_EQ(style.ttlDims, (std::vector<std::int64_t>{1, 50, 256}));
    EXPECT_EQ(style.dpDims, (std::vector<std::int64_t>{1, 8, 16}));
    ASSERT_EQ(style.ttlValues.size(), 12800u);
    ASSERT_EQ(style.dpValues.size(), 128u);
    // Index 257 is row 1, column 1. Flattened column by column, the same index would hold row 7,
    // column 5, which is 1.797.
    EXPECT_EQ(style.ttlValues[257], 0.257f);
    EXPECT_EQ(style.dpValues[127], 0.127f);
    // The count is the synthesizer's to check; only the last extension goes from the name.
    ts::writeFile(dir / "custom.voice.json", styleFile({1, 50, 256}, 12799));
    const auto shortStyle = Supertonic3VoiceStyle::load(dir / "custom.voice.json");
    EXPECT_EQ(shortStyle.name, "custom.voice");
    EXPECT_EQ(shortStyle.ttlValues.size(), 12799u);
}

TEST(Supertonic3VoiceStyle, TypeIsKeptNotChecked) {
    // Three values are enough, since decode does not compare the data with the dims.
    auto root = nlohmann::json::parse(styleFile({1, 50, 256}, 3));
    root["style_ttl"]["type"] = "anything at all";
    root["extra"] = 1;
    const auto data = Supertonic3VoiceStyleData::decode(root.dump());
    EXPECT_EQ(data.styleTtl.type, "anything at all");
    // "extra" is dropped by the first decode, so the round trip compares known members only.
    EXPECT_EQ(Supertonic3VoiceStyleData::decode(data.encode()), data);
}

TEST(Supertonic3VoiceStyle, Failures) {
    ts::TempDir dir("st3-style-bad");
    const auto path = [&](const std::string& name) { return (dir / name).string(); };
    auto noType = nlohmann::json::parse(styleFile({1, 50, 256}, 3));
    noType["style_dp"].erase("type");
    auto nested = nlohmann::json::parse(styleFile({1, 50, 256}, 3));
    // The brace list becomes a flat array of numbers, so the decoder meets a number where it
    // expects a plane.
    nested["style_ttl"]["data"] = {1.0, 2.0};
    auto tooLarge = nlohmann::json::parse(styleFile({1, 50, 256}, 3));
    // 1e39 is valid as a double, so the document parses and it is the narrowing to float that
    // refuses it.
    tooLarge["style_ttl"]["data"][0][0][0] = 1e39;
    // Only the start of the message is compared, as what follows "decode: " is the wording of the
    // decoder or the JSON library.
    struct Case {
        std::string name, contents;
        Supertonic3Error::Case kind;
        std::string prefix;
    };
    // In "both.json" the two shapes are wrong, and the report must be about style_ttl, which is
    // checked first.
    const Case cases[] = {
        {"dims.json", styleFile({50, 256}, 12800), Supertonic3Error::Case::voiceStyleShapeMismatch,
         "Supertonic3 voice style style_ttl shape mismatch: expected [1, 50, 256], got [50, 256]"},
        {"both.json", styleFile({1, 50, 255}, 12800, {1, 8, 15}), Supertonic3Error::Case::voiceStyleShapeMismatch,
         "Supertonic3 voice style style_ttl shape mismatch: expected [1, 50, 256], got [1, 50, 255]"},
        {"dp.json", styleFile({1, 50, 256}, 12800, {1, 8, 15}), Supertonic3Error::Case::voiceStyleShapeMismatch,
         "Supertonic3 voice style style_dp shape mismatch: expected [1, 8, 16], got [1, 8, 15]"},
        {"notype.json", noType.dump(), Supertonic3Error::Case::voiceStyleLoadFailed,
         "Supertonic3 voice style load failed at " + path("notype.json") + ": decode: "},
        {"nested.json", nested.dump(), Supertonic3Error::Case::voiceStyleLoadFailed,
         "Supertonic3 voice style load failed at " + path("nested.json") + ": decode: "},
        {"large.json", tooLarge.dump(), Supertonic3Error::Case::voiceStyleLoadFailed,
         "Supertonic3 voice style load failed at " + path("large.json") + ": decode: "},
        {"text.json", "not json", Supertonic3Error::Case::voiceStyleLoadFailed,
         "Supertonic3 voice style load failed at " + path("text.json") + ": decode: "},
    };
    for (const auto& c : cases) {
        ts::writeFile(dir / c.name, c.contents);
        // An exception of another type is not caught here and fails the test through the
        // framework.
        try {
            Supertonic3VoiceStyle::load(dir / c.name);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const Supertonic3Error& e) {
            EXPECT_EQ(e.errorCase(), c.kind) << c.name;
            // rfind with position 0 can match only at the very start, so a result of 0 means that
            // the message begins with the prefix.
            EXPECT_EQ(e.errorDescription().rfind(c.prefix, 0), 0u) << e.errorDescription();
        }
    }
    // A file that cannot be read names its path, without "decode: ".
    try {
        Supertonic3VoiceStyle::load(dir / "absent.json");
        ADD_FAILURE();
    } catch (const Supertonic3Error& e) {
        EXPECT_EQ(e.errorCase(), Supertonic3Error::Case::voiceStyleLoadFailed);
        const std::string prefix = "Supertonic3 voice style load failed at " + path("absent.json") + ": ";
        EXPECT_EQ(e.errorDescription().rfind(prefix, 0), 0u);
        EXPECT_EQ(e.errorDescription().find("decode: "), std::string::npos);
    }
}

}  // namespace
}  // namespace vocalith
