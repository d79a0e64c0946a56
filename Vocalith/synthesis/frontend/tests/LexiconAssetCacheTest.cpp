/*
 * Feeds one lexicon cache with files written to a temporary folder and checks what it holds after
 * each load, whether that succeeds or fails. write replaces the file, loadError turns the outcome
 * of ensureLoaded into a string, and the tests then look at isLoaded and lexicons. The order of
 * writes and loads matters: once both maps have entries, later files are not read, and a failed
 * load keeps or drops the earlier entries depending on the failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using Lexicon = LexiconAssetCache::Lexicon;

// GoogleTest builds a new fixture for each test, so every test starts with an unloaded cache and
// its own folder. Within a test the cache keeps its state from one load to the next.
class LexiconAssetCacheTest : public testing::Test {
protected:
    void write(std::string_view json) { testsupport::writeFile(dir_ / "us_lexicon_cache.json", json); }

    // The description of the TTSError that ensureLoaded throws; empty when it returns.
    std::string loadError(const std::unordered_set<std::string>& allowed = {"a", "b"}) {
        try {
            cache_.ensureLoaded(dir_.path(), allowed);
        } catch (const TTSError& e) {
            // This has to be an EXPECT, because an ASSERT cannot be used in a function that
            // returns a value. Exceptions of other types pass through and fail the test.
            EXPECT_EQ(e.errorCase(), TTSError::Case::processingFailed);
            return e.errorDescription();
        }
        return {};
    }

    testsupport::TempDir dir_{"kokoro"};
    LexiconAssetCache cache_;
};

TEST_F(LexiconAssetCacheTest, KeepsOnlyAllowedTokensAndEveryEntry) {
    write(R"({"lower": {"ab": ["a", "x", "b"], "x": ["x"]}, "caseSensitive": {"A": ["b", "a"]}, "hAspire": 1})");
    EXPECT_EQ(loadError(), "");
    EXPECT_TRUE(cache_.isLoaded());
    const auto maps = cache_.lexicons();
    // Tokens outside the set are removed from an entry, but the entry stays even when none are
    // left, as with "x". The remaining tokens keep their order.
    EXPECT_EQ(maps.word, (Lexicon{{"ab", {"a", "b"}}, {"x", {}}}));
    EXPECT_EQ(maps.caseSensitive, (Lexicon{{"A", {"b", "a"}}}));
}

TEST_F(LexiconAssetCacheTest, ALoadedCacheIsNotReadAgain) {
    // Both maps need an entry here, since that is what makes the second call return early.
    write(R"({"lower": {"ab": ["a", "b"]}, "caseSensitive": {"A": ["a"]}})");
    EXPECT_EQ(loadError(), "");
    std::filesystem::remove(dir_ / "us_lexicon_cache.json");
    EXPECT_EQ(loadError({"b"}), "");  // neither the missing file nor the other token set matters
    EXPECT_EQ(cache_.lexicons().word, (Lexicon{{"ab", {"a", "b"}}}));
}

TEST_F(LexiconAssetCacheTest, AnEmptyCaseSensitiveMapReloadsOnEveryCall) {
    write(R"({"lower": {"ab": ["a", "b"]}, "caseSensitive": {}})");
    EXPECT_EQ(loadError(), "");
    write(R"({"lower": {"ba": ["b", "a"]}, "caseSensitive": {}})");
    EXPECT_EQ(loadError({"a"}), "");
    // The new file replaces the old entries instead of adding to them: "ab" is gone, and "ba" is
    // filtered by the token set of this call.
    EXPECT_EQ(cache_.lexicons().word, (Lexicon{{"ba", {"a"}}}));

    // A missing file and an empty "lower" map leave what was loaded.
    const auto before = cache_.lexicons().word;
    std::filesystem::remove(dir_ / "us_lexicon_cache.json");
    EXPECT_EQ(loadError(), "Processing failed: Missing lexicon cache (expected us_lexicon_cache.json)");
    // An entry in "caseSensitive" does not make up for an empty "lower" map.
    write(R"({"lower": {}, "caseSensitive": {"A": ["a"]}})");
    EXPECT_EQ(loadError(), "Processing failed: us_lexicon_cache.json had no entries within the allowed token set");
    EXPECT_EQ(cache_.lexicons().word, before);
    EXPECT_TRUE(cache_.isLoaded());

    // A file that cannot be decoded empties the cache.
    write(R"({"lower": {"ab": ["a"]}})");
    EXPECT_THAT(loadError(), StartsWith("Processing failed: Failed to load lexicon cache: "));
    EXPECT_FALSE(cache_.isLoaded());
    EXPECT_TRUE(cache_.lexicons().word.empty());
}

TEST_F(LexiconAssetCacheTest, ErrorsOfAFreshCache) {
    EXPECT_EQ(loadError(), "Processing failed: Missing lexicon cache (expected us_lexicon_cache.json)");
    EXPECT_FALSE(cache_.isLoaded());

    // "detail" is a part of the message that tells the cases apart: the key at fault, or the kind
    // of problem.
    struct Bad {
        const char* json;
        const char* detail;
    };
    const Bad cases[] = {
        {R"({"lower": {"ab": ["a"]}})", "caseSensitive"},
        {R"({"caseSensitive": {}})", "lower"},
        {R"({"lower": [], "caseSensitive": {}})", "lower"},
        {R"({"lower": {"ab": "a b"}, "caseSensitive": {}})", "ab"},
        {R"({"lower": {"ab": [1]}, "caseSensitive": {}})", "ab"},
        {R"([1, 2])", "object"},
        {R"({"lower": {"ab": ["a"]}, "caseSensitive": )", "JSON"},
        {"", "JSON"},
        {"{\"lower\": {\"a\xFF\": [\"a\"]}, \"caseSensitive\": {}}", "JSON"},
    };
    // One cache serves all cases because a failed load leaves it unloaded, so the next call reads
    // the new file.
    for (const auto& c : cases) {
        write(c.json);
        const auto error = loadError();
        EXPECT_THAT(error, StartsWith("Processing failed: Failed to load lexicon cache: ")) << c.json;
        EXPECT_THAT(error, HasSubstr(c.detail)) << c.json;
        EXPECT_FALSE(cache_.isLoaded());
    }
    // No entry within the token set.
    write(R"({"lower": {}, "caseSensitive": {"A": ["a"]}})");
    EXPECT_EQ(loadError(), "Processing failed: us_lexicon_cache.json had no entries within the allowed token set");
    EXPECT_FALSE(cache_.isLoaded());
}

TEST_F(LexiconAssetCacheTest, HostileFiles) {
    // Deep nesting is refused before it costs anything; a folder in the file's place cannot be read.
    write(R"({"lower": {}, "caseSensitive": {}, "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}");
    // The two maps are valid here; the depth of the unused member "x" alone makes the load fail.
    EXPECT_THAT(loadError(), HasSubstr("nested too deeply"));
    write(R"({"lower": )" + std::string(100000, '[') + std::string(100000, ']') + "}");
    // The wrong kind of value is reported here, not the depth of the brackets inside it.
    EXPECT_THAT(loadError(), HasSubstr("The value of \"lower\" is not an object."));
    // The file has to go first, since a folder cannot be created under a name that is taken. The
    // folder then counts as present, so the error is a failed load and not a missing file.
    std::filesystem::remove(dir_ / "us_lexicon_cache.json");
    std::filesystem::create_directory(dir_ / "us_lexicon_cache.json");
    EXPECT_THAT(loadError(), StartsWith("Processing failed: Failed to load lexicon cache: "));
}

// A member of many small objects costs one pass: a parse that checked the depth at every value went
// over each object again after each member and took minutes.
TEST_F(LexiconAssetCacheTest, ALargeFileIsReadInOnePass) {
    std::string json = R"({"x": [)";
    while (json.size() < (4u << 20)) json += "{},";
    // The wanted maps come after the large member, so the reader has to get past more than a
    // million objects to reach them. This cache accepts that many values, while the vocabulary
    // parser refuses them.
    json += R"({}], "lower": {"ab": ["a", "x"]}, "caseSensitive": {"A": ["b"]}})";
    write(json);
    EXPECT_EQ(loadError(), "");
    EXPECT_EQ(cache_.lexicons().word, (Lexicon{{"ab", {"a"}}}));
}

TEST_F(LexiconAssetCacheTest, ConcurrentCallsRunOneAtATime) {
    // With entries in both maps, the first call to get through loads the file and the other 159
    // find it loaded.
    write(R"({"lower": {"ab": ["a", "b"]}, "caseSensitive": {"A": ["a"]}})");
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // An exception that left a thread's function would end the whole process, so it is
                // counted as a failure instead.
                try {
                    cache_.ensureLoaded(dir_.path(), {"a", "b"});
                    // Reads the maps while other threads may be inside ensureLoaded; a half-filled
                    // or emptied map would not have exactly one entry.
                    failures[t] += cache_.lexicons().word.size() != 1;
                } catch (...) {
                    ++failures[t];
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace vocalith
