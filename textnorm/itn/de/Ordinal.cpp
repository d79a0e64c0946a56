/*
 * Turns a German ordinal into digits with a dot by cutting off its ending and reading the rest as
 * a cardinal. Small ordinals standing alone come back as lower-cased words, and a leading article
 * is set aside and put back in front of the result.
 */
#include "textnorm/itn/de/Ordinal.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::ordinal {

static_assert(filled(SMALL_ORDINALS) && filled(LEADING_WORDS) && filled(ENDINGS));

namespace {

// Every reading is a small ordinal, or number words behind an article, the last of them with an
// ending.
bool is_foreign(std::string_view w) {
    static const WordSet kept(LEADING_WORDS, SMALL_ORDINALS);
    if (cardinal::is_number_word(w) || kept.contains(w)) return false;
    for (std::string_view ending : ENDINGS)
        if (w.ends_with(ending) && cardinal::is_number_word(w.substr(0, w.size() - ending.size()))) return false;
    return true;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view t = trim_whitespace(lower_latin_view(text, buffer));
    if (cardinal::holds_word(t, text, &is_foreign)) return std::nullopt;
    if (contains(SMALL_ORDINALS, t)) return std::string(t);

    std::string_view article;
    std::string_view word = t;
    for (std::string_view leading : LEADING_WORDS) {
        // The size test guards the index, and the blank makes sure that the article is a whole
        // word.
        if (t.size() > leading.size() && t.starts_with(leading) && t[leading.size()] == ' ') {
            article = leading;
            word = t.substr(leading.size() + 1);
            break;
        }
    }
    for (std::string_view ending : ENDINGS) {
        if (!word.ends_with(ending)) continue;
        const auto value = cardinal::words_to_number(word.substr(0, word.size() - ending.size()));
        // A failed ending does not stop the search: "hundertsechste" fails without "ste" but can
        // be read without "te". Values below ten are refused, so "der fünfte" gives nothing.
        if (!value || *value < 10) continue;
        std::string out(article);
        if (!out.empty()) out += ' ';
        return out + to_decimal(*value) + ".";
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::de::ordinal
