/*
 * Checks how a lexicon cache in JSON becomes the lookup tables of a KokoroAneLexicon, and how a
 * bad file is reported. Most tests write a small file into their own temporary folder and load it
 * through one of two helpers, one for files that must load and one for files that must fail. The
 * large-file test skips the disk and hands its text straight to the decoder. Failures are compared
 * as text, so the wording of the messages, including the file name in them, is part of what is
 * fixed here.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

using testsupport::TempDir;
using testsupport::writeFile;

// Writes the text under the given name and loads it back. A second call with the same folder and
// name replaces the file, which lets a loop reuse one folder.
KokoroAneLexicon loadText(const TempDir& dir, const std::string& text, const std::string& name = "fr_lexicon_cache.json") {
    writeFile(dir / name, text);
    return loadLexiconCache(dir / name);
}

// Returns the description of the error that loading must raise. If the load succeeds, the test is
// marked as failed and an empty string comes back; an exception of another type is not caught here
// and fails the test by itself.
std::string failureOf(const std::filesystem::path& file) {
    try {
        loadLexiconCache(file);
    } catch (const KokoroAneError& e) {
        EXPECT_EQ(e.errorCase(), KokoroAneError::Case::inputProcessingFailed);
        return e.errorDescription();
    }
    ADD_FAILURE() << "loaded " << file;
    return {};
}

TEST(KokoroAneLexicon, JoinsPiecesInOrderAndKeepsKeysAsStored) {
    TempDir dir;
    const auto lexicon = loadText(dir, R"({
        "lower": {"amis": ["a", "m", "ˈi"], "Été ": ["e", "t", "e"], "vide": []},
        "caseSensitive": {"SNCF": ["ɛs", "ɛn", "se", "ɛf"]},
        "hAspire": ["haricot", "héros", "haricot"],
        "version": 3, "notes": {"x": 1}
    })");
    // The pieces are joined without a separator: "a", "m", "ˈi" give "amˈi". The trailing space of
    // "Été " survives, and an empty array gives an entry with an empty pronunciation, not a
    // missing word.
    const std::unordered_map<std::string, std::string> lower{{"amis", "amˈi"}, {"Été ", "ete"}, {"vide", ""}};
    EXPECT_EQ(lexicon.lower, lower);
    EXPECT_EQ(lexicon.caseSensitive, (std::unordered_map<std::string, std::string>{{"SNCF", "ɛsɛnseɛf"}}));
    // The repeated "haricot" collapses into one member, and the unknown keys "version" and "notes"
    // do not disturb the load.
    EXPECT_EQ(lexicon.hAspireWords, (std::unordered_set<std::string>{"haricot", "héros"}));
}

TEST(KokoroAneLexicon, OptionalKeysMissingOrNullAreEmpty) {
    TempDir dir;
    for (const char* text : {R"({"lower": {"a": ["a"]}})", R"({"lower": {"a": ["a"]}, "caseSensitive": null, "hAspire": null})"}) {
        const auto lexicon = loadText(dir, text);
        EXPECT_EQ(lexicon.lower.size(), 1u) << text;
        EXPECT_TRUE(lexicon.caseSensitive.empty()) << text;
        EXPECT_TRUE(lexicon.hAspireWords.empty()) << text;
    }
    EXPECT_TRUE(KokoroAneLexicon::empty().lower.empty());
    // Equal addresses show that each call returns the same object, not a fresh one.
    EXPECT_EQ(&KokoroAneLexicon::empty(), &KokoroAneLexicon::empty());
}

TEST(KokoroAneLexicon, MalformedFilesFailWithTheFileNameAndTheReason) {
    TempDir dir;
    const std::string prefix = "KokoroAne input processing failed: Failed to load lexicon cache es_lexicon_cache.json: ";
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {R"({"caseSensitive": {}})", "The key \"lower\" is missing."},
        {R"({"lower": ["a"]})", "The value of \"lower\" is not an object."},
        {R"({"lower": {"a": "a"}})", "The entry \"a\" of \"lower\" is not an array of strings."},
        {R"({"lower": {"a": ["a", 1]}})", "The entry \"a\" of \"lower\" holds a non-string piece."},
        {R"({"lower": {}, "caseSensitive": []})", "The value of \"caseSensitive\" is not an object."},
        {R"({"lower": {}, "hAspire": "h"})", "The value of \"hAspire\" is not an array of strings."},
        {R"({"lower": {}, "hAspire": [null]})", "The value of \"hAspire\" holds a non-string word."},
        {R"([{"lower": {}}])", "The data is not a JSON object."},
        {R"({"lower": {"a": [["a"]]}})", "The entry \"a\" of \"lower\" holds a non-string piece."},
        {R"({"lower": {}, "x": [[[[[[[[["a"]]]]]]]]]})", "The data is nested too deeply."},
    };
    // Each case overwrites the same file, so one prefix fits them all. The last case shows that
    // the depth limit also covers a key the lexicon does not use.
    for (const auto& c : cases) {
        writeFile(dir / "es_lexicon_cache.json", c.text);
        EXPECT_EQ(failureOf(dir / "es_lexicon_cache.json"), prefix + c.reason) << c.text;
    }
    // Only the start of the message is compared, since the rest is the parser's own account of the
    // syntax error.
    writeFile(dir / "es_lexicon_cache.json", "{\"lower\": ");
    EXPECT_EQ(failureOf(dir / "es_lexicon_cache.json").rfind(prefix + "The data is not valid JSON: ", 0), 0u);
}

// A member of many small objects is skipped in one pass: a parse that checked the depth at every
// value went over each object again after each member and took minutes.
TEST(KokoroAneLexicon, ALargeFileIsReadInOnePass) {
    // At three bytes for each "{},", 4 MiB makes about 1.4 million objects.
    std::string text = R"({"x": [)";
    while (text.size() < (4u << 20)) text += "{},";
    // The wanted keys come after the big member, so they are found only if skipping it ends in the
    // right place. Of the two "a" entries the later wins, giving "c" and not "ab".
    text += R"({}], "lower": {"a": ["a", "b"], "a": ["c"]}, "hAspire": ["h"]})";
    const auto lexicon = decodeLexiconCache(text, "en_lexicon_cache.json");
    EXPECT_EQ(lexicon.lower, (std::unordered_map<std::string, std::string>{{"a", "c"}}));
    EXPECT_EQ(lexicon.hAspireWords, (std::unordered_set<std::string>{"h"}));
}

TEST(KokoroAneLexicon, UnreadableFilesFailWithTheFileSystemsDescription) {
    TempDir dir;
    EXPECT_EQ(failureOf(dir / "es_lexicon_cache.json"),
              "KokoroAne input processing failed: Failed to load lexicon cache es_lexicon_cache.json: No such file "
              "or directory");
    std::filesystem::create_directory(dir / "fr_lexicon_cache.json");
    EXPECT_EQ(failureOf(dir / "fr_lexicon_cache.json"),
              "KokoroAne input processing failed: Failed to load lexicon cache fr_lexicon_cache.json: Invalid argument");
    // A pipe is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    // No one opens the pipe for writing, so a plain blocking open would hang the test. Only the
    // file name is checked; the reason is left open.
    EXPECT_NE(failureOf(dir / "pipe.json").find("pipe.json: "), std::string::npos);
}

}  // namespace
}  // namespace vocalith
