/*
 * Gathers the English words the grammars speak into plain string structs, so that code built
 * without the rule headers can use them. Tables the rule path exposes are copied entry by entry.
 * Words that its rules write only as part of an answer are got by running the rule on a short
 * probe text and cutting the wanted words out of what it says. A probe whose answer no longer has
 * the expected form is meant to stop the generator rather than yield a wrong table. The three
 * builders are independent of each other, but inside one builder later probes use words filled in
 * earlier.
 */
#include "textnorm/grammar/generator/EnglishTables.h"
#include "textnorm/grammar/generator/RuleProbes.h"

#include "textnorm/tn/en/Address.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/en/Electronic.h"
#include "textnorm/tn/en/Fraction.h"
#include "textnorm/tn/en/Math.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/NumberWords.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/en/Roman.h"
#include "textnorm/tn/en/Telephone.h"
#include "textnorm/tn/en/Time.h"
#include "textnorm/tn/en/Whitelist.h"
#include "textnorm/tn/en/Word.h"

#include <array>
#include <cctype>
#include <set>
#include <sstream>
#include <stdexcept>

namespace lexwright::grammargen {

// The order of the steps matters: `ones` is filled first because the cent and dimension probes
// further down cut their answers at `w.ones[1]` and `w.ones[2]`, and `centSign` is set before the
// probes that are spelled with it.
EnglishNumberWords english_number_words() {
    EnglishNumberWords w;
    for (auto word : tn::en::ONES) w.ones.emplace_back(word);
    for (auto word : tn::en::TENS) w.tens.emplace_back(word);
    // One slot more than there are scale words, because slot 0 stands for the last group of three
    // digits and stays empty.
    w.scales.assign(tn::en::SCALES.size() + 1, std::string());
    for (const auto& [value, word] : tn::en::SCALES) {
        // The slot is the number of times 1000 divides the value: 1000000 goes to 1000 and then to
        // 1, so its word lands in `scales[2]`. `at` throws if a scale lies beyond the slots, for
        // instance when the table skips a power.
        std::size_t power = 0;
        for (auto v = value; v >= 1000; v /= 1000) ++power;
        w.scales.at(power) = std::string(word);
    }
    for (const auto& [cardinal, ordinal] : tn::en::ordinal::ORDINALS) w.ordinals.emplace_back(cardinal, ordinal);
    for (auto word : tn::en::decimal::SCALE_WORDS) w.decimalScaleWords.emplace_back(word);
    w.decimalScaleLetters = std::string(tn::en::decimal::SCALE_LETTERS);
    for (const auto& [written, spoken] : tn::en::time::TIME_ZONES) w.timeZones.emplace_back(written, spoken);
    for (const auto& [written, spoken] : tn::en::time::DAY_HALVES) w.dayHalves.emplace_back(written, spoken);
    for (auto unit : tn::en::time::DURATION_UNITS) w.durationUnits.emplace_back(unit);
    for (const auto& c : tn::en::money::CURRENCIES) {
        w.currencies.push_back({std::string(c.symbol), std::string(c.singular), std::string(c.plural),
                                std::string(c.subunitSingular), std::string(c.subunitPlural)});
    }
    for (auto word : tn::en::money::SCALE_WORDS) w.moneyScaleWords.emplace_back(word);
    for (const auto& [written, spoken] : tn::en::money::RATE_PERIODS) w.ratePeriods.emplace_back(written, spoken);
    for (const auto& [letter, word] : tn::en::money::SCALE_LETTERS) w.moneyScaleLetters.emplace_back(letter, word);
    for (auto name : tn::en::date::MONTH_NAMES) w.monthNames.emplace_back(name);
    for (const auto& [key, name] : tn::en::date::MONTH_KEYS) w.monthKeys.emplace_back(key, name);
    // Numerals of up to four letters in any order ("IIII", "IC"), and the usual numerals of 1 to 3999.
    std::set<std::string> numerals;
    // Each round appends each roman letter to each string of the round before, so `shorter` holds
    // the strings of exactly `length` letters when a round ends. The set takes care of numerals
    // such as "IV" that come both from here and from the canonical list, which is still needed for
    // longer ones such as "XXXVIII".
    std::vector<std::string> shorter{""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const auto& prefix : shorter) {
            for (const auto& [letter, value] : tn::en::roman::ROMAN_DIGITS) longer.push_back(prefix + std::string(letter));
        }
        numerals.insert(longer.begin(), longer.end());
        shorter = std::move(longer);
    }
    for (int v = 1; v <= 3999; ++v) numerals.insert(tn::en::roman::canonical_numeral(v));
    for (const auto& numeral : numerals) {
        // Letter strings for which the roman rule finds no value are dropped here, so the
        // enumeration above may be generous.
        if (const auto value = tn::en::roman::numeral_value(numeral)) {
            w.romanNumerals.push_back({numeral, tn::en::number_to_words(*value)});
        }
    }
    for (auto word : tn::en::roman::KEYWORDS) w.romanKeywords.emplace_back(word);
    for (std::int64_t v = 2; v <= tn::en::roman::kLargestRegnal; ++v) {
        const std::string numeral = tn::en::roman::canonical_numeral(v);
        if (numeral.size() < 2) continue;  // "Henry V" and "Malcolm X" stay letters
        // The same numeral is asked after a monarch's name and after another capitalised word,
        // because the rule words it differently in the two places. The word in front is then cut
        // off, which leaves the numeral's own words for the two tables.
        const std::string probe = "Henry " + numeral, other = "Rocky " + numeral;
        w.romanAfterNames.push_back({numeral, between(answer(tn::en::roman::parse(probe), probe), "Henry ", "")});
        w.romanAfterWords.push_back({numeral, between(answer(tn::en::roman::parse(other), other), "Rocky ", "")});
    }
    for (auto name : tn::en::roman::REGNAL_NAMES) w.regnalNames.emplace_back(name);
    for (auto abbreviation : tn::en::address::STREET_ABBREVIATIONS) {
        // The street rule is asked with a name in front, since the abbreviation is spoken as a
        // street word after one; "Main " is cut from the answer again.
        const std::string probe = "Main " + std::string(abbreviation);
        w.streetAbbreviations.emplace_back(abbreviation, between(answer(tn::en::address::parse_street(probe), probe), "Main ", ""));
    }
    for (auto abbreviation : tn::en::address::TITLES_BEFORE_NAMES) {
        const std::string title(abbreviation);
        w.titlesBeforeNames.emplace_back(title, answer(tn::en::whitelist::parse(title), title));
    }
    // Not a word that may end a sentence: "in." and "No." stay words.
    for (const auto& [written, spoken] : tn::en::whitelist::WHITELIST) {
        if (written != "in." && written != "No.") w.abbreviations.emplace_back(written, spoken);
        // "No." is kept out of `abbreviations` but still needed before a number, so it gets a
        // field of its own. "in." goes into neither.
        if (written == "No.") w.numberSign = {std::string(written), std::string(spoken)};
    }
    for (const auto& [symbol, spoken] : tn::en::word::SYMBOL_WORDS) {
        if (symbol == "&") w.ampersand = spoken;
    }
    w.centSign = tn::en::money::CENT_SIGN;
    // The words for the cent sign are read from amounts of one and two, which give the singular
    // and the plural. The number word and its blank are cut from the front of the answer.
    const std::string oneCent = "1" + w.centSign, twoCents = "2" + w.centSign;
    w.centSingular = between(answer(tn::en::money::parse(oneCent), oneCent), w.ones[1] + " ", "");
    w.centPlural = between(answer(tn::en::money::parse(twoCents), twoCents), w.ones[2] + " ", "");
    for (auto article : tn::en::money::ARTICLES) w.articles.emplace_back(article);
    for (auto number : tn::en::telephone::SERVICE_NUMBERS) w.serviceNumbers.emplace_back(number);
    for (const auto& d : tn::en::fraction::DENOMINATORS) w.fractionDenominators.emplace_back(d.singular, d.plural);
    for (auto ordinal : tn::en::date::DAY_ORDINALS) w.dayOrdinals.emplace_back(ordinal);
    // Filled in counting order, so the index is the year itself: `years[1984]` is how 1984 is
    // spoken.
    for (std::uint32_t y = 0; y <= 9999; ++y) w.years.push_back(tn::en::date::verbalize_year(y));
    // Every digit string of two or four digits, alone and as a decade, asked of the date rule.
    for (int width : {2, 4}) {
        const int count = width == 2 ? 100 : 10000;
        for (int v = 0; v < count; ++v) {
            std::string digits = std::to_string(v);
            // Zeros are put in front up to the width, so 7 is asked as "07" and as "0007"; these
            // are different texts to the date rule and become separate entries.
            digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
            for (const std::string& written : {digits, digits + "s", "'" + digits + "s", digits + " s", "'" + digits + " s"}) {
                // Five spellings of each of the 10100 digit strings are tried, and those the date
                // rule does not read are left out. The grammar thus takes over the rule's own
                // choice of what counts as a year.
                if (auto spoken = tn::en::date::parse(written)) w.yearForms.emplace_back(written, *spoken);
            }
        }
    }
    for (const auto& [written, unit] : tn::en::measure::UNITS) {
        w.units.push_back({std::string(written), std::string(unit.singular), std::string(unit.plural)});
    }
    for (const auto& [written, spoken] : tn::en::measure::AREA_VOLUME_UNITS) w.areaVolumeUnits.emplace_back(written, spoken);
    for (auto word : tn::en::measure::SCALE_WORDS) w.measureScaleWords.emplace_back(word);
    // The first entry of `AREA_VOLUME_UNITS` has to be the one for "m2", because its spoken form
    // is the tail cut from the answer to "1x1 m2". What is left between the two number words is
    // the word between the sizes; with another entry in first place the cut would not fit.
    const std::string one = w.ones[1], m2 = std::string(tn::en::measure::AREA_VOLUME_UNITS[0].second);
    w.dimensionsBy = between(answer(tn::en::measure::parse("1x1 m2"), "1x1 m2"), one + " ", " " + one + " " + m2);
    for (const auto& [written, spoken] : tn::en::math::OPERATOR_WORDS) w.mathOperators.emplace_back(written, spoken);
    return w;
}

