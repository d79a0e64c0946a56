/*
 * Puts each English month name at its number minus one, giving calendar order; `at` throws on an
 * out-of-range number.
 */
#include "textnorm/grammar/generator/AsianTables.h"

#include "textnorm/tn/common/Months.h"

namespace lexwright::grammargen {

std::vector<std::string> english_month_names() {
    std::vector<std::string> names(tn::MONTHS_EN.size());
    for (const auto& [name, number] : tn::MONTHS_EN) names.at(number - 1) = std::string(name);
    return names;
}

}  // namespace lexwright::grammargen
