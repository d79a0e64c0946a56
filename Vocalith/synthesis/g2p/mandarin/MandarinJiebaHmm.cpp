/*
 * Cuts Chinese text into words by labelling each character as the beginning, middle, end or single
 * character of a word and finding the best-scoring label sequence with the Viterbi algorithm. The
 * scores are log probabilities read from three little-endian binary tables, which can also be
 * written back in the same layout. Building the segmenter derives one fallback emission row from
 * the loaded table, and segmentation then only reads shared data. States are numbered 0 begin, 1
 * middle, 2 end, 3 single, and the tables, the predecessor list and the backtrace all rely on that
 * order.
 */
#include "Vocalith/synthesis/g2p/mandarin/MandarinJiebaHmm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinCharacters.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

// One emission record: a 4-byte code point followed by four 4-byte floats, one per state.
constexpr std::size_t kJiebaRecordSize = 20;
// Marks a state that cannot occur; adding any finite log probability to it leaves it impossible.
constexpr double kJiebaNegativeInfinity = -std::numeric_limits<double>::infinity();

// The states each state may follow, in the order that breaks ties (the earlier wins).
constexpr std::array<std::array<std::uint8_t, 2>, 4> kJiebaPrevStates{{
    {2, 3},  // begin: end, single
    {1, 0},  // middle: middle, begin
    {0, 1},  // end: begin, middle
    {3, 2},  // single: single, end
}};

// Assembles the bytes from the highest down, so the result is the same on any host byte order and
// needs no alignment: 2D 4E 00 00 gives 0x4E2D. The cast to an unsigned byte keeps bytes of 0x80
// and above from being sign-extended over the higher bits.
std::uint32_t jiebaReadU32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
    return v;
}

double jiebaReadFloat(const char* p) { return static_cast<double>(std::bit_cast<float>(jiebaReadU32(p))); }

void jiebaAppendU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Narrows to the 32-bit form used on disk. Finite values that were loaded from such floats come
// back bit for bit.
void jiebaAppendFloat(std::string& out, double v) { jiebaAppendU32(out, std::bit_cast<std::uint32_t>(static_cast<float>(v))); }

// Builds the digits from the lowest up, without padding. The loop body runs at least once, so zero
// gives "0" and not an empty string.
std::string jiebaUpperHex(std::uint32_t v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return out;
}

}  // namespace

std::optional<JiebaHmmState> jiebaHmmState(int rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<JiebaHmmState>(rawValue);
}

// ---- errors -------------------------------------------------------------------------------------

