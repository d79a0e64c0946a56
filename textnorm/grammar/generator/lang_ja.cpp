/*
 * Builds the Japanese classifier and verbalizer from one ordered list of class grammars, so a
 * class added to the list reaches both.
 */
#include "textnorm/grammar/generator/AsianClasses.h"
#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

// Tokens are joined without blanks here, so white space is a token of its own.
std::vector<Member> members_ja() {
    const auto words = japanese_words();
    // The date alone carries two more grammars, for dates with the year written last and for
    // speaking the year first.
    const std::vector<ClassGrammar> classes = {
        {"money", ja_money_words(words)},
        {"measure", ja_measure_words(words)},
        {"date", ja_date_words(words), ja_date_with_year_last(words), year_first_date_verbalizer()},
        {"time", ja_time_words(words)},
        {"electronic", ja_electronic_words(words)},
        {"telephone", ja_telephone_words(words)},
        {"ordinal", ja_ordinal_words(words)},
        {"decimal", ja_decimal_words(words)},
        {"cardinal", ja_cardinal_words(words)},
    };
    const auto tokens = ordered_classes(classes);
    std::vector<Member> out;
    out.push_back({"ja_classify.fst", name_classifier(true, &tokens)});
    out.push_back({"ja_verbalize.fst", ordered_verbalizer(classes)});
    // Two members are returned, where Hindi has a third for post-processing.
    return out;
}

}  // namespace lexwright::grammargen