namespace {

template <std::size_t N>
std::vector<std::string> strings(const std::array<std::string_view, N>& words) {
    // Builds owning strings from the views, so that the tables do not depend on the lifetime of
    // what the views point to.
    return {words.begin(), words.end()};
}

// The rule's answer to `probe`, split at blanks into exactly `count` words: the words it writes as
// literals are read back from it, and the generator stops when its shape changes.
std::vector<std::string> probe_words(const std::optional<std::string>& spoken, std::string_view probe, std::size_t count) {
    // A probe the rule does not read leaves this list empty, so it fails the count below just as
    // an answer with too many or too few words does.
    std::vector<std::string> words;
    if (spoken) {
        std::istringstream in(*spoken);
        for (std::string w; in >> w;) words.push_back(w);
    }
    if (words.size() != count) throw std::runtime_error("the address rule's answer to \"" + std::string(probe) + "\" lost its shape");
    return words;
}

}  // namespace

EnglishAddressWords english_address_words() {
    namespace el = tn::en::electronic;
    EnglishAddressWords w;
    w.protocols = strings(el::PROTOCOL_UPPER);
    w.gtlds = strings(el::GTLD);
    w.cctlds = strings(el::CCTLD);
    w.brands = strings(el::BRAND);
    w.extensions = strings(el::EXT_UPPER);
    w.splitWords = strings(el::WORDS);
    w.digits = strings(el::DIGIT_WORDS);
    for (int c = 0x21; c <= 0x7E; ++c) {
        const char mark = static_cast<char>(c);
        // Letters and digits are not marks, and ".", "/", ":" and "@" get their words from the
        // whole-address probes below. A mark for which the rule has no words gets no entry.
        if (std::isalnum(static_cast<unsigned char>(mark)) || std::string_view("./:@").find(mark) != std::string_view::npos) continue;
        if (auto spoken = el::label_to_words(std::string(1, mark), false, false); !spoken.empty()) w.symbols.emplace_back(mark, spoken);
    }
    // The seven words are "www", the dot, "a", the slash, "a", the colon and "a", so the odd
    // positions hold the words wanted. The label "www" has to count as one word for these
    // positions to hold.
    const auto body = probe_words(el::parse("www.a/a:a"), "www.a/a:a", 7);
    w.dot = body[1];
    w.slash = body[3];
    w.colon = body[5];
    w.at = probe_words(el::parse("a@b"), "a@b", 3)[1];
    for (const char* scheme : {"https", "http", "ftp", "file"}) {
        const std::string probe = std::string(scheme) + ":a";
        // A scheme is asked with ":a" behind it because it is spoken as a scheme before a colon;
        // the first of the three words is its own.
        w.schemes.emplace_back(scheme, probe_words(el::parse(probe), probe, 3)[0]);
    }
    w.renamed = {"jpg", el::label_to_words("jpg", false, false)};
    return w;
}

