/*
 * Checks a four-state hidden Markov model that cuts Chinese text into words, and the binary tables
 * it scores with. The helpers floats and record build table bytes in memory, fromData turns them
 * into tables, and MandarinJiebaHmm segments text with those. The later reference tests share one
 * model loaded from MANDARIN_JIEBA_DIR and compare its cuts with the words listed in a reference
 * file. Table columns run begin, middle, end, single, and every fixture row has to keep that
 * order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <iterator>
#include <thread>

#include "Vocalith/synthesis/g2p/mandarin/MandarinJiebaHmm.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace MandarinJiebaHmmTests {
namespace {

using Tables = MandarinJiebaHmmTables;
using testsupport::TempDir;
using testsupport::writeFile;
using Words = std::vector<std::string>;

// Shifts the bits out lowest byte first, so the fixture bytes are little-endian on any host.
// Working on the bit pattern also carries -INFINITY through exactly.
std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (const float v : values) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    return out;
}

// One emission record is 20 bytes: a 4-byte code point and four 4-byte floats. The code point is
// not checked here, which lets the tests write surrogates and values above U+10FFFF.
std::string record(std::uint32_t codePoint, std::initializer_list<float> row) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((codePoint >> (8 * i)) & 0xFF));
    return out + floats(row);
}

// A text can only open with begin (-0.26) or single (-1.47); the infinities rule out middle and
// end.
const std::string kStart = floats({-0.26f, -INFINITY, -INFINITY, -1.47f});
// Row is the state left, column the state entered. Begin and middle lead only to middle or end,
// end and single only to begin or single, so a word once opened has to be closed.
const std::string kTrans = floats({-INFINITY, -0.92f, -0.51f, -INFINITY,  //
                                   -INFINITY, -1.26f, -0.33f, -INFINITY,  //
                                   -0.59f, -INFINITY, -INFINITY, -0.81f,  //
                                   -0.72f, -INFINITY, -INFINITY, -0.67f});

// Only LoadError is turned into text; any other exception escapes and fails the calling test. The
// marker "(loaded)" matches no expected message, so input that is wrongly accepted shows up as a
// mismatch.
std::string loadFailure(std::string_view start, std::string_view trans, std::string_view emit) {
    try {
        Tables::fromData(start, trans, emit);
    } catch (const Tables::LoadError& e) {
        return e.description();
    }
    return "(loaded)";
}

TEST(MandarinJiebaHmmTables, StatesHaveTheirRawValuesOnly) {
    for (int raw = 0; raw < 4; ++raw) EXPECT_EQ(static_cast<int>(*jiebaHmmState(raw)), raw);
    EXPECT_FALSE(jiebaHmmState(-1));
    EXPECT_FALSE(jiebaHmmState(4));
}

TEST(MandarinJiebaHmmTables, RejectsMalformedFilesWithTheirMessages) {
    const struct {
        std::string start, trans, emit, message;
    } cases[] = {
        {kStart.substr(0, 15), kTrans, "", "Jieba HMM table start has size 15 bytes, expected 16"},
        {kStart + "x", kTrans, "", "Jieba HMM table start has size 17 bytes, expected 16"},
        {kStart, kTrans.substr(0, 60), "", "Jieba HMM table trans has size 60 bytes, expected 64"},
        {kStart, kTrans, record(0x4E00, {0, 0, 0, 0}) + "x",
         "Jieba HMM table emit (size not a multiple of 20) is truncated"},
        {kStart, kTrans, record(0x4E00, {0, 0, 0, 0}) + record(0x110000, {0, 0, 0, 0}),
         "Jieba HMM table emit codepoint U+110000 is truncated"},
        {kStart, kTrans, record(0xD800, {0, 0, 0, 0}), "Jieba HMM table emit codepoint U+D800 is truncated"},
        {kStart, kTrans, record(0xDFFF, {0, 0, 0, 0}), "Jieba HMM table emit codepoint U+DFFF is truncated"},
        {kStart, kTrans, record(0xFFFFFFFF, {0, 0, 0, 0}), "Jieba HMM table emit codepoint U+FFFFFFFF is truncated"},
        // The start file is checked first, whatever else is wrong.
        {"", "", "x", "Jieba HMM table start has size 0 bytes, expected 16"},
    };
    // The full message is compared, so each case also proves which check fired, not merely that
    // loading failed.
    for (const auto& c : cases) EXPECT_EQ(loadFailure(c.start, c.trans, c.emit), c.message);
}

TEST(MandarinJiebaHmmTables, ReadsLittleEndianRowsAndKeepsTheLastRowOfARepeatedCharacter) {
    const auto tables = Tables::fromData(kStart, kTrans,
                                         record(0x4E2D, {-1, -2, -3, -4}) + record(0x1F600, {-5, -6, -7, -8}) +
                                             record(0x4E2D, {-9, -10, -11, -12}));
    // The expected value is widened from float as the table's is; the double literal -0.26 is a
    // slightly different number.
    EXPECT_DOUBLE_EQ(tables.start()[0], static_cast<double>(-0.26f));
    EXPECT_TRUE(std::isinf(tables.start()[1]));
    EXPECT_DOUBLE_EQ(tables.trans()[2][3], static_cast<double>(-0.81f));
    ASSERT_EQ(tables.emit().size(), 2u);
    EXPECT_EQ(tables.emit().at("中"), (Tables::Row{-9, -10, -11, -12}));
    EXPECT_EQ(tables.emit().at("😀"), (Tables::Row{-5, -6, -7, -8}));
    EXPECT_TRUE(Tables::fromData(kStart, kTrans, "").emit().empty());
}

TEST(MandarinJiebaHmmTables, EncodesInFileOrderAndReadsBackEqual) {
    // Written out of order: the encoding sorts by code point.
    const std::string emit = record(0x1F600, {-5, -6, -7, -8}) + record(0x41, {-1, -2, -3, -4});
    // Both characters appear once here, because a repeated one would be dropped on reading and the
    // encoding could not give the input back.
    const auto tables = Tables::fromData(kStart, kTrans, emit);
    const auto encoded = tables.encoded();
    EXPECT_EQ(encoded.start, kStart);
    EXPECT_EQ(encoded.trans, kTrans);
    EXPECT_EQ(encoded.emit, record(0x41, {-1, -2, -3, -4}) + record(0x1F600, {-5, -6, -7, -8}));
    EXPECT_EQ(Tables::fromData(encoded.start, encoded.trans, encoded.emit), tables);
}

// With only the start file present both others are missing, so an error naming trans shows that
// trans is read before emit.
TEST(MandarinJiebaHmmTables, LoadStopsAtTheFirstFileItCannotRead) {
    TempDir dir;
    writeFile(dir / "jieba_hmm_start.bin", kStart);
    try {
        Tables::load(dir.path());
        FAIL() << "loaded without the trans file";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.path1(), dir / "jieba_hmm_trans.bin");
    }
    writeFile(dir / "jieba_hmm_trans.bin", kTrans);
    writeFile(dir / "jieba_hmm_emit.bin", record(0x4E00, {1, 2, 3, 4}));
    // The emission key is the character itself in UTF-8: code point 0x4E00 is looked up as 一.
    EXPECT_EQ(Tables::load(dir.path()).emit().at("一"), (Tables::Row{1, 2, 3, 4}));
}

// ---- segmentation -------------------------------------------------------------------------------

MandarinJiebaHmm unknownOnly() { return MandarinJiebaHmm(Tables::fromData(kStart, kTrans, "")); }

// With no emissions known, the transition scores do not settle these cuts. By kStart and kTrans
// alone "abc" would stay one word, since begin-middle-end gives -0.26 - 0.92 - 0.33 = -1.51 and
// single-begin-end only -1.47 - 0.72 - 0.51 = -2.70, yet the expected cut is a, bc. Changing the
// order in which states are compared can therefore change these results.
TEST(MandarinJiebaHmm, CutsRunsOfUnknownCharactersByTheTieBreaks) {
    const auto hmm = unknownOnly();
    const struct {
        std::string text;
        Words words;
    } cases[] = {
        {"", {}},
        {"x", {"x"}},
        {"𠀀", {"𠀀"}},
        {"ab", {"ab"}},
        {"abc", {"a", "bc"}},
        {"abcd", {"ab", "cd"}},
        {"abcde", {"a", "bc", "de"}},
        {"甲乙丙丁戊己", {"甲乙", "丙丁", "戊己"}},
        // A character is a grapheme cluster: the accent stays on its letter, CR LF is one.
        {"e\u0301f", {"e\u0301f"}},
        {"a\r\nb", {"a", "\r\nb"}},
    };
    for (const auto& c : cases) EXPECT_EQ(hmm.segment(c.text), c.words) << c.text;
}

TEST(MandarinJiebaHmm, EqualFinalScoresEndTheLastWordWithEnd) {
    // Every value 0: end and single tie at the last character, and end wins.
    const std::string zeros = floats({0, 0, 0, 0});
    const MandarinJiebaHmm hmm(
        Tables::fromData(zeros, zeros + zeros + zeros + zeros, record('a', {0, 0, 0, 0}) + record('b', {0, 0, 0, 0})));
    EXPECT_EQ(hmm.segment("ab"), (Words{"ab"}));
    // The second character must come out as begin: had middle won the tie before the final end,
    // all three characters would form one word.
    EXPECT_EQ(hmm.segment("aba"), (Words{"a", "ba"}));
}

TEST(MandarinJiebaHmm, KeepsMalformedBytesInTheWords) {
    const auto hmm = unknownOnly();
    // The text holds a byte that never occurs in UTF-8 and the first two bytes of a three-byte
    // character. Where the cuts fall is left open; only the joined bytes have to match.
    const std::string text = "\xff中\xe4\xb8文";
    std::string joined;
    for (const auto& w : hmm.segment(text)) joined += w;
    EXPECT_EQ(joined, text);
}

// Each character has one cheap state at -1 and pays -100 in the others, far more than any finite
// transition costs. For 甲乙丙甲乙 the path begin, end, single, begin, end totals -2.81 in start and
// transitions plus -5 in emissions, or -7.81, while any other path pays -100 at least once.
TEST(MandarinJiebaHmm, EmissionsDecideTheCut) {
    // 甲 begins, 乙 ends and 丙 stands alone.
    const float no = -100.0f;
    const MandarinJiebaHmm hmm(Tables::fromData(kStart, kTrans,
                                                record(0x7532, {-1, no, no, no}) + record(0x4E59, {no, no, -1, no}) +
                                                    record(0x4E19, {no, no, no, -1})));
    EXPECT_EQ(hmm.segment("甲乙丙甲乙"), (Words{"甲乙", "丙", "甲乙"}));
    EXPECT_EQ(hmm.segment("丙丙"), (Words{"丙", "丙"}));
    // A character the table lacks takes its lowest emission, so the characters after it are still
    // cut by their own (it used to swamp every later score into a tie: 丁甲, 乙丙, 甲乙).
    EXPECT_EQ(hmm.unknownEmission(), (Tables::Row{no, no, no, no}));
    // 丁 costs -100 in every state, so its neighbour decides. As begin it would force 甲 into middle
    // or end for another -100, so it stands alone and 甲 can begin a word.
    EXPECT_EQ(hmm.segment("丁甲乙丙甲乙"), (Words{"丁", "甲乙", "丙", "甲乙"}));
    // An empty table has no lowest value to take, so the fixed constant stands in.
    EXPECT_EQ(unknownOnly().unknownEmission()[0], Tables::unknownCharLogProb);
}

// ---- the converted tables against jieba -------------------------------------------------------

struct ReferenceCase {
    std::string text;
    Words words;
};

// Reads the lines marked with one label, laid out as "#label", tab, text, tab, words parted by
// spaces. A file that cannot be opened gives an empty list rather than an error, which is why the
// han test asserts its count first.
std::vector<ReferenceCase> referenceCases(const std::string& label) {
    std::ifstream in(std::filesystem::path(MANDARIN_JIEBA_DIR) / "jieba_reference.txt");
    std::vector<ReferenceCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        // The tab is part of the prefix, so a label does not match a longer one that begins with
        // it.
        if (!line.starts_with("#" + label + "\t")) continue;
        // The 2 covers the '#' and the first tab: for "han" the text starts at index 5 and runs to
        // the tab found here.
        const auto tab = line.find('\t', label.size() + 2);
        ReferenceCase c{line.substr(label.size() + 2, tab - label.size() - 2), {}};
        std::istringstream words(line.substr(tab + 1));
        for (std::string w; words >> w;) c.words.push_back(w);
        cases.push_back(std::move(c));
    }
    return cases;
}

// Loaded on first use and then shared, so the large tables are read once per run. Initialisation
// of a local static is thread-safe, and if loading throws, the next call tries again.
const MandarinJiebaHmm& jiebaTables() {
    static const MandarinJiebaHmm hmm(Tables::load(MANDARIN_JIEBA_DIR));
    return hmm;
}

TEST(MandarinJiebaHmmReference, ConvertedTablesRoundTripThroughTheirEncoding) {
    const auto& tables = jiebaTables().tables();
    EXPECT_EQ(tables.emit().size(), 14632u);  // the characters of jieba's emission tables
    const auto encoded = tables.encoded();
    EXPECT_EQ(Tables::fromData(encoded.start, encoded.trans, encoded.emit), tables);
    // Byte equality holds only while the file is sorted by code point with no character repeated,
    // because the encoder writes it that way.
    EXPECT_EQ(encoded.emit, testsupport::readFile(std::filesystem::path(MANDARIN_JIEBA_DIR) / "jieba_hmm_emit.bin"));
}

TEST(MandarinJiebaHmmReference, AgreesWithJiebaOnHanCharactersOfEveryState) {
    const auto cases = referenceCases("han");
    ASSERT_EQ(cases.size(), 3000u);
    // Every mismatch is counted but only the first five are printed, which keeps a broken table
    // from flooding the log.
    std::size_t differing = 0;
    for (const auto& c : cases)
        if (jiebaTables().segment(c.text) != c.words && ++differing <= 5)
            ADD_FAILURE() << c.text << ": jieba cuts it differently";
    EXPECT_EQ(differing, 0u);
}

TEST(MandarinJiebaHmmReference, ReportsHowOftenMixedCharactersDiffer) {
    // Unknown characters tie, and jieba breaks ties its own way: counted, not asserted.
    const auto cases = referenceCases("mixed");
    std::size_t differing = 0;
    for (const auto& c : cases) {
        const auto words = jiebaTables().segment(c.text);
        std::string joined;
        for (const auto& w : words) joined += w;
        // Losing or altering text is still a failure here, even though a different cut is not.
        EXPECT_EQ(joined, c.text);
        differing += words != c.words;
    }
    RecordProperty("differing", static_cast<int>(differing));
    std::printf("mixed strings cut differently from jieba: %zu of %zu\n", differing, cases.size());
}

TEST(MandarinJiebaHmmReference, CutsAMegabyteOfHostileTextWithoutLosingAByte) {
    // Mixed scripts, digit runs, combining marks, emoji sequences and invalid UTF-8.
    const std::string pieces[] = {"中文分词", "1234567890123456789012", "ab c", "e\u0301\u0301", "👩\u200D👩\u200D👧",
                                  "\xff", "\xe4\xb8", "\xed\xa0\x80", "\xf4\x90\x80\x80", "，。！", "\r\n", std::string(1, '\0')};
    std::string text;
    for (std::size_t i = 0; text.size() < (1u << 20); ++i) text += pieces[(i * 7 + i / 5) % std::size(pieces)];
    std::string joined;
    for (const auto& w : jiebaTables().segment(text)) joined += w;
    EXPECT_EQ(joined.size(), text.size());
    // Compared as a flag so that a failure does not print two megabyte-long strings; the size
    // check before it gives a short hint.
    EXPECT_TRUE(joined == text);
}

TEST(MandarinJiebaHmmReference, SegmentsOnConcurrentThreadsAlike) {
    const auto cases = referenceCases("han");
    // Fetched before the threads start, so they exercise segment on a shared const model and not
    // the loading.
    const auto& hmm = jiebaTables();
    std::vector<std::thread> threads;
    std::vector<std::size_t> wrong(8, 0);
    for (std::size_t k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            // Thread k takes cases k, k + 8, k + 16 and so on, so each case is cut once, and each
            // thread writes only its own counter. The counters are read after the joins.
            for (std::size_t i = k; i < cases.size(); i += 8) wrong[k] += hmm.segment(cases[i].text) != cases[i].words;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<std::size_t>(8, 0));
}

}  // namespace
}  // namespace MandarinJiebaHmmTests
}  // namespace vocalith
