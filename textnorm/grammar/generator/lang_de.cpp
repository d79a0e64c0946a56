/*
 * Builds the German grammar members by making one set of shared grammars from the German words,
 * giving it to ten class builders and handing their results, paired with class names, to the
 * assembly shared with Spanish and French.
 */
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

std::vector<Member> members_de() {
    const auto g = european_grammars(german_words());
    // Nothing here checks a name against its grammar, so keep each pair together; fraction has no
    // German builder and takes the common one.
    return european_members("de", g, {{"money", de_money(g)},
                                      {"measure", de_measure(g)},
                                      {"date", de_date(g)},
                                      {"time", de_time(g)},
                                      {"electronic", de_electronic(g)},
                                      {"telephone", de_telephone(g)},
                                      {"ordinal", de_ordinal(g)},
                                      {"decimal", de_decimal(g)},
                                      {"cardinal", de_cardinal(g)},
                                      {"fraction", european_fraction(g)}});
}

}  // namespace lexwright::grammargen
