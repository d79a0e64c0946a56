// English roman numerals after a word, read as the rule path reads them: after a keyword ("Chapter
// IV", any case) the numeral's value as a cardinal; after another capitalised word ("Stage XIV") a
// numeral of two or more letters as an ordinal. The word is kept as written; the numeral's letters
// may be of either case.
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
    Grammar cardinals, ordinals;
    cardinals.SetStart(cardinals.AddState());
    ordinals.SetStart(ordinals.AddState());
    for (const auto& r : w.romanNumerals) {
        ::fst::Union(&cardinals, concat({any_case(r.numeral), insert(sp(r.cardinal))}));
        if (r.numeral.size() >= 2) ::fst::Union(&ordinals, concat({any_case(r.numeral), insert(sp(r.ordinal))}));
    }
    Grammar keywords;
    keywords.SetStart(keywords.AddState());
    for (const auto& k : w.romanKeywords) ::fst::Union(&keywords, keep_any_case(k));
    const auto upper = byte_class([](unsigned char b) { return b >= 'A' && b <= 'Z'; });
    const auto lower = byte_class([](unsigned char b) { return b >= 'a' && b <= 'z'; });
    const auto titled = without(concat({upper, plus(lower)}), keywords);
    const auto blank = accept(" ");
    return compact(unite({concat({insert(" "), keywords, blank, compact(cardinals)}),
                          concat({insert(" "), titled, blank, compact(ordinals)})}));
}

}  // namespace lexwright::grammargen
