#include "textnorm/itn/en/Electronic.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::electronic {

static_assert(filled(STOP_WORDS) && filled(WEB_PREFIXES));

namespace {

using Words = std::span<const std::string_view>;

// What a lower-case word of at most seven bytes stands for, found with one search of numbers: a stop
// word, a digit, a mark in a domain or a mark in a user part ("underscore", too long, is asked
// apart).
struct WordClass {
    bool stop = false;
    char digit = 0;
    char domain_mark = 0;
    char user_mark = 0;
};

// "oh", "zero" and "one" to "nine"; a lone "o" is the letter.
inline constexpr std::array<std::pair<std::string_view, char>, 11> DIGIT_WORDS{{
    {"oh", '0'}, {"zero", '0'}, {"one", '1'}, {"two", '2'}, {"three", '3'}, {"four", '4'},
    {"five", '5'}, {"six", '6'}, {"seven", '7'}, {"eight", '8'}, {"nine", '9'},
}};
inline constexpr std::array<std::pair<std::string_view, char>, 5> DOMAIN_MARKS{{
    {"dot", '.'}, {"dash", '-'}, {"hyphen", '-'}, {"slash", '/'}, {"colon", ':'},
}};
inline constexpr std::array<std::pair<std::string_view, char>, 3> USER_MARKS{{
    {"dot", '.'}, {"dash", '-'}, {"hyphen", '-'},
}};
static_assert(filled(DIGIT_WORDS) && filled(DOMAIN_MARKS) && filled(USER_MARKS));

constexpr auto WORD_CLASSES = [] {
    std::array<std::pair<std::string_view, WordClass>,
               STOP_WORDS.size() + DIGIT_WORDS.size() + DOMAIN_MARKS.size() + USER_MARKS.size()>
        rows{};
    std::size_t n = 0;
    // A stop word has two bytes or more: a one-character word never ends a domain.
    for (std::string_view word : STOP_WORDS)
        if (word.size() >= 2) rows[n++] = {word, {.stop = true}};
    for (const auto& [word, digit] : DIGIT_WORDS) rows[n++] = {word, {.digit = digit}};
    for (const auto& [word, mark] : DOMAIN_MARKS) rows[n++] = {word, {.domain_mark = mark}};
    for (const auto& [word, mark] : USER_MARKS) rows[n++] = {word, {.user_mark = mark}};
    return short_word_classes(rows, n, [](WordClass& into, const WordClass& row) {
        into.stop = into.stop || row.stop;
        if (row.digit) into.digit = row.digit;
        if (row.domain_mark) into.domain_mark = row.domain_mark;
        if (row.user_mark) into.user_mark = row.user_mark;
    });
}();

constexpr WordClass ORDINARY{};

const WordClass& class_of(std::string_view lower) {
    const WordClass* found = WORD_CLASSES.find(lower);
    return found ? *found : ORDINARY;
}

// The lower-cased form of a word: cut from the lower-cased text when the word is a view of its
// ASCII source, where the offsets are the same; otherwise lowered on its own, as a word is (ICU's
// lower-casing of a word can differ from its characters lowered one by one).
class WordLowering {
public:
    explicit WordLowering(const LowerCased* lowered = nullptr) : lowered_(lowered && lowered->ascii() ? lowered : nullptr) {}

    std::string_view operator()(std::string_view word) {
        if (lowered_) {
            const std::string_view source = lowered_->source();
            if (word.data() >= source.data() && word.data() + word.size() <= source.data() + source.size())
                return {lowered_->text().data() + (word.data() - source.data()), word.size()};
        }
        return lower_latin_view(word, buffer_);
    }

private:
    const LowerCased* lowered_;
    std::string buffer_;
};

char user_mark(const WordClass& found, std::string_view lower) {
    if (found.user_mark) return found.user_mark;
    return lower == "underscore" ? '_' : 0;
}

void append_user_part(std::string& out, Words words, WordLowering& lowering) {
    bool after_period = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view lower = lowering(words[i]);
        const WordClass& found = class_of(lower);
        if (i == 0 && lower == "dot") {
            out.append(words[i]).append(" ");
            after_period = false;
        } else if (const char mark = user_mark(found, lower)) {
            out += mark;
            after_period = false;
        } else if (found.digit) {
            if (after_period) out += ' ';
            out += found.digit;
            after_period = false;
        } else {
            if (after_period) out += ' ';
            out += words[i];
            after_period = words[i].size() > 1 && words[i].find('.') != std::string_view::npos;
        }
    }
}

// spoken_domain, written at the end of `out`. The domain ends at the last label after a "dot": a word
// of letters after a label, with no mark between them, is a word of the sentence ("dot com please"),
// and so is a lone letter after a label that is a word ("dot com i think").
void append_spoken_domain(std::string& out, std::string_view text, WordLowering& lowering) {
    const LentWords words(text);
    const std::size_t start = out.size();
    bool dotted = false;
    bool after_mark = true;
    bool after_word = false;  // the last label was a whole word ("com")
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        const WordClass& found = class_of(lowering(word));
        const bool spelled = word.size() == 1 && (is_ascii_letter(word[0]) || is_ascii_digit(word[0]));
        char c = 0;
        bool ends = false;
        if (found.stop) {
            ends = true;
        } else if (found.domain_mark) {
            out += found.domain_mark;
            dotted = dotted || found.domain_mark == '.';
            after_mark = true;
            continue;
        } else if (dotted && !after_mark && ((!spelled && !found.digit) || (after_word && spelled && is_ascii_letter(word[0])))) {
            // After a label that is a whole word, a lone letter is a word of the sentence: "dot com i
            // think" ends at "com".
            ends = true;
        } else if (spelled) {
            c = word[0];
        } else if (found.digit) {
            c = found.digit;
        } else if (word.size() == 1 || !is_ascii_letters(word)) {
            ends = true;
        } else {
            out += word;
            after_mark = false;
            after_word = true;
            continue;
        }
        after_mark = false;
        after_word = false;
        if (ends) {
            if (out.size() > start) out += ' ';
            for (std::size_t j = i; j < words.size(); ++j) {
                if (j > i) out += ' ';
                out += words[j];
            }
            break;
        }
        // A stop word after the letter ends the domain ("gamma dot d is mine"): it is not glued on.
        const auto glues = [&](std::string_view next) {
            if (next.size() < 2 || !is_ascii_letters(next)) return false;
            const WordClass& found = class_of(lowering(next));
            return !found.domain_mark && !found.stop;
        };
        // A letter before the first "dot" takes the word after it ("x ray dot d" is "xray.d").
        if (is_ascii_letter(c) && !dotted && i + 1 < words.size() && glues(words[i + 1])) {
            out += is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
            out += words[i + 1];
            ++i;
        } else {
            out += c;
        }
    }
}

