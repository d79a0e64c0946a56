#include "textnorm/itn/fr/Electronic.h"

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/fr/Telephone.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/WordTable.h"

#include <span>

namespace lexwright::itn::fr::electronic {

static_assert(filled(ADDRESS_WORDS));

namespace {

void append_address(std::string& out, std::span<const std::string_view> words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        if (w == "tiret" && i + 2 < words.size() && words[i + 1] == "du" && words[i + 2] == "bas") {
            out += '_';
            i += 2;
            continue;
        }
        if (const auto digit = telephone::digit_word_value(w)) {
            out += static_cast<char>('0' + *digit);
        } else if (const auto written = lookup(ADDRESS_WORDS, w)) {
            out += *written;
        } else {
            out += w;
        }
    }
}

}  // namespace

std::string spoken_address_to_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_address(out, LentWords(text).span());
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view t = lower_latin_view(trim_whitespace(text), buffer);
    std::string_view separator = "arobase";
    if (t.find(" arobase ") == std::string_view::npos) {
        if (t.find(" at ") == std::string_view::npos) return std::nullopt;
        separator = "at";
    }
    const LentWords words(t);
    const std::size_t n = words.size();
    std::size_t at = 1;
    while (at + 1 < n && words[at] != separator) ++at;
    if (at + 1 >= n) return std::nullopt;

    // A sign of the address, "tiret du bas" taken word by word.
    const auto sign = [&](std::size_t i) {
        const std::string_view w = words[i];
        if (lookup(ADDRESS_WORDS, w)) return true;
        if (w == "du") return words[i - 1] == "tiret" && i + 1 < n && words[i + 1] == "bas";
        return w == "bas" && i >= 2 && words[i - 1] == "du" && words[i - 2] == "tiret";
    };
    const auto spelled = [&](std::size_t i) {
        return words[i].size() == 1 || telephone::digit_word_value(words[i]).has_value();
    };
    // The user part is the word before the separator and the words a sign or spelling joins to it;
    // the domain ends at the last label after a "point". The words around keep their blanks.
    std::size_t begin = at - 1;
    while (begin > 0 && (sign(begin) || sign(begin - 1) || (spelled(begin) && spelled(begin - 1)))) --begin;
    std::size_t end = at + 1;
    for (bool dotted = false, after_sign = true; end < n; ++end) {
        const bool here = sign(end);
        if (words[end] == "point") dotted = true;
        else if (dotted && !here && !after_sign) break;
        after_sign = here;
    }
    const auto piece = [&](std::size_t from, std::size_t to) {
        return t.substr(static_cast<std::size_t>(words[from].data() - t.data()),
                        static_cast<std::size_t>(words[to - 1].data() + words[to - 1].size() - words[from].data()));
    };
    std::string out;
    out.reserve(t.size());
    if (begin > 0) out.append(piece(0, begin)).append(" ");
    const std::size_t user = out.size();
    append_address(out, words.span().subspan(begin, at - begin));
    if (out.size() == user) return std::nullopt;
    out += '@';
    const std::size_t local = out.size();
    append_address(out, words.span().subspan(at + 1, end - at - 1));
    if (out.size() == local) return std::nullopt;
    if (end < n) out.append(" ").append(piece(end, n));
    return out;
}

}  // namespace lexwright::itn::fr::electronic
