/*
 * Checks the SentencePiece model parser and the tokenizer built on it. Wire writes protobuf bytes
 * by hand, so the tests can make sound models as well as broken ones, and model() uses it to turn
 * a list of pieces into model bytes. The tokenizer tests mostly run on handPieces, whose scores
 * are chosen so that the expected ids can be worked out on paper. The reference tests instead
 * train a model with spm_train and compare encode with the ids spm_encode gives for the same
 * lines, so they need those programs installed. The last tests share one tokenizer between threads
 * and feed it invalid and very long text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/frontend/SentencePieceTokenizer.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

using SentencePieceProto::ParseErrorCase;
using SentencePieceProto::Piece;

// Builds model bytes in the wire format.
struct Wire {
    // The methods append here and return *this, so calls chain in the order the bytes should
    // appear. Reading bytes at the end of a chain copies the string before the temporary Wire goes
    // away.
    std::string bytes;

    // Writes seven bits at a time, lowest first, with the high bit set on each byte but the last:
    // 300 becomes AC 02.
    Wire& varint(std::uint64_t v) {
        while (v >= 0x80) {
            bytes.push_back(static_cast<char>((v & 0x7F) | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    // The wire type takes the low three bits: field 2 with type 5 is 2 * 8 + 5 = 21.
    Wire& tag(std::uint64_t field, int wireType) { return varint(field << 3 | static_cast<unsigned>(wireType)); }
    // The length counts bytes, not characters. The body may be the bytes of another Wire, which is
    // how a piece is nested in a model.
    Wire& delimited(std::uint64_t field, std::string_view body) {
        tag(field, 2).varint(body.size());
        bytes.append(body);
        return *this;
    }
    // Shifting the bits out puts the lowest byte first whatever the byte order of the machine:
    // 1.0f is written as 00 00 80 3F.
    Wire& fixed32(std::uint64_t field, float f) {
        tag(field, 5);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(bits >> (8 * i)));
        return *this;
    }
    // Adds neither tag nor length, so a test can promise more bytes than it then writes.
    Wire& raw(std::string_view b) {
        bytes.append(b);
        return *this;
    }
};

std::string pieceMessage(std::string_view text, float score) {
    return Wire().delimited(1, text).fixed32(2, score).varint(3 << 3).varint(1).bytes;  // type field too
}

// A piece's index in the vector becomes its id, since the tokenizer numbers pieces in the order
// they stand in the model.
std::string model(const std::vector<Piece>& pieces) {
    Wire w;
    for (const auto& p : pieces) w.delimited(1, pieceMessage(p.piece, p.score));
    return w.bytes;
}

// Only ParseError is caught; another exception escapes and fails the test. The value returned
// after ADD_FAILURE merely completes the function: a row that expects invalidData fails all the
// same.
ParseErrorCase parseError(std::string_view data) {
    try {
        SentencePieceProto::parseModel(data);
    } catch (const SentencePieceProto::ParseError& e) {
        return e.errorCase();
    }
    ADD_FAILURE() << "no error";
    return ParseErrorCase::invalidData;
}

TEST(SentencePieceProtoTest, ReadsPiecesAndSkipsEverythingElseByWireType) {
    const auto pieceWithExtras = Wire()
                                     .varint(4 << 3 | 0).varint(300)              // varint field
                                     .delimited(1, "first")
                                     .tag(5, 1).raw("12345678")                    // 64-bit field
                                     .delimited(9, "nested?")                      // other bytes
                                     .fixed32(2, 1.5f)
                                     .delimited(1, "h\u00E9")                      // last text wins
                                     .fixed32(2, -2.25f)                           // last score wins
                                     .tag(6, 5).raw("abcd")
                                     .bytes;
    // ~0ull takes ten varint bytes because nine of them carry just 63 bits. It is the longest
    // varint the parser must accept.
    const auto data = Wire()
                          .delimited(2, "trainer settings")
                          .delimited(1, pieceWithExtras)
                          .varint(3 << 3 | 0).varint(~0ull)   // ten-byte varint
                          .tag(7, 1).raw("\x01\x02\x03\x04\x05\x06\x07\x08")
                          .delimited(1, "")                    // no text, no score
                          .delimited(1, Wire().fixed32(2, 4.0f).bytes)
                          .bytes;
    // Pieces without text or score still take a place in the list. Leaving them out would shift
    // the ids of all the pieces after them.
    const std::vector<Piece> expected{{"h\u00E9", -2.25f}, {"", 0.0f}, {"", 4.0f}};
    EXPECT_EQ(SentencePieceProto::parseModel(data), expected);
    EXPECT_TRUE(SentencePieceProto::parseModel("").empty());
}

TEST(SentencePieceProtoTest, WireFormatErrors) {
    // Cutting the last byte leaves the outer length one larger than what remains, so the error is
    // unexpectedEnd although the piece's text and score are whole.
    const auto good = model({{"ab", -1.0f}});
    struct Case {
        const char* name;
        std::string data;
        ParseErrorCase error;
    };
    // invalidData is for bytes that no further input could mend, unexpectedEnd for input that
    // stops too soon. In "length that would wrap" the tag and the length take 11 bytes, and 11 +
    // (2^64 - 2) wraps to 9, which lies inside the 19-byte input; a check that adds before
    // comparing would let it pass.
    const Case cases[] = {
        {"first tag has wire type 7", "\x0F", ParseErrorCase::invalidData},
        {"wire type 3 (group start)", Wire().tag(2, 3).bytes, ParseErrorCase::invalidData},
        {"wire type 4 in a piece", Wire().delimited(1, Wire().tag(4, 4).bytes).bytes, ParseErrorCase::invalidData},
        {"wire type 6", Wire().tag(2, 6).bytes, ParseErrorCase::invalidData},
        {"tenth varint byte continues", std::string(9, '\xFF') + "\x81" + "\x01", ParseErrorCase::invalidData},
        {"truncated model", good.substr(0, good.size() - 1), ParseErrorCase::unexpectedEnd},
        {"tag cut in its middle", "\x80", ParseErrorCase::unexpectedEnd},
        {"length beyond the input", Wire().tag(1, 2).varint(5).raw("abc").bytes, ParseErrorCase::unexpectedEnd},
        // A length near 2^64 must not wrap the offset back into the input.
        {"length that would wrap", Wire().tag(2, 2).varint(~0ull - 1).raw("abcdefgh").bytes,
         ParseErrorCase::unexpectedEnd},
        {"piece length that would wrap", Wire().delimited(1, Wire().tag(1, 2).varint(~0ull).raw("xy").bytes).bytes,
         ParseErrorCase::unexpectedEnd},
        {"score cut short", Wire().delimited(1, Wire().tag(2, 5).raw("\x01\x02").bytes).bytes,
         ParseErrorCase::unexpectedEnd},
        {"64-bit field cut short", Wire().tag(3, 1).raw("1234567").bytes, ParseErrorCase::unexpectedEnd},
        {"32-bit field cut short", Wire().tag(3, 5).raw("123").bytes, ParseErrorCase::unexpectedEnd},
        {"piece text not UTF-8", model({{"a\xC3", 0.0f}}), ParseErrorCase::invalidUtf8},
        {"piece text with a surrogate", model({{"\xED\xA0\x80", 0.0f}}), ParseErrorCase::invalidUtf8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseError(c.data), c.error) << c.name;
        // The tokenizer passes the error on and is not made.
        EXPECT_THROW(SentencePieceTokenizer{c.data}, SentencePieceProto::ParseError) << c.name;
    }
}

// A hand-made model: ids are the indices below.
const std::vector<Piece> handPieces{
    {"<unk>", 0.0f},      // 0
    {"\u2581", -2.0f},    // 1
    {"\u2581hello", -1.0f},  // 2
    {"\u2581world", -1.0f},  // 3
    {"h", -3.0f},         // 4
    {"e", -3.0f},         // 5
    {"l", -3.0f},         // 6
    {"o", -3.0f},         // 7
    {"<0xE2>", -5.0f},    // 8
    {"<0x98>", -5.0f},    // 9
    {"<0x83>", -5.0f},    // 10
    {"<0xC3>", -5.0f},    // 11
    {"dup", -1.0f},       // 12
    {"dup", -1.0f},       // 13
    {"", 0.0f},           // 14
};

TEST(SentencePieceTokenizerTest, BuildsItsTables) {
    const SentencePieceTokenizer t(model(handPieces));
    EXPECT_EQ(t.pieces().size(), handPieces.size());
    EXPECT_EQ(t.maxPieceLength(), 6);  // "▁hello" in scalars
    // Ten below the lowest score, here -5.
    EXPECT_FLOAT_EQ(t.unknownScore(), -15.0f);
    EXPECT_EQ(t.pieceId("dup"), 13);  // the later one
    EXPECT_EQ(t.byteId(0xE2), 8);
    // handPieces has no "<0xA9>". The encoding test relies on this gap for its dropped character.
    EXPECT_EQ(t.byteId(0xA9), std::nullopt);

    // All scores positive: the lowest score starts at 0.
    const SentencePieceTokenizer positive(model({{"a", 3.0f}, {"b", 1.0f}}));
    EXPECT_FLOAT_EQ(positive.unknownScore(), -10.0f);
    const SentencePieceTokenizer empty(std::string{});
    EXPECT_EQ(empty.maxPieceLength(), 0);
    // With no pieces there is no id even for the marker put in front of the text.
    EXPECT_TRUE(empty.encode("abc").empty());
}

// A marker U+2581 goes in front of the text and each space becomes one too, then the split with
// the highest sum of scores wins. "hello" is one piece at -1, against -2 - 5 * 3 = -17 for the
// marker and five letters.
TEST(SentencePieceTokenizerTest, EncodesByTheBestSegmentation) {
    const SentencePieceTokenizer t(model(handPieces));
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"one word", "hello", {2}},
        {"a space becomes one marker before the word", "hello world", {2, 3}},
        {"two spaces, two markers", "hello  world", {2, 1, 3}},
        {"a leading space gives two markers in front", " hello", {1, 2}},
        {"letters without a word piece", "hole", {1, 4, 7, 6, 5}},
        // U+2603 (E2 98 83) has all three byte pieces: three ids in byte order.
        {"byte fallback", "\u2603", {1, 8, 9, 10}},
        // U+00E9 (C3 A9) lacks the piece of A9: the character disappears.
        {"missing byte piece drops the character", "h\u00E9h", {1, 4, 4}},
        {"a byte piece's name is a piece like any other", "<0xE2>", {1, 8}},
        {"duplicate text: the later id", "dup", {1, 13}},
        {"tabs and line breaks are not normalised", "h\to", {1, 4, 7}},
    };
    for (const auto& c : cases) EXPECT_EQ(t.encode(c.text), c.ids) << c.name;
}

TEST(SentencePieceTokenizerTest, TiesKeepTheEarliestStartAndTheFallbackLosesThem) {
    // "▁ab" can be "▁a"+"b" (start 0, then 2) or "▁"+"ab": equal sums; the path whose last piece
    // starts earliest wins at each position.
    const SentencePieceTokenizer t(model({{"\u2581", -1.0f}, {"\u2581a", -1.0f}, {"b", -1.0f}, {"ab", -1.0f}}));
    // Both splits sum to -2. The last piece "ab" starts at 1 and "b" at 2, so the marker and "ab"
    // win.
    EXPECT_EQ(t.encode("ab"), (std::vector<int>{0, 3}));
    // A single character that is a piece never falls back, even with a dreadful score.
    const SentencePieceTokenizer bad(model({{"\u2581", 0.0f}, {"x", -1000.0f}, {"<0x78>", 0.0f}}));
    // Id 2 is the byte piece for "x" and has the better score, yet the piece "x" is taken.
    EXPECT_EQ(bad.encode("x"), (std::vector<int>{0, 1}));
}

// --- Against the reference tokenizer -------------------------------------------------------------

std::string randomLine(std::mt19937& rng) {
    // The code below picks by index: 15 to 19 are the accented words, 20 to 22 the Chinese and
    // Japanese ones, and 5 and 6 in rare are Chinese characters. A new entry must keep these
    // ranges or change them there.
    static const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                                  "meeting", "notes", "speech", "synthesis", "recorder", "hello",
                                  "world", "caf\u00E9", "na\u00EFve", "gar\u00E7on", "\u00FCber",
                                  "ma\u00F1ana", "\u4E2D\u6587", "\u65E5\u672C\u8A9E", "\u6F22\u5B57"};
    static const char* rare[] = {"\u2603", "\u0416", "\u05D0", "\U0001F600", "\u00DF", "\u4E48", "\u9F98", "\u00C5"};
    std::string line;
    // Drawn once, so a whole line is of one kind. Plain rng() % n gives the same lines for a seed
    // with any standard library, which the distribution classes do not promise.
    const int kind = static_cast<int>(rng() % 4);
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
        if (kind == 0) {
            if (i) line += ' ';
            line += words[rng() % std::size(words)];
        } else if (kind == 1) {  // random letters with runs of spaces
            // Zero to three spaces, also before the first word, so leading blanks and runs of
            // blanks are covered.
            line.append(rng() % 4, ' ');
            for (int k = 1 + static_cast<int>(rng() % 7); k > 0; --k) line += static_cast<char>('a' + rng() % 26);
        } else if (kind == 2) {  // accented and rare characters
            if (i) line += ' ';
            line += words[15 + rng() % 5];
            if (rng() % 3 == 0) line += rare[rng() % std::size(rare)];
        } else {  // CJK runs
            line += words[20 + rng() % 3];
            if (rng() % 2) line += rare[5 + rng() % 2];
            if (rng() % 3 == 0) line += ' ';
        }
    }
    return line;
}

// An empty line gives an empty list instead of being skipped, so that result i still belongs to
// input line i.
std::vector<std::vector<int>> readIds(const std::filesystem::path& file) {
    std::vector<std::vector<int>> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<int> ids;
        int id;
        while (words >> id) ids.push_back(id);
        lines.push_back(ids);
    }
    return lines;
}

// Training runs in the constructor, and encode can then be called repeatedly. Each call overwrites
// input.txt and ids.txt in dir, so calls on one object must not overlap, although encode is const.
struct ReferenceModel {
    testsupport::TempDir dir{"spm"};
    std::filesystem::path model;

    explicit ReferenceModel(bool byteFallback) {
        std::mt19937 rng(7);
        std::ofstream corpus(dir / "corpus.txt");
        for (int i = 0; i < 3000; ++i) corpus << randomLine(rng) << '\n';
        // Flushes the corpus to disk before spm_train opens it.
        corpus.close();
        // Identity normalisation and kept whitespace match the tokenizer, which changes no
        // characters and gives one marker per space. A coverage of 0.98 leaves the rarest
        // characters without a piece of their own, so the fallback is put to use. The vocabulary
        // size is a soft limit, so training does not fail when the corpus yields fewer pieces.
        const auto result = testsupport::runProcess(
            {"spm_train", "--input=" + (dir / "corpus.txt").string(), "--model_prefix=" + (dir / "m").string(),
             "--vocab_size=400", "--model_type=unigram", std::string("--byte_fallback=") + (byteFallback ? "true" : "false"),
             "--normalization_rule_name=identity", "--remove_extra_whitespaces=false", "--hard_vocab_limit=false",
             "--character_coverage=0.98", "--minloglevel=2"});
        // ASSERT_EQ returns from the function and cannot be used in a constructor, so a failed run
        // is only recorded here.
        EXPECT_EQ(result.exitCode, 0) << result.output;
        model = dir / "m.model";
    }

    std::vector<std::vector<int>> encode(const std::vector<std::string>& lines) const {
        {
            // The inner block closes the stream, so all lines are written out before spm_encode
            // reads them.
            std::ofstream in(dir / "input.txt");
            for (const auto& l : lines) in << l << '\n';
        }
        const auto result = testsupport::runProcess({"spm_encode", "--model=" + model.string(), "--output_format=id",
                                                     "--output=" + (dir / "ids.txt").string(),
                                                     (dir / "input.txt").string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return readIds(dir / "ids.txt");
    }
};

TEST(SentencePieceReferenceTest, EncodeEqualsSpmEncode) {
    // A missing program fails the test rather than skipping it, so the comparison cannot drop out
    // unnoticed.
    if (!testsupport::haveProgram("spm_train")) GTEST_FAIL() << "spm_train missing (package sentencepiece)";
    const ReferenceModel reference(true);
    const SentencePieceTokenizer tokenizer(testsupport::readFile(reference.model));
    // A seed other than the corpus's 7, so the lines are not simply the training lines again.
    std::mt19937 rng(2024);
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) lines.push_back(randomLine(rng));
    lines.push_back("  two leading spaces and   three inside");
    lines.push_back("\U0001F600\u2603 unseen characters \u0416\u05D0");
    const auto expected = reference.encode(lines);
    // Must stop the test on a mismatch, because the loop indexes expected by input line.
    ASSERT_EQ(expected.size(), lines.size());
    int matched = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto ids = tokenizer.encode(lines[i]);
        EXPECT_EQ(ids, expected[i]) << "line " << i << ": \"" << lines[i] << '"';
        matched += ids == expected[i];
    }
    // When lines differ, this shows how many of them still agreed.
    EXPECT_EQ(matched, static_cast<int>(lines.size()));
}

TEST(SentencePieceReferenceTest, WithoutBytePiecesUnknownCharactersAreDropped) {
    if (!testsupport::haveProgram("spm_train")) GTEST_FAIL() << "spm_train missing (package sentencepiece)";
    const ReferenceModel reference(false);
    const SentencePieceTokenizer tokenizer(testsupport::readFile(reference.model));
    const std::vector<std::string> lines{"fox \u2764 dog", "caf\u00E9\u16A0 notes", "\u0F00"};
    const auto expected = reference.encode(lines);
    ASSERT_EQ(expected.size(), lines.size());
    const int unknown = 0;  // the reference gives <unk> where no piece covers a character
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto withoutUnknown = expected[i];
        // Makes sure the line really holds a character without a piece; otherwise the comparison
        // below would pass without testing the drop.
        EXPECT_THAT(withoutUnknown, testing::Contains(unknown)) << lines[i];
        std::erase(withoutUnknown, unknown);
        EXPECT_EQ(tokenizer.encode(lines[i]), withoutUnknown) << lines[i];
    }
}

TEST(SentencePieceConcurrentTest, OneTokenizerSharedByEightThreads) {
    const SentencePieceTokenizer tokenizer(model(handPieces));
    const auto expected = tokenizer.encode("hello world hole \u2603");
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed, and the counts are read after
    // all threads have joined.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) mismatches[t] += tokenizer.encode("hello world hole \u2603") != expected;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(SentencePieceTokenizerTest, HostileInputs) {
    const SentencePieceTokenizer t(model(handPieces));
    // Invalid UTF-8 is read as U+FFFD (no piece, no byte pieces): nothing comes out for it.
    EXPECT_EQ(t.encode("h\xFF\xFEo"), (std::vector<int>{1, 4, 7}));
    const std::string big(1 << 20, 'h');
    // No piece joins two letters h, so each gives one id, plus one for the marker in front.
    EXPECT_EQ(t.encode(big).size(), big.size() + 1);
}

}  // namespace
}  // namespace vocalith