EnglishTelephoneWords english_telephone_words() {
    EnglishTelephoneWords w;
    for (std::size_t d = 0; d < 10; ++d) w.digits.emplace_back(tn::en::ONES[d]);
    // "+0 000000" and "1-A-1": the plus word, the digits' comma between groups, and numbers
    // between dashes with letters as they stand.
    const auto plus = probe_words(tn::en::telephone::parse("+0 000000"), "+0 000000", 8);
    if (plus[1] != w.digits[0] + "," || plus[2] != w.digits[0]) throw std::runtime_error("the telephone rule's answer lost its shape");
    w.plus = plus[0];
    // Nothing is stored from this probe. It checks the pattern of the answer, a comma after the
    // first group and the letter unchanged, and stops the generator if the rule speaks
    // differently.
    if (tn::en::telephone::parse("1-A-1") != w.digits[1] + ", A " + w.digits[1]) {
        throw std::runtime_error("the telephone rule's answer to \"1-A-1\" lost its shape");
    }
    for (auto number : tn::en::telephone::SERVICE_NUMBERS) {
        w.serviceNumbers.emplace_back(number, answer(tn::en::telephone::parse(number), number));
    }
    for (auto word : tn::en::telephone::CODE_WORDS) w.codeWords.emplace_back(word);
    for (auto word : tn::en::telephone::PAIR_WORDS) w.pairWords.emplace_back(word);
    const std::string pairWord(tn::en::telephone::PAIR_WORDS[0]);
    // Digit strings of one to four digits are enumerated with their leading zeros, 10 + 100 + 1000
    // + 10000 = 11110 in all, so "7", "07" and "007" are separate entries with the words the rule
    // gives each of them. The first pair word serves as the carrier and is cut off again.
    for (int width = 1, count = 10; width <= 4; ++width, count *= 10) {
        for (int v = 0; v < count; ++v) {
            std::string digits = std::to_string(v);
            digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
            const std::string probe = pairWord + " " + digits;
            w.pairs.emplace_back(digits, between(answer(tn::en::telephone::parse(probe), probe), pairWord + " ", ""));
        }
    }
    return w;
}

}  // namespace lexwright::grammargen
