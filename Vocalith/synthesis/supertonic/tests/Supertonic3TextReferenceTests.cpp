// The text processor against a plain Python transcription of it (unicodedata's NFKD, the tables,
// re), on sentences in all 32 languages and the refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "Vocalith/synthesis/supertonic/Supertonic3Constants.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace ts = testsupport;

TEST(Supertonic3TextReference, ProcessEqualsThePythonTranscriptionInEveryLanguage) {
    // Each case is a pair of language and text, read by position below.
    const auto cases = nlohmann::json::parse(ts::readFile(ts::sourcePath("Vocalith/synthesis/supertonic/tests/data/multilingual.json")));
    // Ids that name their scalar up to the end of the Hangul jamo, with a few negative ones.
    Supertonic3UnicodeProcessor processor;
    // Every 97th id is negated, starting at 5: 'f' is scalar 102, 102 % 97 is 5, so its id is
    // -102. Negative table entries must come through unchanged on both sides.
    for (std::int64_t v = 0; v < 0x1200; ++v) processor.indexer.push_back(v % 97 == 5 ? -v : v);

    std::vector<std::string> languages;
    for (const auto& c : cases) languages.push_back(c[0].get<std::string>());
    // A language added to the constants without a sentence in the data file fails here.
    for (const auto language : Supertonic3Constants::availableLanguages)
        EXPECT_NE(std::find(languages.begin(), languages.end(), language), languages.end()) << language;

    ts::TempDir dir("st3-reference");
    nlohmann::json input;
    // Python gets the very table used here, so a difference in ids can come only from the text
    // handling.
    input["indexer"] = processor.indexer;
    input["cases"] = cases;
    ts::writeFile(dir / "input.json", input.dump());
    const auto run = ts::runProcess({"/usr/bin/python3",
                                     ts::sourcePath("Vocalith/synthesis/supertonic/tests/supertonic_text_reference.py").string(),
                                     "process", (dir / "input.json").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Only the last line of output is parsed, so anything the script prints earlier does no harm.
    const auto expected = nlohmann::json::parse(ts::lastOutputLine(run.output));
    // Answers are matched to cases by index, so a differing count has to stop the test before the
    // loop.
    ASSERT_EQ(expected.size(), cases.size());

    int processed = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto language = cases[i][0].get<std::string>();
        const auto text = cases[i][1].get<std::string>();
        const auto& want = expected[i];
        if (want.contains("error")) {
            try {
                processor.process({text}, {language});
                // This records a failure without throwing, so the catch below is entered only when
                // the processor itself refuses.
                ADD_FAILURE() << language << ": " << text << " was processed";
            } catch (const Supertonic3Error& e) {
                // Any error other than emptyText in the reference is taken to mean an unsupported
                // language.
                const auto kind = want["error"] == "emptyText" ? Supertonic3Error::Case::emptyText
                                                               : Supertonic3Error::Case::unsupportedLanguage;
                EXPECT_EQ(e.errorCase(), kind) << language << ": " << text;
            }
            continue;
        }
        ++processed;
        // The tagged text is compared before the ids, which tells a wrong rewrite from a wrong
        // table lookup.
        EXPECT_EQ(Supertonic3UnicodeProcessor::preprocessText(text, language), want["tagged"].get<std::string>())
            << language;
        const auto out = processor.process({text}, {language});
        EXPECT_EQ(out.ids[0], want["ids"].get<std::vector<std::int64_t>>()) << language << ": " << text;
        // The first index is the text in the batch, the second the single channel of its mask.
        EXPECT_EQ(out.mask[0][0], want["mask"].get<std::vector<float>>()) << language << ": " << text;
    }
    // Refusals skip the counter, so a reference that answered mostly with errors could not pass
    // unnoticed.
    EXPECT_GE(processed, 34);
}

}  // namespace
}  // namespace vocalith