// The source bytes of the lower-cased bytes [begin, end).
std::optional<std::string_view> source_of(const LowerCased& lowered, std::size_t begin, std::size_t end) {
    if (lowered.ascii()) {
        // The offsets are the same in both texts.
        if (begin > lowered.source().size() || end > lowered.source().size()) return std::nullopt;
        return lowered.source().substr(begin, end - begin);
    }
    const auto range = lowered.source_range(begin, end);
    if (!range) return std::nullopt;
    return lowered.source().substr(range->first, range->second - range->first);
}

std::optional<std::string> email(const LowerCased& lowered, WordLowering& lowering) {
    const std::string_view t = lowered.text();
    const std::size_t at = find_phrase(t, " at ");
    if (at == std::string_view::npos || find_phrase(t, " dot ", at + 4) == std::string_view::npos) return std::nullopt;
    const auto user_text = source_of(lowered, 0, at);
    const auto domain_text = source_of(lowered, at + 4, t.size());
    if (!user_text || !domain_text) return std::nullopt;
    // The address begins after the last stop word: "my email is bob at ..." keeps "my email is". Its
    // user part is the word before "at" and the words joined to it by a mark or spelled with it one
    // character at a time: "mail tom at ..." keeps "mail".
    const LentWords words(*user_text);
    std::size_t first = 0;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (class_of(lowering(words[i])).stop) first = i + 1;
    if (first == words.size()) return std::nullopt;
    const auto marks_or_spells = [&](std::string_view word, bool* spelled) {
        const std::string_view lower = lowering(word);
        const WordClass& found = class_of(lower);
        *spelled = word.size() == 1 || found.digit;
        return user_mark(found, lower) != 0;
    };
    for (std::size_t begin = words.size() - 1;; --begin) {
        bool spelled_before = false;
        bool spelled_here = false;
        if (begin == first || !(marks_or_spells(words[begin - 1], &spelled_before) ||
                                marks_or_spells(words[begin], &spelled_here) || (spelled_before && spelled_here))) {
            first = begin;
            break;
        }
    }
    std::string out;
    out.reserve(lowered.source().size() + 1);
    if (first > 0) {
        const std::string_view& before = words[first - 1];
        out.append(user_text->substr(0, static_cast<std::size_t>(before.data() + before.size() - user_text->data())));
        out += ' ';
    }
    append_user_part(out, words.span().subspan(first), lowering);
    out += '@';
    append_spoken_domain(out, *domain_text, lowering);
    return out;
}

}  // namespace

std::string spoken_domain(std::string_view text) {
    WordLowering lowering;
    std::string out;
    append_spoken_domain(out, text, lowering);
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    const LowerCased lowered(trim_whitespace(text));
    const std::string_view t = lowered.text();
    WordLowering lowering(&lowered);
    if (auto address = email(lowered, lowering)) return address;
    for (const auto& [spoken, written] : WEB_PREFIXES) {
        if (t.empty() || t[0] != spoken[0] || !t.starts_with(spoken)) continue;
        const auto rest = source_of(lowered, spoken.size(), t.size());
        if (!rest) return std::nullopt;
        std::string out;
        out.reserve(written.size() + rest->size());
        out += written;
        append_spoken_domain(out, *rest, lowering);
        return out;
    }
    const std::size_t dot = find_phrase(t, " dot ");
    if (dot == std::string_view::npos) return std::nullopt;
    // The domain begins at the word before its first "dot" and the characters spelled one by one
    // before that word ("visit w w w dot ..." keeps "visit", "my ip is one nine two dot ..." keeps
    // "my ip is").
    const auto before = source_of(lowered, 0, dot);
    if (!before) return std::nullopt;
    const LentWords words(*before);
    std::size_t first = words.size() - 1;
    const auto spelled = [&](std::string_view word) { return word.size() == 1 || class_of(lowering(word)).digit; };
    while (first > 0 && spelled(words[first]) && spelled(words[first - 1])) --first;
    // A domain after "at" is an address whose user part was refused.
    if (first > 0 && lowering(words[first - 1]) == "at") return std::nullopt;
    std::string domain;
    domain.reserve(lowered.source().size());
    if (first > 0) {
        const std::string_view& kept = words[first - 1];
        const std::string_view source = lowered.source();
        domain.append(source.substr(0, static_cast<std::size_t>(kept.data() + kept.size() - source.data()))).append(" ");
    }
    const std::size_t start = domain.size();
    append_spoken_domain(domain, lowered.source().substr(static_cast<std::size_t>(words[first].data() - lowered.source().data())),
                         lowering);
    if (domain.find('.', start) == std::string::npos) return std::nullopt;
    return domain;
}

}  // namespace lexwright::itn::en::electronic
