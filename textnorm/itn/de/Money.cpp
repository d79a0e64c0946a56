/*
 * Reads a spoken German amount by trying a fixed series of readings, and the first one that
 * answers wins. Scale words come first, then "komma", a main unit with named hundredths, a main
 * unit between two numbers, a main unit at the end, and last hundredths alone. The readings share
 * the header's tables, in which a currency is a row index into SIGNS, and leave the number words
 * to the cardinal and decimal code. A text that none of them reads gives nothing.
 */
#include "textnorm/itn/de/Money.h"

#include "textnorm/itn/common/Written.h"
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/itn/de/Decimal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::money {

// A std::array with fewer rows than its declared size is padded with empty words, and every text
// ends with an empty word, so a short table would match everywhere.
static_assert(filled(SIGNS) && filled(MAIN_WORDS) && filled(HUNDREDTHS) && filled(HUNDREDTHS_ALONE));

namespace {

// The text must end with the suffix; a longer suffix would make the size subtraction wrap around.
std::string_view before_suffix(std::string_view text, std::string_view suffix) {
    return trim_whitespace(text.substr(0, text.size() - suffix.size()));
}

// The first main-unit word that ends the text.
const std::pair<std::string_view, std::size_t>* ending_main_word(std::string_view text) {
    for (const auto& row : MAIN_WORDS)
        if (text.ends_with(row.first)) return &row;
    return nullptr;
}

// "integer,digits" of "<words> komma <digit words>".
std::optional<std::string> komma_amount(std::string_view number) {
    // Callers check for "komma" beforehand, because `at` is used without a test. The 5 below is
    // the length of "komma".
    const std::size_t at = number.find("komma");
    const auto whole = cardinal::words_to_number(trim_whitespace(number.substr(0, at)));
    const auto digits = decimal::digit_words_to_digits(trim_whitespace(number.substr(at + 5)));
    if (!whole || !digits) return std::nullopt;
    // The digits stay as read, without padding to two places: "drei komma fünf euro" becomes
    // "€3,5".
    return to_decimal(*whole) + "," + *digits;
}

// Peels the text from its end: main unit, then scale word, then number. "zwei komma fünf millionen
// euro" leaves "zwei komma fünf millionen", then "zwei komma fünf", and gives "€2,5 millionen".
std::optional<std::string> large_amount(std::string_view text) {
    const auto* main = ending_main_word(text);
    if (!main) return std::nullopt;
    const std::string_view rest = before_suffix(text, main->first);
    for (std::string_view scale : decimal::SCALES) {
        if (!rest.ends_with(scale)) continue;
        const std::string_view number = before_suffix(rest, scale);
        std::string amount;
        if (number.find("komma") != std::string_view::npos) {
            const auto read = komma_amount(number);
            // An unreadable number ends this reading only; parse still goes on to the later ones.
            if (!read) return std::nullopt;
            amount = *read;
        } else {
            const auto value = cardinal::words_to_number(number);
            if (!value) return std::nullopt;
            amount = to_decimal(*value);
        }
        return std::string(SIGNS[main->second]) + amount + " " + std::string(scale);
    }
    return std::nullopt;
}

std::optional<std::string> decimal_amount(std::string_view text) {
    if (text.find("komma") == std::string_view::npos) return std::nullopt;
    const auto* main = ending_main_word(text);
    if (!main) return std::nullopt;
    const auto amount = komma_amount(before_suffix(text, main->first));
    if (!amount) return std::nullopt;
    return std::string(SIGNS[main->second]) + *amount;
}

// The main amount and the hundredths as the written amount.
std::string with_hundredths(std::size_t currency, int128 main, int128 hundredths) {
    return std::string(SIGNS[currency]) + to_decimal(main) + "," + at_least_two_digits(hundredths);
}

// Stage 3's outcome: an answer, "try stage 4 now", or "go on with the next hundredth word".
struct Attempt {
    std::optional<std::string> answer;
    // Looked at only when there is no answer. False without an answer means that this currency did
    // not fit and the next row may.
    bool to_middle = false;
};

Attempt main_and_hundredths(std::string_view rest, std::string_view hundredth, std::size_t currency) {
    // The blanks keep the "und" inside a word such as "einundzwanzig" from matching, and the last
    // match is taken so that the hundredths are what follows it.
    const std::size_t und = rest.rfind(" und ");
    if (und != std::string_view::npos) {
        const auto hundredths = cardinal::words_to_number(trim_whitespace(rest.substr(und + 5)));
        if (!hundredths) return {std::nullopt, true};
        const std::string_view main_part = trim_whitespace(rest.substr(0, und));
        for (const auto& [word, row] : MAIN_WORDS) {
            if (row != currency || !main_part.ends_with(word)) continue;
            const auto main = cardinal::words_to_number(before_suffix(main_part, word));
            if (!main) return {std::nullopt, true};
            // Main 5 with hundredths 10 gives "€5,10". From 100 on the two amounts stay apart, so
            // 5 and 150 give "€5 und 150 cent".
            if (*hundredths <= 99) return {with_hundredths(currency, *main, *hundredths)};
            return {std::string(SIGNS[currency]) + to_decimal(*main) + " und " + to_decimal(*hundredths) + " " +
                    std::string(hundredth)};
        }
        // "cent" belongs to dollar and euro alike. "fünf euro und zehn cent" is first tried as
        // dollars, ends here, and is then read under the euro row.
        return {};
    }
    for (const auto& [word, row] : MAIN_WORDS) {
        if (row != currency) continue;
        // The blank behind the word keeps "euro" from matching inside "euros". None is asked for
        // in front, so "fünfeuro zehn" is split as well.
        const std::size_t at = rest.find(std::string(word) + " ");
        if (at == std::string_view::npos) continue;
        const auto main = cardinal::words_to_number(trim_whitespace(rest.substr(0, at)));
        const auto hundredths = cardinal::words_to_number(trim_whitespace(rest.substr(at + word.size() + 1)));
        // More than 99 hundredths are no hundredths: "€5,120" would read as a decimal.
        if (!main || !hundredths || *hundredths > 99) return {std::nullopt, true};
        return {with_hundredths(currency, *main, *hundredths)};
    }
    // No main unit of this currency was named, as in "fünf cent", which ends up with the
    // hundredths spoken alone.
    return {};
}

// Reads hundredths that are not named, as in "fünf euro zehn". The first main word found between
// blanks decides: if the numbers around it do not fit, no other word is tried.
std::optional<std::string> middle_main_word(std::string_view text) {
    for (const auto& [word, row] : MAIN_WORDS) {
        const std::size_t at = text.find(" " + std::string(word) + " ");
        if (at == std::string_view::npos) continue;
        const auto main = cardinal::words_to_number(text.substr(0, at));
        // The 2 covers the blanks on both sides of the word.
        const auto hundredths = cardinal::words_to_number(text.substr(at + word.size() + 2));
        if (!main || !hundredths || *hundredths > 99) return std::nullopt;
        return with_hundredths(row, *main, *hundredths);
    }
    return std::nullopt;
}

// Every step reads number words around "komma", digit words, scale words and the names of main units
// and hundredths. "komma", scales and names are found by `find` and `ends_with`, so glued to the
// words around them ("fünfeuro", "dreikomma"): a word holding any of them may be read.
bool is_foreign(std::string_view w) {
    // Built at the first call and kept, since this test runs word by word. A word added to a
    // reading must also be accepted here, or parse turns its phrases away before that reading is
    // tried.
    static const PieceSet forms = [] {
        std::vector<std::string_view> all{"komma"};
        for (const auto& [word, row] : MAIN_WORDS) all.push_back(word);
        for (const auto& [word, row] : HUNDREDTHS) all.push_back(word);
        for (const auto& [word, sign] : HUNDREDTHS_ALONE) all.push_back(word);
        all.insert(all.end(), decimal::SCALES.begin(), decimal::SCALES.end());
        return PieceSet(all);
    }();
    return !cardinal::is_number_word(w) && !forms.found_in(w);
}

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(token, lowered_buffer);
    const std::string_view text = trim_whitespace(lowered);
    // An amount needs at least two words, so "fünfeuro" standing alone is not read.
    if (text.find(' ') == std::string_view::npos) return std::nullopt;
    if (cardinal::holds_word(text, token, &is_foreign)) return std::nullopt;

    if (auto answer = large_amount(text)) return answer;
    if (auto answer = decimal_amount(text)) return answer;

    for (const auto& [hundredth, currency] : HUNDREDTHS) {
        if (!text.ends_with(hundredth)) continue;
        Attempt attempt = main_and_hundredths(before_suffix(text, hundredth), hundredth, currency);
        if (attempt.answer) return attempt.answer;
        // The numbers around a fitting form were unusable, so the remaining hundredth rows are
        // skipped and the text goes straight to middle_main_word.
        if (attempt.to_middle) break;
    }

    if (auto answer = middle_main_word(text)) return answer;

    for (const auto& [word, currency] : MAIN_WORDS) {
        if (!text.ends_with(word)) continue;
        const std::string_view rest = before_suffix(text, word);
        if (rest.empty()) continue;
        const auto value = cardinal::words_to_number(rest);
        if (!value) break;
        return std::string(SIGNS[currency]) + to_decimal(*value);
    }

    for (const auto& [word, sign] : HUNDREDTHS_ALONE) {
        if (!text.ends_with(word)) continue;
        const std::string_view rest = before_suffix(text, word);
        if (rest.empty()) continue;
        const auto value = cardinal::words_to_number(rest);
        if (!value) return std::nullopt;
        // "fünf cent" gives "€0,05", while a value of 150 keeps the spoken unit and gives "150
        // cent".
        if (*value <= 99) return std::string(sign) + "0," + at_least_two_digits(*value);
        return to_decimal(*value) + " " + std::string(word);
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::de::money
