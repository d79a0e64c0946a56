// English ordinals, read as the rule path reads them: digits (commas allowed) and a lower-case
// suffix. The suffix the number calls for gives its ordinal words ("21st", "twenty first"); any
// other suffix is read after the number (below 100 in words, else digit by digit) and spoken.
#include "textnorm/grammar/generator/EnglishClasses.h"

#include <set>

namespace lexwright::grammargen {

// Works on spoken words, not digits: every word but the last passes unchanged and the last is
// swapped for its ordinal, so " twenty one" becomes " twenty first". A word outside the vocabulary
// blocks the whole reading.
Grammar en_ordinal_last_word(const EnglishNumberWords& w) {
    // A set, so that a word found in several tables enters each map only once.
    std::set<std::string> vocabulary(w.ones.begin(), w.ones.end());
    vocabulary.insert(w.tens.begin(), w.tens.end());
    vocabulary.insert("hundred");
    for (const auto& s : w.scales) {
        if (!s.empty()) vocabulary.insert(s);
    }
    std::vector<std::pair<std::string, std::string>> same, last;
    for (const auto& word : vocabulary) {
        same.push_back({sp(word), sp(word)});
        // The regular form is the default; an entry in the ordinals table replaces it.
        std::string ordinal = word + "th";
        for (const auto& [c, o] : w.ordinals) {
            if (c == word) ordinal = o;
        }
        last.push_back({sp(word), sp(ordinal)});
    }
    return compact(concat({star(string_map(same)), string_map(last)}));
}

Grammar en_ordinal_words(const EnglishNumberWords& w) {
    const auto digit = byte_class(is_digit);
    const auto zero = accept("0");
    const auto digits = plus(digit);
    const auto number = en_number_words(w, NumberReading::Plain);
    // The cardinal's words are the input here, so the vocabulary above must cover each word that
    // the number grammar can emit.
    const auto ordinalNumber = compose(number, en_ordinal_last_word(w));

    // Digit strings by the suffix their value calls for.
    const auto ending = [&](char d) {
        // Either the digit alone or the digit after anything but a 1: "1" and "21" take "st", "11"
        // and "111" do not.
        return unite({accept(std::string(1, d)),
                      concat({star(digit), byte_class([](unsigned char b) { return b >= '0' && b <= '9' && b != '1'; }),
                              accept(std::string(1, d))})});
    };
    // With the three endings this splits all digit strings without overlap: 11 to 13 land here, as
    // do 0 and 4 to 9 at the end.
    const auto th = unite({concat({star(digit), byte_class([](unsigned char b) { return b == '0' || (b >= '4' && b <= '9'); })}),
                           concat({star(digit), accept("1"), byte_class([](unsigned char b) { return b >= '1' && b <= '3'; })})});
    const std::pair<std::string, Grammar> calls[] = {{"st", ending('1')}, {"nd", ending('2')}, {"rd", ending('3')}, {"th", th}};

    // Leading zeros don't count towards the size: "007" is in words, "0100" digit by digit.
    const auto below100 = concat({star(zero), digit, optional(digit)});
    const auto from100 = concat({star(zero), byte_class(is_nonzero_digit), digit, plus(digit)});
    const auto otherSuffix = unite({compose(below100, number), compose(from100, plus(en_spell_digits(w)))});

    Grammar readings;
    readings.SetStart(readings.AddState());
    for (const auto& [suffix, callsFor] : calls) {
        ::fst::Union(&readings, concat({compose(callsFor, ordinalNumber), remove(suffix)}));
        // The digit strings that call for one of the other three suffixes, so "3th" is read as the
        // number and then "th", and "3rd" can't get this second reading.
        Grammar others;
        others.SetStart(others.AddState());
        for (const auto& [otherSuffixText, otherCalls] : calls) {
            if (otherSuffixText != suffix) ::fst::Union(&others, otherCalls);
        }
        ::fst::Union(&readings, concat({compose(compose(others, digits), otherSuffix), cross(suffix, sp(suffix))}));
    }
    const auto comma = accept(",");
    const auto suffixes = unite({accept("st"), accept("nd"), accept("rd"), accept("th")});
    // Commas go before the suffix is matched, so "1,001st" is judged as "1001st"; a bare suffix
    // passes here but fails in the readings, which need a digit.
    const auto withoutCommas = concat({star(unite({digit, remove(comma)})), suffixes});
    return compact(compose(withoutCommas, optimize(readings)));
}

}  // namespace lexwright::grammargen
