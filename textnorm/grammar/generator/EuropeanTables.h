#pragma once
// The word tables of the German, Spanish and French rule paths, handed to the grammar sources
// (which build as C++17 for OpenFst, so this header stays free of the rule path's own headers).

#include <string>
#include <utility>
#include <vector>

namespace lexwright::grammargen {

// A number read in groups of three digits, the most significant group first. Each piece is what a
// group of value v adds to the words before it, blanks included: `lead` where no group before it
// said anything, `follow` right after a group that did, `gap` after a zero group with a spoken one
// earlier. Pieces of an empty group are empty except where the rule puts an ending there.
struct GroupedNumberWords {
    std::vector<std::vector<std::string>> lead, follow, gap;  // [group][v], v 0 to 999
    std::string zero;                                         // the words of 0
    // The largest value read (digits), where it is below 1000^groups; empty for no such bound.
    std::string largest;
};

struct EuropeanWords {
    GroupedNumberWords cardinal;
    // The cardinal before a masculine noun (Spanish "veintiun"), and the ordinal (German), where
    // only the last group differs from the cardinal.
    GroupedNumberWords cardinalBeforeNoun;
    // The cardinal before a feminine noun ("veintiuna", "vingt et une"); none where it is the cardinal.
    GroupedNumberWords cardinalBeforeFeminineNoun;
    // Nouns a cardinal counts as one token ("21 a\u00F1os"), as written, and whether each is feminine.
    std::vector<std::pair<std::string, bool>> countedNouns;
    GroupedNumberWords ordinal;
    std::vector<std::string> digits;  // "0" to "9", digit by digit
    // How a bare run of digits led by "0" is read, where the cardinal does not read it: digit by
    // digit, or two by two with `zeroLedPairs` ([v] the pair of value v, "00" to "99") and ", ".
    enum class ZeroLed { Cardinal, Digits, Pairs } zeroLed = ZeroLed::Cardinal;
    std::vector<std::string> zeroLedPairs;
    std::string minus;
    std::string decimalWord;                     // "komma", "coma", "virgule"
    std::vector<std::string> decimalScaleWords;  // tried in this order at the end of a decimal
    std::vector<std::string> clock;              // [hour * 60 + minute]
    std::vector<std::string> telephoneDigits;  // "0" to "9"
    std::string telephonePlus;
    std::vector<std::string> monthNames;  // [0] is January, as a date speaks and writes it
    std::vector<std::string> days;        // [d] the day d (1 to 31) of a date
    std::string dayMonthJoiner, monthYearJoiner;  // " de " in Spanish
    std::string decadeBefore, decadeAfter;        // around the decade's cardinal
    std::vector<std::pair<std::string, std::string>> smallOrdinals;  // [v - 1] masculine, feminine
    // The last word of a cardinal and what it becomes as the last word of the ordinal.
    std::vector<std::pair<std::string, std::string>> ordinalLastWords;
    struct Currency {
        std::string sign;
        bool before = false, after = false;  // where the sign may stand
        std::string zero;                    // no units and no subunits
        std::string one;                     // one unit
        std::string plural;                  // after a count of two or more
        bool nounForm = false;               // the count is read as before a noun
        bool feminine = false;               // ... as before a feminine noun
        std::vector<std::string> subunits;   // [c] c subunits alone, 1 to 99
        std::string joiner;                  // between units and subunits
    };
    std::vector<Currency> currencies;
    // Scale words after an amount ("2,5 millionen \u20AC"), tried in this order, and what stands
    // between the scale word and the currency's plural (" de" in Spanish and French).
    std::vector<std::string> moneyScaleWords;
    std::string moneyScaleJoiner;
    struct Unit {
        std::string written, singular, plural;
        bool feminine = false;
    };
    std::vector<Unit> units;  // measure units, written exactly
    std::string unitOne;      // a count of one before a unit, when the language has its own word
    std::string unitOneFeminine;  // the same before a feminine unit
    bool unitNounForm = false;
    std::vector<std::pair<std::string, std::string>> fractions;  // "1/2" and its words, one digit over 2 to 10
    // Spelled addresses.
    std::vector<std::pair<char, std::string>> addressCharacters;
    std::string addressAt, addressDot, http, https;
};

EuropeanWords german_words();
EuropeanWords spanish_words();
EuropeanWords french_words();

}  // namespace lexwright::grammargen
