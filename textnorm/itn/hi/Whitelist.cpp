/*
 * Replaces fixed spoken forms by their written ones, comparing the table with the words at each
 * position of the walk.
 */
#include "textnorm/itn/hi/Whitelist.h"

#include <vector>

#include "textnorm/itn/hi/Amounts.h"
#include "textnorm/itn/hi/Walk.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::hi::whitelist {

static_assert(filled(WHITELIST));

std::string process(std::string_view text) {
    const LentWords words(text);
    return walk_words(text, words, [&](std::size_t i, std::string& out) -> std::optional<std::size_t> {
        // The first entry that matches wins, so table order matters if forms overlap. A nonzero f
        // is also how many words the walk skips.
        for (const auto& [spoken, written] : WHITELIST) {
            if (const std::size_t f = form_at(words, i, spoken)) {
                append_word(out, written);
                return i + f;
            }
        }
        return std::nullopt;
    });
}

}  // namespace lexwright::itn::hi::whitelist
