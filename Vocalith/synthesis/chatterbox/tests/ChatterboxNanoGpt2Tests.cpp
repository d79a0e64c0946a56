/*
 * Compares the Nano tokenizer with a reference encoder on the full GPT-2 vocabulary and merges.
 * Both encode the same texts, a long licence and several short ones with contractions, digits,
 * white space, other scripts and emoji, and the ids have to agree text by text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"
#include "Vocalith/testkit/synthesis/chatterbox/Gpt2BpeTables.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The real GPT-2 tables in the Nano files' formats: the ids of a licence text and of texts that
// reach the split pattern's corners equal those of the package's own encoder.
TEST(ChatterboxNanoTokenizerOnGpt2Tables, EncodesAsTheReferenceDoes) {
    const auto tables = testkit::Gpt2BpeTables::make();
    testsupport::TempDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tokenizer opens it.
    std::ofstream(dir.path() / "added_tokens.json") << "{}";
    const ChatterboxNanoTokenizer tokenizer(tables.encoderJson(), tables.vocabBpe(), dir.path() / "added_tokens.json");

    EXPECT_EQ(tokenizer.vocab().size(), static_cast<std::size_t>(testkit::Gpt2BpeTables::vocabularySize));
    EXPECT_EQ(tokenizer.mergeRank().size(), 50000u);
    EXPECT_NO_THROW(tokenizer.validate(50276));
    // A table of 50256 rows covers ids 0 to 50255, one short of this token.
    EXPECT_THROW(tokenizer.validate(50256), ChatterboxError);  // "<|endoftext|>" is 50256

    const std::vector<std::string> texts = {
        readText("/usr/share/common-licenses/GPL-3"),
        "I'm sure they've said it's 'theirs', haven't they? We'll see; you'd know.",
        "Numbers 1234567 and 3.14159, dates 2026-12-17, 10:45 p.m., $1,000,000!",
        "  leading, trailing and   inner   runs of spaces  \n\n\ttabs\tand\r\nline ends \n",
        "Ünïcödé: naïve café, Straße, Ελληνικά, русский, 日本語のテキスト, 한국어, عربى, emoji 🎙️👍🏽",
        "<|endoftext|> is only text here, and so are <tags> & entities like &amp;",
        "## Heading #1 ######## ################ #$ #$ # # ## ##",
        "",
    };
    const auto reference = tables.referenceIds(texts, dir.path());
    // Stops the test here on a mismatch, since the loop indexes both lists.
    ASSERT_EQ(reference.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(tokenizer.encode(texts[i]), reference[i]) << "text " << i << ": " << texts[i].substr(0, 80);
    // Guards against a missing licence file, which would otherwise compare as two short, equal
    // results.
    EXPECT_GT(reference.front().size(), 5000u);
}
