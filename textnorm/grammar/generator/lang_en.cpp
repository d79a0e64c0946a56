#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/Members.h"

#include <iterator>
#include <stdexcept>

namespace lexwright::grammargen {

namespace {

// The classes in the rule path's order. A class token costs less than a name token and more than
// nothing, so a text is read in as few tokens as it can be ("555 123 4567" as one telephone number,
// not three numbers); among classes that read the same text the rule path's order decides.
// Arithmetic comes first in the rule path but last here: no other class reads an "=", and its
// place at the end leaves the others' weights as they were.
// The whitelist, first in the rule path, reads only its own keys and comes last for the same reason;
// "in" between a number and a word costs less than a measure, so "5 in March" is no five inches.
const char* const kOrder[] = {"money", "measure", "date", "time", "electronic", "range", "telephone", "ordinal", "decimal", "cardinal", "roman", "fraction", "math", "whitelist"};

// A title before a name costs less than a street's abbreviation after one: "Main St. Louis" is
// "Main saint Louis". Either costs less than a name or an ordinal and the whitelist's reading.
float weight(const std::string& cls) {
    if (cls == "word in") return 0.105f;
    if (cls == "title") return 0.25f;
    if (cls == "street") return 0.35f;
    for (std::size_t i = 0; i < std::size(kOrder); ++i) {
        if (cls == kOrder[i]) return 0.1f + 0.01f * static_cast<float>(i);
    }
    throw std::logic_error("no English class " + cls);
}

// Every class writes its words under one token name, which the verbaliser speaks alike for all of
// them. With a name of its own per class, each class that reads digits (cardinal, ordinal, decimal,
// measure, range, telephone...) followed its own copy of every way of reading them from the first
// byte on; with one name, the classes that read the same bytes the same way share those ways in
// the classifier until they part, and a digit costs a third of what it did. The classes still
// differ by weight.
constexpr const char* kTokenName = "spoken";

Grammar token(const std::string& cls, const Grammar& words) { return weighted(class_token(kTokenName, "integer", words), weight(cls)); }

}  // namespace

std::vector<Member> members_en() {
    const auto words = english_number_words();
    const auto classes = optimize(unite({token("cardinal", en_cardinal_words(words)),
                                         token("ordinal", en_ordinal_words(words)),
                                         token("decimal", en_decimal_words(words)),
                                         token("time", en_time_words(words)),
                                         token("money", en_money_words(words)),
                                         token("money", en_money_before_noun(words)),
                                         token("date", en_date_words(words)),
                                         weighted(en_date_year_first(words), weight("date")),
                                         token("measure", en_measure_words(words)),
                                         token("roman", en_roman_words(words)),
                                         token("fraction", en_fraction_words(words)),
                                         token("range", en_range_words(words)),
                                         token("math", en_math_words(words)),
                                         token("whitelist", en_abbreviation_words(words)),
                                         token("word in", en_word_in_words(words)),
                                         token("street", en_street_words(words)),
                                         token("title", en_title_words(words)),
                                         token("electronic", en_electronic_words(english_address_words())),
                                         token("telephone", en_telephone_words(english_telephone_words(), words))}));
    std::vector<Member> out;
    out.push_back({"en_classify.fst", name_classifier(false, &classes)});
    Grammar verbalizers = name_verbalizer();
    ::fst::Union(&verbalizers, class_verbalizer(kTokenName, "integer"));
    ::fst::Union(&verbalizers, en_date_verbalizer());
    // The verbalisers share their first bytes: merged into one machine, a token's text is read along
    // one way rather than along each verbaliser's at once.
    out.push_back({"en_verbalize.fst", compact(std::move(verbalizers))});
    out.push_back({"en_postprocess.fst", identity_post()});
    return out;
}

}  // namespace lexwright::grammargen
