/*
 * Pins the shared recognizer helpers to exact results: joining overlapping token lists, picking
 * the best index per frame, reading a vocabulary, locating the model folder and handling `<|…|>`
 * tags. Each test calls one helper with literal input and compares the whole result, so a changed
 * tie-break or fallback shows up here. Refusals are caught as ASRError and their text is compared
 * too, which makes the wording part of what is tested.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/recognizers/RecognizerCommon.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testsupport::catchError;
using Tokens = std::vector<std::int64_t>;

// The gathered list is kept whole and only the new tokens after the shared run are appended. In
// the first case the run is 3 4 5 6, leaving 7 8 to add. In the second the lists share just 5 6,
// shorter than four, so all of the new tokens follow and 5 6 appears twice. In the last, 1 2 3 4
// wins and only 10 is added; had 5 6 7 8 won, 0 1 2 3 4 10 would have been.
TEST(MergeOverlappingTokens, JoinsOnTheLongestCommonRunOfAtLeastFour) {
    struct Case {
        Tokens a, b, expected;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{1, 2, 3, 4, 5, 6}, {5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 5, 6, 7, 8}},
        {{}, {7, 8}, {7, 8}},
        {{7, 8}, {}, {7, 8}},
        // Two runs of four: the first found in the gathered tokens wins.
        {{1, 2, 3, 4, 9, 5, 6, 7, 8}, {5, 6, 7, 8, 0, 1, 2, 3, 4, 10}, {1, 2, 3, 4, 9, 5, 6, 7, 8, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(mergeOverlappingTokens(c.a, c.b, 32, 4), c.expected);
    // Only the last 32 gathered and the first 32 new tokens are compared.
    Tokens a(40), b{0, 1, 2, 3, 99};
    // The gathered tokens count 0 to 39, so their last 32 are 8 to 39. The shared run 0 1 2 3 lies
    // just before that window and must go unnoticed, which gives a plain append of 45 tokens.
    for (int i = 0; i < 40; ++i) a[std::size_t(i)] = i;
    auto expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(mergeOverlappingTokens(a, b, 32, 4), expected);
}

namespace {

// Builds a {1, frames, values} array. The width comes from the first row, so there must be at
// least one row and none may be shorter than it. Values are written as float32 and converted
// afterwards, so every type starts from the same numbers.
std::shared_ptr<MLMultiArray> logits(const std::vector<std::vector<float>>& frames, MLMultiArrayDataType type) {
    const auto v = static_cast<std::int64_t>(frames.front().size());
    auto array = MLMultiArray::make({1, static_cast<std::int64_t>(frames.size()), v}, MLMultiArrayDataType::float32);
    for (std::size_t t = 0; t < frames.size(); ++t)
        for (std::int64_t k = 0; k < v; ++k) array->setValue({0, std::int64_t(t), k}, frames[t][std::size_t(k)]);
    return type == MLMultiArrayDataType::float32 ? array : platform::ml::convertedCopy(*array, type);
}

}  // namespace

TEST(FrameArgmax, LowestIndexOfTheMaximumInBothPrecisionsAndRefusesWhatItCannotRead) {
    // The first two rows tie at 2 and at 5, and the lower index wins: 1 and 0. The third row is
    // all negative, so a search that began from a maximum of zero would miss its answer, index 2.
    const std::vector<std::vector<float>> frames{{0, 2, 2, 1}, {5, -1, 5, 0}, {-3, -2, -1, -1}};
    for (const auto type : {MLMultiArrayDataType::float32, MLMultiArrayDataType::float16}) {
        EXPECT_EQ(frameArgmax(*logits(frames, type), 3), (Tokens{1, 0, 2}));
        // The count limits how many frames are read: two of the three give two tokens, and zero
        // gives an empty list rather than an error.
        EXPECT_EQ(frameArgmax(*logits(frames, type), 2), (Tokens{1, 0}));
        EXPECT_TRUE(frameArgmax(*logits(frames, type), 0).empty());
    }
    // True only if an ASRError is thrown whose text opens with the label handed to frameArgmax, so
    // a caller's label has to reach the message.
    const auto refused = [](const MLMultiArray& array, std::int64_t n) {
        const auto error = catchError<ASRError>([&] { frameArgmax(array, n, "test `logits`"); });
        return error && error->message().starts_with("test `logits`");
    };
    EXPECT_TRUE(refused(*logits(frames, MLMultiArrayDataType::float64), 1));
    EXPECT_TRUE(refused(*logits(frames, MLMultiArrayDataType::int32), 1));
    EXPECT_TRUE(refused(*logits(frames, MLMultiArrayDataType::float32), 4)) << "more frames than the array has";
    EXPECT_TRUE(refused(*MLMultiArray::make({3, 4}, MLMultiArrayDataType::float32), 1)) << "two dimensions";
}

TEST(TokenVocabulary, ArraysObjectsAndTheOneErrorText) {
    // An array entry's position is its id. The empty string keeps its place, otherwise "c" would
    // move from 2 to 1.
    EXPECT_EQ(parseTokenVocabulary(R"(["a", "", "c", "d"])"), (TokenVocabulary{{0, "a"}, {1, ""}, {2, "c"}, {3, "d"}}));
    // Object keys are read as signed integers, with a leading plus allowed; a key such as "x" is
    // skipped without failing the rest.
    EXPECT_EQ(parseTokenVocabulary(R"({"3": "three", "x": "skip", "-1": "minus", "+7": "seven"})"),
              (TokenVocabulary{{-1, "minus"}, {3, "three"}, {7, "seven"}}));
    EXPECT_EQ(parseTokenVocabulary("[]"), TokenVocabulary{});
    // Keys that are not wholly an integer are skipped as well: a doubled sign, a trailing space, a
    // number beyond 64 bits and an empty key. With nothing left the result is an empty vocabulary,
    // not an error.
    EXPECT_EQ(parseTokenVocabulary(R"({"+-1": "a", "1 ": "b", "99999999999999999999": "c", "": "d"})"), TokenVocabulary{});
    // Bytes after a NUL are no part of the file, and millions of small values are refused.
    std::string many = "[";
    while (many.size() < (15u << 20)) many += "{},";
    // The std::string around the NUL case matters: it keeps its length, so the NUL and the bytes
    // after it reach the parser, where a plain literal would end at the NUL.
    const std::string bads[] = {R"({"1": 2})", R"("bare")", "{broken", R"(["a", 1])", "3",
                                std::string(R"(["a"])") + '\0' + "junk", many + "{}]"};
    for (const std::string& bad : bads) {
        const auto error = catchError<ASRError>([&] { parseTokenVocabulary(bad); });
        // The excerpt is cut to 20 characters because the last input is 15 MiB long and would
        // swamp a failure report.
        ASSERT_TRUE(error) << bad.substr(0, 20);
        EXPECT_EQ(error->message(), "Failed to parse vocab.json (expected array or dict)") << bad.substr(0, 20);
    }
    testsupport::TempDir dir{"vocab"};
    // The folder is still empty here, so a missing vocab.json surfaces as a filesystem error and
    // not as the parse error above. This check has to come before the pipe is made under that
    // name.
    EXPECT_THROW(loadTokenVocabulary(dir.path()), std::filesystem::filesystem_error);
    // A pipe in the folder fails at once rather than waiting for a writer.
    ASSERT_EQ(::mkfifo((dir / "vocab.json").c_str(), 0600), 0);
    const auto pipe = catchError<std::filesystem::filesystem_error>([&] { loadTokenVocabulary(dir.path()); });
    ASSERT_TRUE(pipe);
    EXPECT_EQ(pipe->code(), std::errc::invalid_argument);
}

// A relative XDG_DATA_HOME is passed over, so HOME decides and gains `.local/share`. With both
// variables removed, the temporary folder is the last resort. The three steps share one
// environment, and the second relies on the HOME set in the first.
TEST(ModelDirectory, DataHomeElseHomeElseTheTemporaryFolder) {
    test::ScopedEnv env;
    env.set("XDG_DATA_HOME", "/data/home").set("HOME", "/home/someone");
    EXPECT_EQ(modelDirectory(), std::filesystem::path("/data/home/Vocalith/Models"));
    env.set("XDG_DATA_HOME", "relative");
    EXPECT_EQ(modelDirectory(), std::filesystem::path("/home/someone/.local/share/Vocalith/Models"));
    env.set("XDG_DATA_HOME", std::nullopt).set("HOME", std::nullopt);
    EXPECT_EQ(modelDirectory(), std::filesystem::temp_directory_path() / "Vocalith" / "Models");
}

TEST(SpecialTags, CollectedInOrderAndRemovedWithTheSpacesTheyLeave) {
    EXPECT_EQ(specialTags("<|en|><|NEUTRAL|> hi <|x|>"), (std::vector<std::string>{"en", "NEUTRAL", "x"}));
    // The tag between "hello " and "world" goes while the one space before it stays, and the
    // blanks left at both ends are trimmed.
    EXPECT_EQ(withoutSpecialTags(" <|en|> hello <|notimestamp|>world <|x|> "), "hello world");
    EXPECT_EQ(withoutSpecialTags("a <|b|c|> d"), "a <|b|c|> d") << "a bar inside is no tag";
}
