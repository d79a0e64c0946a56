#pragma once
// The English word tables of the rule path, handed to the grammar sources (which build as C++17
// for OpenFst, so this header stays free of the rule path's own headers).

#include <string>
#include <utility>
#include <vector>

namespace lexwright::grammargen {

struct EnglishNumberWords {
    std::vector<std::string> ones;    // "zero" to "nineteen"
    std::vector<std::string> tens;    // "twenty" to "ninety"
    std::vector<std::string> scales;  // [i] is the word of 1000^i: [1] "thousand" ... [6] "quintillion"
    std::vector<std::pair<std::string, std::string>> ordinals;  // last cardinal word to ordinal word
    std::vector<std::string> decimalScaleWords;                  // "million", spoken as written
    std::string decimalScaleLetters;                             // "KMBGT", after a blank
    std::vector<std::pair<std::string, std::string>> timeZones;  // written (lower case), spoken
    std::vector<std::pair<std::string, std::string>> dayHalves;  // written (lower case), spoken
    std::vector<std::string> durationUnits;                      // "hour", "minute", "second"
    struct Currency {
        std::string symbol, singular, plural, subunitSingular, subunitPlural;
    };
    std::vector<Currency> currencies;  // longer symbols first
    std::vector<std::pair<std::string, std::string>> ratePeriods;  // after an amount and "/": written, spoken
    std::vector<std::string> moneyScaleWords;                     // lower case only
    std::vector<std::pair<char, std::string>> moneyScaleLetters;  // lower-case letter, scale word
    std::vector<std::string> monthNames;                          // [0] "january"
    std::vector<std::string> dayOrdinals;                         // [0] "first" ... [30] "thirty first"
    std::vector<std::string> years;                               // [y] how the year y (0 to 9999) is spoken
    // Plain years and decades ("1984", "1990s", "'90s", "1990 s") as the date rule reads them.
    std::vector<std::pair<std::string, std::string>> yearForms;
    std::vector<std::pair<std::string, std::string>> monthKeys;  // lower-case key ("sept"), month name
    // Roman numerals (upper case) with the cardinal words of their value, and the words (lower
    // case) before which a numeral is read as a cardinal.
    struct Roman {
        std::string numeral, cardinal;
    };
    std::vector<Roman> romanNumerals;
    std::vector<std::string> romanKeywords;
    // The numerals of a reign after a monarch's name (upper case only) with their words ("the eighth"),
    // the same numerals after another capitalised word ("two"), and the monarchs' names.
    std::vector<Roman> romanAfterNames;
    std::vector<Roman> romanAfterWords;
    std::vector<std::string> regnalNames;
    // Street abbreviations after a street's name with their words ("St", "street"), and those of
    // them that are titles before a name with the title's words ("St", "saint").
    std::vector<std::pair<std::string, std::string>> streetAbbreviations;
    // "No." before a number with its word, and the word of "&" standing alone.
    std::pair<std::string, std::string> numberSign;
    std::string ampersand;
    // The cent sign after a whole number, with its words for one and for more; the articles before
    // an amount that names a thing ("a $100 bill").
    std::string centSign, centSingular, centPlural;
    std::vector<std::string> articles;
    // The service numbers, said digit by digit where they stand alone ("112 in Europe").
    std::vector<std::string> serviceNumbers;
    std::vector<std::pair<std::string, std::string>> titlesBeforeNames;
    // Abbreviations and titles as written, with their spoken forms.
    std::vector<std::pair<std::string, std::string>> abbreviations;
    std::vector<std::pair<std::string, std::string>> fractionDenominators;  // 2 to 4: singular, plural
    struct Unit {
        std::string written, singular, plural;
    };
    std::vector<Unit> units;  // measure units, written exactly
    // Measure words after dimensions ("10x20 m2"): written, spoken; the word between the two sizes
    // ("by"); the scale words a measure may have before its unit ("5 million km"), lower case.
    std::vector<std::pair<std::string, std::string>> areaVolumeUnits;
    std::string dimensionsBy;
    std::vector<std::string> measureScaleWords;
    std::vector<std::pair<std::string, std::string>> mathOperators;  // the arithmetic rule's: written, spoken
};

EnglishNumberWords english_number_words();

// The words of the e-mail and web-address rule.
struct EnglishAddressWords {
    std::vector<std::string> protocols, gtlds, cctlds, brands, extensions;
    std::vector<std::string> splitWords;  // the words a label of a full address is split into
    std::vector<std::string> digits;      // "zero" to "nine"
    std::vector<std::pair<char, std::string>> symbols;  // marks spoken inside a label; other marks are skipped
    std::string dot, slash, colon, at;
    std::vector<std::pair<std::string, std::string>> schemes;  // written (lower case, before ":"), spoken
    std::pair<std::string, std::string> renamed;               // a label spoken as another word ("jpg", "jpeg")
};
EnglishAddressWords english_address_words();

// The words of the telephone rule.
struct EnglishTelephoneWords {
    std::string plus;
    std::vector<std::string> digits;
    // Numbers that are codes: service numbers and their words, the words before a code (lower
    // case), and those before a number said in pairs with the pairs of one to four digits.
    std::vector<std::pair<std::string, std::string>> serviceNumbers;
    std::vector<std::string> codeWords, pairWords;
    std::vector<std::pair<std::string, std::string>> pairs;
};
EnglishTelephoneWords english_telephone_words();

}  // namespace lexwright::grammargen
