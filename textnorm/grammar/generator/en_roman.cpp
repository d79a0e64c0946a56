// English roman numerals after a keyword, read as the rule path reads them: "Chapter IV" (keyword in
// any case) gives the numeral's value as a cardinal. The keyword is kept as written; the numeral's
// letters may be of either case. After any other word the letters stay as written: a capitalised
// word before them does not make them a numeral, since "Washington DC" is no six hundredth.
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
    return compact(concat({insert(" "), keywords, accept(" "), compact(cardinals)}));
}

}  // namespace lexwright::grammargen
