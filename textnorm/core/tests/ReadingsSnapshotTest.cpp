// The readings snapshot: what each entry point says for every line of the corpus of everyday
// inputs is what the committed outputs say. A change that alters a reading fails here until its
// author has read the difference and taken it with scripts/readings --update. Beside it, the
// snapshot's own bookkeeping on a small corpus of its own.
#include "textnorm/readings/LexwrightEntryPoints.h"
#include "textnorm/readings/Snapshot.h"

#include "platform/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>

namespace lexwright::readings {
namespace {

TEST(ReadingsSnapshot, EveryEntryPointSaysWhatIsCommitted) {
    const auto corpora = corpusFiles(LEXWRIGHT_READINGS_CORPUS);
    ASSERT_FALSE(corpora.empty()) << "no corpus in " << LEXWRIGHT_READINGS_CORPUS;
    const auto differences = compare(corpora, lexwrightEntryPoints);
    if (!differences.empty())
        ADD_FAILURE() << describe(differences, 50)
                      << "scripts/readings --update takes the new readings, once each is one you want";
}

void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// One entry point whose readings the test sets; an input it has none for gives NULL.
struct Fixture {
    testsupport::TempDir dir{"readings"};
    std::filesystem::path corpus = dir / "xx-written.txt";
    std::map<std::string, std::string> says;
    EntryPointsOf entryPoints = [this](const std::filesystem::path& c) -> std::vector<EntryPoint> {
        if (c.filename() != "xx-written.txt") return {};
        return {{"reader", [this](const std::string& text) -> std::optional<std::string> {
                     const auto it = says.find(text);
                     if (it == says.end()) return std::nullopt;
                     return it->second;
                 }}};
    };
    std::filesystem::path outputs() const { return outputPath(corpus, "reader"); }
    void update() {
        write(outputs(), formatOutputs(readAll(readCorpus(corpus), entryPoints(corpus)[0], readOutputs(outputs()))));
    }
    std::vector<Difference> differences() const { return compare({corpus}, entryPoints); }
};

TEST(ReadingsSnapshot, ShowsEveryChangedLineAndKeepsTheMarks) {
    Fixture f;
    write(f.corpus, "# heading\nSt. 5\n\ttab\\here\n\nnone\n");
    f.says = {{"St. 5", "saint five"}, {"\ttab\\here", "two\nlines"}};
    f.update();
    EXPECT_EQ(testsupport::readFile(f.outputs()), "St. 5\tsaint five\n\\ttab\\\\here\ttwo\\nlines\nnone\t<NULL>\n");
    EXPECT_TRUE(f.differences().empty());

    // A mark written by hand stays while the reading is another, and goes once it is the one wanted.
    write(f.outputs(), "St. 5\tsaint five\t# want: street  five\n\\ttab\\\\here\ttwo\\nlines\nnone\t<NULL>\n");
    EXPECT_TRUE(f.differences().empty());
    f.says["St. 5"] = "street five";
    const auto met = f.differences();
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0].file, "xx-written.reader.tsv");
    EXPECT_EQ(met[0].input, "St. 5");
    EXPECT_EQ(met[0].committed, "saint five");
    EXPECT_EQ(met[0].now, "street five");
    EXPECT_EQ(met[0].want, "street  five");
    f.update();
    EXPECT_EQ(readOutputs(f.outputs())[0].want, "");

    // A line new to the corpus, one gone from it, and the same readings in another order.
    write(f.corpus, "none\nnew\n");
    const auto changed = f.differences();
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[0].input, "new");
    EXPECT_EQ(changed[0].committed, std::nullopt);
    EXPECT_EQ(changed[1].now, std::nullopt);
    EXPECT_EQ(changed[2].now, std::nullopt);
    const auto text = describe(changed, 1);
    EXPECT_NE(text.find("    committed: (not in the committed file)\n    now:       <NULL>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("... and 2 more\nxx-written.reader.tsv: 3 changed line(s)\n3 changed line(s) in all\n"),
              std::string::npos)
        << text;
    f.update();
    write(f.corpus, "new\nnone\n");
    const auto reordered = f.differences();
    ASSERT_EQ(reordered.size(), 1u);
    EXPECT_EQ(reordered[0].input, "");

    write(f.corpus, "a\nb\na\n");
    EXPECT_THROW(f.differences(), std::runtime_error);
    write(f.dir / "yy-written.txt", "a\n");
    EXPECT_THROW(compare({f.dir / "yy-written.txt"}, f.entryPoints), std::runtime_error);
}

}  // namespace
}  // namespace lexwright::readings
