#include "textnorm/itn/de/Cardinal.h"

#include <algorithm>
#include <vector>

#include "textnorm/itn/common/NumberShape.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::cardinal {

static_assert(filled(ONES) && filled(TENS) && filled(SCALES) && filled(PASSTHROUGH));

namespace {

// Every longer word before a shorter one that begins it, so the cut takes the longest known word.
constexpr std::string_view kParts[] = {
    "trillionen", "trillion", "billiarden", "billiarde", "billionen", "billion", "milliarden", "milliarde",
    "millionen",  "million",  "tausend",    "hundert",   "und",       "neunzehn", "achtzehn", "siebzehn",
    "sechzehn",   "fünfzehn", "vierzehn",   "dreizehn",  "zwölf",     "elf",      "neunzig",  "achtzig",
    "siebzig",    "sechzig",  "fünfzig",    "vierzig",   "dreißig",   "dreissig", "zwanzig",  "sieben",
    "einer",      "eine",     "eins",       "ein",       "neun",      "acht",     "fünf",     "vier",
    "drei",       "zwei",     "sechs",      "zehn",      "null"};

bool is_known_word(std::string_view w) {
    static const WordSet known(ONES, TENS, SCALES, std::array<std::string_view, 2>{"minus", "und"});
    return known.contains(w);
}

// The parts in their order, grouped by first byte: a rest meets only the parts that begin as it does.
const std::array<std::vector<std::string_view>, 256>& parts_by_first_byte() {
    static const auto grouped = [] {
        std::array<std::vector<std::string_view>, 256> out;
        for (std::string_view p : kParts) out[static_cast<unsigned char>(p[0])].push_back(p);
        return out;
    }();
    return grouped;
}

// Cuts a word into known parts, longest first; false when some rest begins with no part.
bool cut_whole(std::string_view word, std::vector<std::string_view>* parts) {
    const auto& by_first = parts_by_first_byte();
    for (std::string_view rest = word; !rest.empty();) {
        const auto& candidates = by_first[static_cast<unsigned char>(rest[0])];
        const auto part = std::find_if(candidates.begin(), candidates.end(),
                                       [&](std::string_view p) { return rest.starts_with(p); });
        if (part == candidates.end()) return false;
        if (parts) parts->push_back(*part);
        rest.remove_prefix(part->size());
    }
    return true;
}

// Appends the parts of one word, or the word itself when it cannot be cut whole.
void append_cut(std::string& out, std::string_view word) {
    if (is_known_word(word)) {
        append_word(out, word);
        return;
    }
    std::vector<std::string_view> parts;
    if (!cut_whole(word, &parts)) {
        append_word(out, word);
        return;
    }
    for (std::string_view p : parts) append_word(out, p);
}

// The cut of a text whose hyphens are already blanks.
std::string decompose_spaced(std::string_view spaced) {
    std::string out;
    for (std::string_view word : split_whitespace(spaced)) append_cut(out, word);
    return out;
}

std::optional<std::int64_t> small_number(std::string_view w) {
    if (auto v = lookup(ONES, w)) return v;
    return lookup(TENS, w);
}

bool is_foreign(std::string_view w) { return !is_number_word(w); }

// A group of 0 or 1 in front of a scale counts once: "tausend" and "eine million".
int128 at_least_one(int128 group) { return group <= 1 ? 1 : group; }

// True when the cut words are one number: "und" joins a unit to the tens after it ("fünf und
// zwanzig") or follows "hundert" or a larger scale ("tausendundeins"), and no word adds to a place
// already filled. "drei und vier" and "dreiundzwanzig und fünf" are two numbers each.
bool is_one_number(const std::vector<std::string_view>& words) {
    NumberShape shape;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        const std::string_view next = i + 1 < words.size() ? words[i + 1] : std::string_view{};
        if (w == "und") {
            if (!shape.after_scale() || !small_number(next)) return false;
        } else if (const auto scale = lookup(SCALES, w)) {
            if (!(*scale == 100 ? shape.hundred() : shape.scale(*scale))) return false;
        } else if (const auto v = small_number(w)) {
            int128 term = *v;
            if (next == "und" && i + 2 < words.size() && *v >= 1 && *v <= 9) {
                if (const auto tens = lookup(TENS, words[i + 2])) {
                    term += *tens;
                    i += 2;
                }
            }
            if (!shape.add(term)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// A number is written as one word; an "und" between blanks ends it at the rest below the scale before
// it ("hundert und fünf"). A thousand or more after it begins a second number: "neunzehnhundert und
// zweitausend" is 1900 and 2000, not 1,902,000.
bool scale_after_spoken_und(std::string_view spaced) {
    const std::size_t und = spaced.rfind(" und ");
    if (und == std::string_view::npos) return false;
    const std::string rest = decompose_spaced(spaced.substr(und + 5));
    for (std::string_view w : split_whitespace(rest)) {
        const auto scale = lookup(SCALES, w);
        if (scale && *scale >= 1000) return true;
    }
    return false;
}

}  // namespace

std::string decompose_compound_public(std::string_view text) { return decompose_spaced(replace_all(text, "-", " ")); }

bool is_number_word(std::string_view word) {
    for (std::size_t from = 0; from < word.size();) {
        const std::size_t hyphen = std::min(word.find('-', from), word.size());
        const std::string_view piece = word.substr(from, hyphen - from);
        if (!piece.empty() && !is_known_word(piece) && !cut_whole(piece, nullptr)) return false;
        from = hyphen + 1;
    }
    return true;
}

bool holds_word(std::string_view t, std::string_view span, SharedSpan::WordTest test, LoneWord lone) {
    // The first words are tested at once: in a sentence one of them is most often foreign, and the
    // shared marks test every word of the place.
    std::size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
        const std::string_view word = next_word(t, pos);
        if (word.empty() || (lone == LoneWord::Left && pos == t.size() && k == 0)) return false;
        if (test(word)) return true;
    }
    return pos < t.size() && shared_span_holds_word(span, test);
}

std::optional<int128> words_to_number(std::string_view text) {
    // A word that is not known and cannot be cut whole stays in the cut as itself, and no number
    // reads it. Most texts that reach here (a sentence's spans) hold such a word early: stop there
    // before cutting and copying the whole text.
    for (std::size_t pos = 0;;) {
        const std::string_view word = next_word(text, pos);
        if (word.empty()) break;
        if (!is_number_word(word)) return std::nullopt;
    }
    const std::string spaced = replace_all(text, "-", " ");
    if (scale_after_spoken_und(spaced)) return std::nullopt;
    const std::string cut = decompose_spaced(spaced);
    if (!is_one_number(split_whitespace(cut))) return std::nullopt;
    const std::string joined = replace_all(cut, " und ", " ");
    const std::vector<std::string_view> words = split_whitespace(joined);
    if (words.empty()) return std::nullopt;
    if (words.size() == 1) {
        const auto v = small_number(words[0]);
        if (!v || *v == 0) return std::nullopt;
        return *v;
    }
    int128 total = 0;      // groups closed by a million or more
    int128 thousands = 0;  // groups closed by "tausend" since then
    int128 current = 0;
    for (std::string_view w : words) {
        if (const auto scale = lookup(SCALES, w)) {
            if (*scale == 100) {
                if (current == 0)
                    current = 100;
                else if (__builtin_mul_overflow(current, int128(100), &current))
                    return std::nullopt;
            } else if (*scale == 1000) {
                int128 group;
                if (__builtin_mul_overflow(at_least_one(current), int128(1000), &group) ||
                    __builtin_add_overflow(thousands, group, &thousands))
                    return std::nullopt;
                current = 0;
            } else {
                int128 sum, group;
                if (__builtin_add_overflow(thousands, current, &sum) ||
                    __builtin_mul_overflow(at_least_one(sum), *scale, &group) ||
                    __builtin_add_overflow(total, group, &total))
                    return std::nullopt;
                thousands = current = 0;
            }
        } else if (const auto v = small_number(w)) {
            if (__builtin_add_overflow(current, int128(*v), &current)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    int128 result;
    if (__builtin_add_overflow(total, thousands, &result) || __builtin_add_overflow(result, current, &result) ||
        result == 0)
        return std::nullopt;
    return result;
}

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(token, lowered_buffer);
    std::string_view text = trim_whitespace(lowered);
    if (text.empty()) return std::nullopt;
    // Every reading is number words alone; the words of a sentence around a number are read by none.
    if (holds_word(text, token, &is_foreign)) return std::nullopt;
    if (contains(PASSTHROUGH, text)) return std::string(text);
    if (text.find(' ') != std::string_view::npos) {
        // Several words must show that they are one number; "drei vier" is two.
        static constexpr std::string_view kInside[] = {"hundert", "tausend",  "million",  "milliard",
                                                       "billion", "billiard", "trillion", "und"};
        bool qualifies = false;
        for (std::string_view w : split_whitespace(text)) {
            qualifies = lookup(SCALES, w) || w == "minus" || w == "und" ||
                        (w.size() >= 10 && std::any_of(std::begin(kInside), std::end(kInside), [&](std::string_view part) {
                             return w.find(part) != std::string_view::npos;
                         }));
            if (qualifies) break;
        }
        if (!qualifies) return std::nullopt;
    }
    return read_with_sign(text, {"minus "}, words_to_number);
}

}  // namespace lexwright::itn::de::cardinal
