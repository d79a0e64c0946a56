#include "textnorm/itn/hi/Cardinal.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::hi::cardinal {

static_assert(filled(UNITS) && filled(SCALES) && filled(FRACTION_WORDS));

namespace {

// The unit words sorted by their bytes, for a binary search.
constexpr auto kSortedUnits = [] {
    auto sorted = UNITS;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}();
static_assert(std::adjacent_find(kSortedUnits.begin(), kSortedUnits.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }) == kSortedUnits.end(),
              "unit words are unique");

// The scale order of parse_scaled_words, largest first; a row may have two spellings.
struct ScaleRow {
    std::string_view form;
    std::string_view other_form;
    std::int64_t value;
};
constexpr ScaleRow kScaleOrder[] = {
    {"अरब", "", 1000000000}, {"करोड़", "", 10000000}, {"लाख", "", 100000}, {"हजार", "हज़ार", 1000}, {"सौ", "", 100}};
constexpr int kRows = static_cast<int>(std::size(kScaleOrder));

int scale_row(std::string_view w) {
    for (int r = 0; r < kRows; ++r)
        if (w == kScaleOrder[r].form || (!kScaleOrder[r].other_form.empty() && w == kScaleOrder[r].other_form)) return r;
    return -1;
}

// Reads ranges of one word sequence. The positions of each scale row are gathered once, so that
// finding the largest scale of a range costs a binary search per row and a long run of scale words
// reads in a single pass.
class ScaledReader {
public:
    explicit ScaledReader(std::span<const std::string_view> words) : words_(words) {
        for (std::size_t i = 0; i < words.size(); ++i)
            if (const int r = scale_row(words[i]); r >= 0) at_[r].push_back(i);
    }

    // The range [a, b), b > a. Each round takes the largest scale of what is left: what stands
    // before it multiplies it (and holds only smaller scales, so this nests at most five deep),
    // what follows is read by the next round.
    std::optional<std::int64_t> read(std::size_t a, std::size_t b) const {
        std::int64_t result = 0;
        while (true) {
            if (b - a == 1) {
                auto v = word_to_value(words_[a]);
                if (!v) v = scale_value(words_[a]);
                if (!v || __builtin_add_overflow(result, *v, &result)) return std::nullopt;
                return result;
            }
            int row = -1;
            std::size_t i = 0;
            for (int r = 0; r < kRows && row < 0; ++r) {
                const auto it = std::lower_bound(at_[r].begin(), at_[r].end(), a);
                if (it != at_[r].end() && *it < b) row = r, i = *it;
            }
            if (row < 0) return std::nullopt;
            std::int64_t multiplied = kScaleOrder[row].value;
            if (i > a) {
                const auto left = read(a, i);
                if (!left || __builtin_mul_overflow(*left, kScaleOrder[row].value, &multiplied)) return std::nullopt;
            }
            if (__builtin_add_overflow(result, multiplied, &result)) return std::nullopt;
            if (i + 1 == b) return result;
            a = i + 1;
        }
    }

private:
    std::span<const std::string_view> words_;
    std::vector<std::size_t> at_[kRows];
};

void append_digit(std::string& out, int d) {
    out += '\xE0';
    out += '\xA5';
    out += static_cast<char>(0xA6 + d);
}

}  // namespace

std::optional<std::int64_t> word_to_value(std::string_view word) {
    const auto it = std::lower_bound(kSortedUnits.begin(), kSortedUnits.end(), word,
                                     [](const auto& entry, std::string_view w) { return entry.first < w; });
    if (it == kSortedUnits.end() || it->first != word) return std::nullopt;
    return it->second;
}

std::optional<std::int64_t> scale_value(std::string_view word) { return lookup(SCALES, word); }

bool is_hi_number_word(std::string_view word) { return word_to_value(word) || scale_value(word); }

std::int64_t find_lowest_scale(std::span<const std::string_view> words) {
    std::optional<std::int64_t> lowest;
    for (std::string_view w : words)
        if (const auto s = scale_value(w); s && (!lowest || *s < *lowest)) lowest = s;
    return lowest.value_or(1);
}

std::optional<std::int64_t> parse_scaled_words(std::span<const std::string_view> words) {
    if (words.empty()) return std::nullopt;
    return ScaledReader(words).read(0, words.size());
}

std::optional<std::int64_t> words_to_number(std::span<const std::string_view> words) {
    if (words.empty()) return std::nullopt;
    const std::string_view head = words[0];
    if (!contains(FRACTION_WORDS, head)) return parse_scaled_words(words);
    const auto rest = words.subspan(1);
    const auto n = parse_scaled_words(rest);
    if (!n) return std::nullopt;
    const std::int64_t lowest = find_lowest_scale(rest);
    // Without a scale word the lowest scale is 1, and halves and quarters of it are 0.
    std::int64_t offset;
    if (head == "ढाई")
        offset = lowest + lowest / 2;
    else if (head == "डेढ़" || head == "साढ़े")
        offset = lowest / 2;
    else if (head == "सवा")
        offset = lowest / 4;
    else
        offset = -(lowest / 4);
    std::int64_t value;
    if (__builtin_add_overflow(*n, offset, &value)) return std::nullopt;
    return value;
}

std::string to_devanagari(std::int64_t value) {
    std::string out = value < 0 ? "-" : "";
    std::uint64_t magnitude = magnitude_of<std::uint64_t>(value);
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>(magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    while (n > 0) append_digit(out, digits[--n]);
    return out;
}

std::string to_devanagari_str(std::string_view text) {
    std::string out;
    ascii_digits_to_devanagari(text, out);
    return out;
}

std::string to_devanagari_digit(int value) {
    std::string out;
    if (value >= 0 && value <= 9) append_digit(out, value);
    return out;
}

void digits_to_devanagari(std::span<const std::int64_t> digits, std::string& out) {
    for (std::int64_t d : digits)
        if (d >= 0 && d <= 9) append_digit(out, static_cast<int>(d));
}

void ascii_digits_to_devanagari(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    for (char c : text) {
        if (c >= '0' && c <= '9')
            append_digit(out, c - '0');
        else
            out += c;
    }
}

std::pair<std::string_view, std::string_view> split_trailing_punctuation(std::string_view word) {
    if (!word.empty() && std::string_view(".,;:!?").find(word.back()) != std::string_view::npos)
        return {word.substr(0, word.size() - 1), word.substr(word.size() - 1)};
    return {word, word.substr(word.size())};
}

std::vector<std::pair<std::string_view, std::string_view>> split_words_punctuation(std::span<const std::string_view> words) {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    out.reserve(words.size());
    for (std::string_view w : words) out.push_back(split_trailing_punctuation(w));
    return out;
}

}  // namespace lexwright::itn::hi::cardinal
