/*
 * Turns a spoken amount into digits and a currency symbol. parse first drops texts holding a word
 * no amount uses, then tries the scaled form ("deux millions d'euros"), then walks the currencies
 * in table order. For each currency, with_name tries the forms that speak its name, and
 * hundredths_alone reads a text made of hundredths only. Numbers in front of a name or scale go
 * through money_number. A row index ties NAMES and SUB_UNITS to SYMBOLS, so the three tables must
 * be changed together.
 */
#include "textnorm/itn/fr/Money.h"

#include <algorithm>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/common/Written.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/itn/fr/Decimal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::money {

static_assert(filled(SCALES) && filled(SYMBOLS) && filled(NAMES) && filled(SUB_UNITS));

namespace {

bool has_sub_units(std::size_t row) {
    for (const auto& [name, r] : SUB_UNITS)
        if (r == row) return true;
    return false;
}

// Hundredths: a whole number from 0 to 99, written with two digits. "cent cinquante centimes" is
// no hundredths of a euro, and "5,150 €" would read as a decimal.
std::optional<std::string> hundredths(std::string_view phrase) {
    // "cinq" is written "5" and becomes "05", so that five hundredths are not taken for fifty. The
    // length test turns away "150" as well as any decimal, which takes at least three characters.
    const auto written = money_number(phrase);
    if (!written || written->size() > 2 || !is_ascii_digits(*written)) return std::nullopt;
    return written->size() == 1 ? "0" + *written : *written;
}

std::string with_hundredths(const std::string& units, const std::string& cents, std::size_t row) {
    return units + "," + cents + " " + std::string(SYMBOLS[row]);
}

// Where " {word}{after}" first stands in the text (the position of its blank), without building the
// pattern.
std::size_t find_after_blank(std::string_view text, std::string_view word, std::string_view after, std::size_t from = 1) {
    // Starting at 1 or later keeps text[at - 1] inside the text; a word at the very start has no
    // number before it anyway.
    for (std::size_t at = text.find(word, std::max<std::size_t>(from, 1)); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
        if (text[at - 1] == ' ' && text.substr(at + word.size()).starts_with(after)) return at - 1;
    }
    return std::string_view::npos;
}

// The text must be strictly longer than the word, so the index of the blank can't run below zero.
// A bare "euros" therefore doesn't match.
bool ends_with_blank_and(std::string_view text, std::string_view word) {
    return text.size() > word.size() && text.ends_with(word) && text[text.size() - word.size() - 1] == ' ';
}

std::optional<std::string> scaled(std::string_view t) {
    // "deux-millions" reads as "deux millions".
    std::string joined;
    if (t.find('-') != std::string_view::npos) {
        joined = t;
        for (std::string_view scale : SCALES) {
            // Only a hyphen directly before a scale word becomes a blank; those inside the number
            // stay for the number reader.
            for (std::size_t at = joined.find(scale, 1); at != std::string::npos; at = joined.find(scale, at + 1))
                if (joined[at - 1] == '-') joined[at - 1] = ' ';
        }
        // From here t points into joined, which must therefore live until the function returns.
        t = joined;
    }
    static constexpr std::string_view kAfter[] = {" de ", " d'", " d\u2019"};
    // Without one of these links no scale can match, so the nested search below is skipped.
    if (std::none_of(std::begin(kAfter), std::end(kAfter), [&](std::string_view a) { return t.find(a) != std::string_view::npos; }))
        return std::nullopt;
    for (std::string_view scale : SCALES) {
        for (std::string_view after : kAfter) {
            // The link must follow the scale directly, so "million" does not match inside
            // "millions de".
            const std::size_t at = find_after_blank(t, scale, after);
            if (at == std::string_view::npos) continue;
            const auto number = money_number(t.substr(0, at));
            if (!number) return std::nullopt;
            // In "deux millions d'euros" the number is "deux" and the rest starts after the blank,
            // which gives "2 " and "millions d'euros".
            return *number + " " + std::string(t.substr(at + 1));
        }
    }
    return std::nullopt;
}

// A row's outcome: an amount, "this row fails", or "go on".
struct Attempt {
    std::optional<std::string> amount;
    // Set when the currency was named but its number can't be read. parse then skips the row's
    // other names and its hundredths, and goes on with the next currency.
    bool failed = false;
};

// Tries the longest forms first: "cinq euros et cinquante centimes", "cinq euros et cinquante",
// "cinq euros cinquante", then "cinq euros". The plain form comes last because it needs the name
// at the end of the text.
Attempt with_name(std::string_view t, std::string_view name, std::size_t row) {
    const std::size_t first = t.find(name);
    if (first == std::string_view::npos) return {};
    if (const std::size_t at = find_after_blank(t, name, " et ", first); at != std::string_view::npos) {
        const std::string_view units = t.substr(0, at);
        // Skips the blank before the name, the name and the four characters of " et ", hence 5.
        const std::string_view rest = t.substr(at + name.size() + 5);
        for (const auto& [sub_unit, r] : SUB_UNITS) {
            // "centimes" is listed for both euros and Swiss francs, so only the entries of this
            // row may match.
            if (r != row || !rest.ends_with(sub_unit)) continue;
            const auto whole = money_number(units);
            const auto cents = hundredths(trim_whitespace(rest.substr(0, rest.size() - sub_unit.size())));
            if (!whole || !cents) return {std::nullopt, true};
            return {with_hundredths(*whole, *cents, row)};
        }
        if (const auto cents = hundredths(rest)) {
            const auto whole = money_number(units);
            if (!whole) return {std::nullopt, true};
            return {with_hundredths(*whole, *cents, row)};
        }
    }
    if (const std::size_t at = find_after_blank(t, name, " ", first); at != std::string_view::npos) {
        const std::string_view rest = t.substr(at + name.size() + 2);
        if (!rest.empty()) {
            const auto whole = money_number(t.substr(0, at));
            const auto cents = hundredths(rest);
            // Unlike the forms with " et ", an unreadable number here does not fail the row; the
            // plain form below still gets its turn.
            if (whole && cents) return {with_hundredths(*whole, *cents, row)};
        }
    }
    if (ends_with_blank_and(t, name)) {
        const auto whole = money_number(t.substr(0, t.size() - name.size() - 1));
        if (!whole) return {std::nullopt, true};
        return {*whole + " " + std::string(SYMBOLS[row])};
    }
    return {};
}

// Reads "cinq centimes" as "0,05 €". Euros come before Swiss francs in the table, so centimes
// without a currency name are written in euros. The number is read as a cardinal, not through
// money_number, because the result needs a value below 100 and not its written form.
std::optional<std::string> hundredths_alone(std::string_view t, std::size_t row) {
    for (const auto& [sub_unit, r] : SUB_UNITS) {
        if (r != row || !ends_with_blank_and(t, sub_unit)) continue;
        const auto value = cardinal::words_to_number(trim_whitespace(t.substr(0, t.size() - sub_unit.size() - 1)));
        if (value && *value < 100) return "0," + at_least_two_digits(*value) + " " + std::string(SYMBOLS[row]);
    }
    return std::nullopt;
}

// A word that no amount reads: no word of a number (as money_number reads it), of a currency or
// hundredth name, or of a scale; names of hundredths may be found glued to the word before them, so a
// word holding any name counts as read.
bool is_foreign(std::string_view w) {
    // Built once, on the first call; the words it collects live in constant tables.
    static const PieceSet names = [] {
        std::vector<std::string_view> all(SCALES.begin(), SCALES.end());
        for (const auto& [name, row] : NAMES) all.push_back(name);
        for (const auto& [name, row] : SUB_UNITS) all.push_back(name);
        return PieceSet(all);
    }();
    return !decimal::is_reading_word(w) && !names.found_in(w);
}

// True when the amount cannot be read: a scaled amount reads any words after its scale and "de", so
// only the words before the first "de" tell.
bool unreadable(std::string_view t) {
    std::size_t first_de = t.size();
    // A link that isn't found gives npos, the largest value, so the minimum keeps the end of the
    // text.
    for (std::string_view after : {" de ", " d'", " d\u2019"}) first_de = std::min(first_de, t.find(after));
    return text_holds_word(t.substr(0, first_de), &is_foreign);
}

}  // namespace

