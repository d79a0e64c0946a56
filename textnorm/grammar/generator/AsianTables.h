#pragma once
// The Hindi, Japanese and Chinese word tables of the rule path, handed to the grammar sources
// (which build as C++17 for OpenFst, so this header stays free of the rule path's own headers).
// Words that the rules write as literals are read back from the rules themselves, so both paths
// speak alike.

#include <string>
#include <utility>
#include <vector>

namespace lexwright::grammargen {

// An address spelled character by character: the words of each ASCII mark the rule speaks
// (marks it skips are absent), of the digits, of "@" and "." with their blanks, and of the two
// schemes.
struct AddressWords {
    std::vector<std::pair<char, std::string>> marks;
    std::vector<std::string> digits;
    std::string at, dot, http, https;
};

struct TelephoneWords {
    std::string plus;
    std::vector<std::string> digits;
    std::size_t bareRunFewest = 0, bareRunMost = 0;  // digits read without a separator; none for 0
};

// Fractions as written ("3/4") and as the cardinal rule reads them.
using FractionWords = std::vector<std::pair<std::string, std::string>>;

struct UnitWords {
    std::string written, singular, plural;
};

struct HindiWords {
    std::vector<std::string> hundred;          // [v] the word of v, 0 to 99
    std::vector<std::pair<std::string, std::string>> centuryYears;  // "1100" to "1999" as a date says them
    std::vector<std::string> scales;           // hazaar, lakh, crore, arab, kharab: each a hundred times the one before
    std::string sau;                           // the word of hundreds
    std::string minus, point;                  // "rhin", "dashmlav"
    std::vector<std::string> digits;
    std::vector<std::string> decimalScales;    // in the order the rule tries them
    std::vector<std::string> ordinals;         // 1 to 10
    std::string ordinalSuffix;                 // written straight after the cardinal words
    std::string oclock, hourJoin, minuteWord;  // "baje"; "baj kar" and "minat" around the minute
    std::vector<std::string> months;           // [0] January
    std::vector<std::pair<std::string, int>> writtenMonths;  // month names as Hindi writes them, month 1 to 12
    std::string decade;                        // after the decade's number
    std::vector<UnitWords> units;
    struct Currency {
        std::string singular, plural, minorSingular, minorPlural;
    };
    std::vector<std::pair<std::string, Currency>> leadingSigns, trailingSigns;
    std::vector<std::string> moneyScales;
    std::string amountJoin;                    // "aur" between units and cents
    AddressWords address;
    TelephoneWords telephone;
    FractionWords fractions;
};

struct JapaneseWords {
    // [p][d]: the words of digit d at place p of a four-digit group (p 0 units ... 3 thousands).
    std::vector<std::vector<std::string>> places;
    std::string man, oku, zero, minus, point, dai;
    std::vector<std::string> digits;
    std::vector<std::string> decimalScales;
    std::vector<std::string> hours;    // [h] the words of h o'clock
    std::vector<std::string> minutes;  // [m] the words of m minutes, 1 to 59 ([0] empty)
    std::vector<std::string> months;   // [m - 1]
    std::vector<std::string> days;     // [d - 1]
    std::string year;                  // after the year's number
    std::string decade;
    std::vector<UnitWords> units;
    struct Currency {
        std::string sign, major, minor;
    };
    std::vector<Currency> currencies;
    std::string yenAfter;              // the yen's sign after an amount
    std::vector<std::string> moneyScales;
    AddressWords address;
    TelephoneWords telephone;
    FractionWords fractions;
};

struct ChineseWords {
    std::vector<std::string> groups;                       // [v] the words of a four-digit group, 0 to 9999
    std::vector<std::pair<int, std::string>> scales;       // (power of ten, word), largest first
    std::string zero, minus, point, di;
    std::vector<std::string> digits;
    std::vector<std::string> decimalScales;
    std::vector<std::string> hourParts;                    // [h] the words of h before the minutes
    std::string oclock;                                    // after hourParts[h] on the full hour
    std::vector<std::string> minuteParts;                  // [m] 1 to 59
    std::string year, month, day, decade;                  // after the year's digits, the month's and day's numbers
    std::vector<UnitWords> units;
    std::string percent;                                   // before the number of a percentage
    struct Currency {
        std::string sign, name, tenth, hundredth;
    };
    std::vector<Currency> currencies;
    std::string yuanAfter;
    std::vector<std::string> moneyScales;
    AddressWords address;
    TelephoneWords telephone;
    FractionWords fractions;
};

// The English month names the date rules read, [0] "january".
std::vector<std::string> english_month_names();

HindiWords hindi_words();
JapaneseWords japanese_words();
ChineseWords chinese_words();

}  // namespace lexwright::grammargen
