// English roman numerals, read as the rule path reads them: after a keyword ("Chapter IV", keyword in
// any case) the numeral's value as a cardinal, the keyword kept as written and the numeral's letters
// of either case; after a capitalised name, a numeral of a reign in capitals ("Henry VIII", "Henry
// the eighth"), never other letters ("Washington DC" is no six hundredth). Also the abbreviations
// of the whitelist ("No." before a number, "&" alone), and "in" between a number and a word, which
// is no unit.
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

namespace {

// Reads `numeral` (upper case) with each letter in either case.
Grammar any_case(const std::string& numeral) {
    Grammar g = accept("");
    for (char c : numeral) {
        ::fst::Concat(&g, unite({cross(std::string(1, static_cast<char>(c - 'A' + 'a')), ""), cross(std::string(1, c), "")}));
    }
    return g;
}

// Keeps `word` in the case it is written in.
Grammar keep_any_case(const std::string& word) {
    Grammar g = accept("");
    for (char c : word) ::fst::Concat(&g, unite({accept(std::string(1, c)), accept(std::string(1, static_cast<char>(c - 'a' + 'A')))}));
    return g;
}

}  // namespace

Grammar en_roman_words(const EnglishNumberWords& w) {
    Grammar cardinals;
    cardinals.SetStart(cardinals.AddState());
    for (const auto& r : w.romanNumerals) ::fst::Union(&cardinals, concat({any_case(r.numeral), insert(sp(r.cardinal))}));
    Grammar keywords;
    keywords.SetStart(keywords.AddState());
    for (const auto& k : w.romanKeywords) ::fst::Union(&keywords, keep_any_case(k));
    const auto afterKeyword = concat({insert(" "), keywords, accept(" "), compact(cardinals)});

    // A monarch's name and a numeral of a reign as written for one ("Henry VIII"); another
    // capitalised word that is no keyword, and the same numerals as a count ("Rocky II").
    std::vector<std::pair<std::string, std::string>> monarchs;
    for (const auto& name : w.regnalNames) monarchs.push_back({name, name});
    const auto monarch = string_map(monarchs);
    const auto name = without(capitalised_word(), unite({keywords, monarch}));
    std::vector<std::pair<std::string, std::string>> reigns, counts;
    for (const auto& r : w.romanAfterNames) reigns.push_back({r.numeral, sp(r.cardinal)});
    for (const auto& r : w.romanAfterWords) counts.push_back({r.numeral, sp(r.cardinal)});
    const auto afterMonarch = concat({insert(" "), monarch, accept(" "), string_map(reigns)});
    const auto afterName = concat({insert(" "), name, accept(" "), string_map(counts)});
    return compact(unite({afterKeyword, afterMonarch, afterName}));
}

Grammar en_abbreviation_words(const EnglishNumberWords& w) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [written, spoken] : w.abbreviations) pairs.push_back({written, sp(spoken)});
    // "No." only before a number ("No. 5"): alone it may be the word; "&" standing alone.
    const auto numbered = concat({cross(w.numberSign.first, sp(w.numberSign.second)), plus(remove(" ")), en_cardinal_words(w)});
    return compact(unite({string_map(pairs), numbered, cross("&", sp(w.ampersand))}));
}

Grammar capitalised_word() {
    const auto upper = byte_class([](unsigned char b) { return b >= 'A' && b <= 'Z'; });
    const auto lower = byte_class([](unsigned char b) { return b >= 'a' && b <= 'z'; });
    return concat({upper, plus(lower)});
}

Grammar en_street_words(const EnglishNumberWords& w) {
    std::vector<std::pair<std::string, std::string>> suffixes;
    for (const auto& [written, spoken] : w.streetAbbreviations) {
        suffixes.push_back({written, sp(spoken)});
        suffixes.push_back({written + ".", sp(spoken)});
    }
    const auto street = unite({concat({insert(" "), capitalised_word()}), en_ordinal_words(w)});
    return compact(concat({street, remove(" "), string_map(suffixes)}));
}

Grammar en_title_words(const EnglishNumberWords& w) {
    std::vector<std::pair<std::string, std::string>> titles;
    for (const auto& [written, spoken] : w.titlesBeforeNames) {
        titles.push_back({written, sp(spoken)});
        titles.push_back({written + ".", sp(spoken)});
    }
    return compact(concat({string_map(titles), accept(" "), capitalised_word()}));
}

Grammar en_word_in_words(const EnglishNumberWords& w) {
    // "1 in 5", "1 in people": "in" between a number and a word is no unit. A service number before
    // it is said digit by digit, as the telephone class says it alone ("Dial 112 in Europe").
    const auto cardinal = en_cardinal_words(w);
    Grammar services;
    services.SetStart(services.AddState());
    for (const auto& number : w.serviceNumbers) ::fst::Union(&services, accept(number));
    const auto counted = unite({without(cardinal, services), compose(services, plus(en_spell_digits(w)))});
    const auto letters = plus(byte_class([](unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }));
    const auto blanks = plus(remove(" "));
    return compact(concat({counted, blanks, remove("in"), insert(" in"), blanks, unite({cardinal, concat({insert(" "), letters})})}));
}

}  // namespace lexwright::grammargen