MandarinJiebaHmmTables::LoadError::LoadError(Case c, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

// Covers an emission table whose length is not whole records and also a record whose code point is
// not a valid Unicode scalar; the name carries the detail.
MandarinJiebaHmmTables::LoadError MandarinJiebaHmmTables::LoadError::truncated(const std::string& name) {
    return {Case::truncated, "Jieba HMM table " + name + " is truncated"};
}

MandarinJiebaHmmTables::LoadError MandarinJiebaHmmTables::LoadError::wrongSize(const std::string& name,
                                                                               std::int64_t expected,
                                                                               std::int64_t actual) {
    return {Case::wrongSize, "Jieba HMM table " + name + " has size " + std::to_string(actual) + " bytes, expected " +
                                 std::to_string(expected)};
}

// ---- tables -------------------------------------------------------------------------------------

MandarinJiebaHmmTables::MandarinJiebaHmmTables(Row start, std::array<Row, 4> trans, EmissionMap emit)
    : start_(start), trans_(trans), emit_(std::move(emit)) {}

// Checks each table before reading it, since the float reader has no bounds of its own. Start
// holds four floats (16 bytes) and trans sixteen (64 bytes), stored row by row with the state
// being left as the row: the step from end (2) to begin (0) sits at byte 4 * (4 * 2 + 0) = 32.
MandarinJiebaHmmTables MandarinJiebaHmmTables::fromData(std::string_view startData, std::string_view transData,
                                                        std::string_view emitData) {
    if (startData.size() != 16)
        throw LoadError::wrongSize("start", 16, static_cast<std::int64_t>(startData.size()));
    Row start{};
    for (std::size_t i = 0; i < 4; ++i) start[i] = jiebaReadFloat(startData.data() + 4 * i);

    if (transData.size() != 64) throw LoadError::wrongSize("trans", 64, static_cast<std::int64_t>(transData.size()));
    std::array<Row, 4> trans{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) trans[r][c] = jiebaReadFloat(transData.data() + 4 * (4 * r + c));

    // An empty emission table passes this check and yields an empty map, so every character then
    // counts as unknown.
    if (emitData.size() % kJiebaRecordSize != 0) throw LoadError::truncated("emit (size not a multiple of 20)");
    EmissionMap emit;
    emit.reserve(emitData.size() / kJiebaRecordSize);
    std::string key;
    for (std::size_t at = 0; at < emitData.size(); at += kJiebaRecordSize) {
        const char* record = emitData.data() + at;
        const std::uint32_t codePoint = jiebaReadU32(record);
        // Surrogates and values above U+10FFFF have no UTF-8 form and could not become a map key.
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            throw LoadError::truncated("emit codepoint U+" + jiebaUpperHex(codePoint));
        Row row{};
        for (std::size_t i = 0; i < 4; ++i) row[i] = jiebaReadFloat(record + 4 + 4 * i);
        key.clear();
        appendUtf8(key, static_cast<char32_t>(codePoint));
        // When a code point occurs twice, the later record wins.
        emit.insert_or_assign(key, row);
    }
    return {start, trans, std::move(emit)};
}

MandarinJiebaHmmTables MandarinJiebaHmmTables::load(const std::filesystem::path& directory) {
    const std::string start = platform::paths::readModelFolderFile(directory / "jieba_hmm_start.bin", "read");
    const std::string trans = platform::paths::readModelFolderFile(directory / "jieba_hmm_trans.bin", "read");
    const std::string emit = platform::paths::readModelFolderFile(directory / "jieba_hmm_emit.bin", "read");
    return fromData(start, trans, emit);
}

// Inverse of fromData. Records are sorted by code point so that the bytes do not depend on the
// map's iteration order. The row pointers stay valid because nothing alters the map meanwhile.
MandarinJiebaHmmTables::Encoded MandarinJiebaHmmTables::encoded() const {
    Encoded out;
    for (const double v : start_) jiebaAppendFloat(out.start, v);
    for (const auto& row : trans_)
        for (const double v : row) jiebaAppendFloat(out.trans, v);

    std::vector<std::pair<std::uint32_t, const Row*>> records;
    records.reserve(emit_.size());
    for (const auto& [character, row] : emit_) {
        // A key is stored by its first scalar. An empty key keeps the 0 set here, and a negative
        // scalar from the decoder is written as U+FFFD.
        std::uint32_t first = 0;
        forEachScalar(character, [&](std::int32_t c) {
            first = c < 0 ? 0xFFFD : static_cast<std::uint32_t>(c);
            return false;
        });
        records.emplace_back(first, &row);
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out.emit.reserve(records.size() * kJiebaRecordSize);
    for (const auto& [codePoint, row] : records) {
        jiebaAppendU32(out.emit, codePoint);
        for (const double v : *row) jiebaAppendFloat(out.emit, v);
    }
    return out;
}

// ---- segmentation -------------------------------------------------------------------------------

MandarinJiebaHmm::MandarinJiebaHmm(MandarinJiebaHmmTables tables) : tables_(std::move(tables)) {
    // The tables write an emission a state never has as the unknown value itself (as a float):
    // that is no emission the table has.
    const double marker = static_cast<float>(MandarinJiebaHmmTables::unknownCharLogProb);
    // Finds the smallest usable emission in the whole table. The starting value is itself the
    // marker, so no usable value could be lower; `found` lets the first one replace it. With
    // usable values -4.5 and -12 the result is -12; with none the starting value stays.
    double lowest = MandarinJiebaHmmTables::unknownCharLogProb;
    bool found = false;
    for (const auto& [character, row] : tables_.emit())
        for (const double v : row)
            if (std::isfinite(v) && v > marker && (!found || v < lowest)) {
                lowest = v;
                found = true;
            }
    // All four states get the same value, so an unknown character favours no state itself and its
    // label is decided by the transitions and its neighbours.
    unknown_.fill(lowest);
}

// The returned words, joined in order, give back the input. Empty text gives no words, and a
// single character is returned without consulting the tables.
std::vector<std::string> MandarinJiebaHmm::segment(std::string_view text) const {
    // Copied: the boundary buffer is the thread's own and reused by callers of the helper.
    const std::vector<std::size_t> bounds = mandarin::detail::characterBoundaries(text);
    // There is one more boundary than there are characters: character t spans bounds[t] to
    // bounds[t + 1], as in 0, 3, 6 for two three-byte characters.
    const std::size_t n = bounds.size() - 1;
    std::vector<std::string> words;
    if (n == 0) return words;
    if (n == 1) {
        words.emplace_back(text);
        return words;
    }

    const auto& unknown = unknown_;
    const auto& emit = tables_.emit();
    const auto& start = tables_.start();
    const auto& trans = tables_.trans();
    // The explicit reference return type avoids copying a row per character. Both possible rows
    // outlive the call, as they belong to this object.
    auto emission = [&](std::size_t t) -> const MandarinJiebaHmmTables::Row& {
        const auto it = emit.find(text.substr(bounds[t], bounds[t + 1] - bounds[t]));
        return it == emit.end() ? unknown : it->second;
    };

    std::vector<std::array<double, 4>> score(n);
    std::vector<std::array<std::uint8_t, 4>> back(n);
    {
        // Text can only open with a begin or a single, so middle and end start out impossible.
        const auto& e0 = emission(0);
        score[0] = {start[0] + e0[0], kJiebaNegativeInfinity, kJiebaNegativeInfinity, start[3] + e0[3]};
        back[0] = {0, 1, 2, 3};
    }
    for (std::size_t t = 1; t < n; ++t) {
        const auto& e = emission(t);
        const auto& previous = score[t - 1];
        for (std::size_t s = 0; s < 4; ++s) {
            double best = kJiebaNegativeInfinity;
            // Preset to a permitted predecessor, so the backtrace has a legal step even when both
            // candidates are negative infinity and neither passes the comparison.
            std::uint8_t bestPrev = kJiebaPrevStates[s][0];
            for (const std::uint8_t p : kJiebaPrevStates[s]) {
                // Log probabilities are added where probabilities would be multiplied. The row of
                // `trans` is the state being left and the column the state being entered.
                const double candidate = e[s] + (previous[p] + trans[p][s]);
                if (candidate > best) {
                    best = candidate;
                    bestPrev = p;
                }
            }
            score[t][s] = best;
            back[t][s] = bestPrev;
        }
    }

    std::vector<std::uint8_t> states(n);
    // The last character must close a word, so only end and single compete, and a tie goes to end.
    // This is also why the loop below leaves no characters over.
    states[n - 1] = score[n - 1][3] > score[n - 1][2] ? 3 : 2;
    // Walks back from the last character, reading each state's best predecessor. It stops after t
    // = 1, before the unsigned index could wrap.
    for (std::size_t t = n - 1; t >= 1; --t) states[t - 1] = back[t][states[t]];

    // Begin and middle only let the word grow. For the states begin, end, single, characters 0 and
    // 1 form one word at t = 1, wordStart moves to 2, and character 2 becomes the second word.
    std::size_t wordStart = 0;
    for (std::size_t t = 0; t < n; ++t) {
        const auto state = static_cast<JiebaHmmState>(states[t]);
        if (state == JiebaHmmState::end) {
            words.emplace_back(text.substr(bounds[wordStart], bounds[t + 1] - bounds[wordStart]));
            wordStart = t + 1;
        } else if (state == JiebaHmmState::single) {
            words.emplace_back(text.substr(bounds[t], bounds[t + 1] - bounds[t]));
            wordStart = t + 1;
        }
    }
    return words;
}

}  // namespace vocalith
