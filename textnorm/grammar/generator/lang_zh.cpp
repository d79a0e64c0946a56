/*
 * Builds the Chinese classifier and verbalizer from one ordered list of class grammars, so the two
 * cannot disagree on which classes exist.
 */
#include "textnorm/grammar/generator/AsianClasses.h"
#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

// Tokens are joined without blanks here, so white space is a token of its own.
std::vector<Member> members_zh() {
    const auto words = chinese_words();
    // A date such as "5/3/2024" is spoken year first, so its class adds a grammar of day, month
    // and year fields and a verbalizer that reorders them.
    const std::vector<ClassGrammar> classes = {
        {"money", zh_money_words(words)},
        {"measure", zh_measure_words(words)},
        {"date", zh_date_words(words), zh_date_with_year_last(words), year_first_date_verbalizer()},
        {"time", zh_time_words(words)},
        {"electronic", zh_electronic_words(words)},
        {"telephone", zh_telephone_words(words)},
        {"ordinal", zh_ordinal_words(words)},
        {"decimal", zh_decimal_words(words)},
        {"cardinal", zh_cardinal_words(words)},
    };
    const auto tokens = ordered_classes(classes);
    std::vector<Member> out;
    out.push_back({"zh_classify.fst", name_classifier(true, &tokens)});
    out.push_back({"zh_verbalize.fst", ordered_verbalizer(classes)});
    return out;
}

}  // namespace lexwright::grammargen