std::optional<std::string> money_number(std::string_view phrase) {
    // Trims and lower-cases by itself, since it is also declared in the header and may be called
    // with raw text.
    phrase = trim_whitespace(phrase);
    if (phrase.empty()) return std::nullopt;
    std::string buffer;
    const std::string_view lowered = lower_latin_view(phrase, buffer);
    if (lowered == "zéro" || lowered == "zero") return "0";
    // The blank after "virgule" means that something must follow it before the decimal rule is
    // asked.
    if (lowered.find("virgule ") != std::string_view::npos) return decimal::parse(lowered);
    const auto value = cardinal::words_to_number(lowered);
    if (!value) return std::nullopt;
    return decimal::group_thousands(to_decimal(*value));
}

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view t = lower_latin_view(trim_whitespace(text), buffer);
    if (unreadable(t)) return std::nullopt;
    if (auto amount = scaled(t)) return amount;

    // The first row that gives an amount wins, so the order of SYMBOLS decides between currencies
    // sharing a word.
    for (std::size_t row = 0; row < SYMBOLS.size(); ++row) {
        bool failed = false;
        for (const auto& [name, r] : NAMES) {
            if (r != row) continue;
            Attempt attempt = with_name(t, name, row);
            if (attempt.amount) return attempt.amount;
            if ((failed = attempt.failed)) break;
        }
        // A row whose name was found with an unreadable number must not be read again as
        // hundredths.
        if (failed || !has_sub_units(row)) continue;
        if (auto amount = hundredths_alone(t, row)) return amount;
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::fr::money
