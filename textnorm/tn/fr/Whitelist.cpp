/*
 * Answers a text that is a key of the French table with its spoken form; the table is checked at
 * compile time.
 */
#include "textnorm/tn/fr/Whitelist.h"

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Whitelist.h"

namespace lexwright::tn::fr::whitelist {

static_assert(filled(WHITELIST));

std::optional<std::string> parse(std::string_view text) { return whitelist_lookup(WHITELIST, text); }

}  // namespace lexwright::tn::fr::whitelist
