#pragma once
// Mandarin and Japanese write no spaces: numbers are found as runs of numeral characters. A run is
// rewritten unless it is the numeral part of an ordinary word ("一起", "万一") standing with the rest
// of that word around it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright::itn::cjk {

// The characters of a UTF-8 text and the byte offset where each starts; starts has one more entry,
// the text's length. Malformed bytes read as U+FFFD, one byte each.
struct DecodedText {
    std::u32string chars;
    std::vector<std::size_t> starts;
};

DecodedText decode(std::string_view text);

// True when chars[begin, end) is exactly the numeral part of one of the words and the word's other
// characters stand right before and after it.
template <class IsNumeral>
bool is_ordinary_word(std::u32string_view chars, std::size_t begin, std::size_t end,
                      std::span<const std::u32string_view> words, IsNumeral is_numeral) {
    const std::u32string_view run = chars.substr(begin, end - begin);
    for (std::u32string_view word : words) {
        std::size_t a = 0;
        while (a < word.size() && !is_numeral(word[a])) ++a;
        std::size_t b = a;
        while (b < word.size() && is_numeral(word[b])) ++b;
        if (word.substr(a, b - a) != run || begin < a) continue;
        if (chars.substr(begin - a, a) != word.substr(0, a)) continue;
        if (chars.substr(end, word.size() - b) != word.substr(b)) continue;
        return true;
    }
    return false;
}

// The text with every maximal run of numeral characters given to `format`: its answer replaces the
// run, nothing leaves the run as it stood, as do the ordinary words and a run with an ASCII digit
// right before or after it (a number an earlier pass wrote, which the run would extend: 03:10七十秒
// is not 03:1070秒). Every other byte is copied.
template <class IsNumeral, class Format>
std::string replace_numeral_runs(std::string_view text, std::span<const std::u32string_view> ordinary_words,
                                 IsNumeral is_numeral, Format format) {
    const DecodedText decoded = decode(text);
    const std::u32string_view chars = decoded.chars;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < chars.size();) {
        if (!is_numeral(chars[i])) {
            out.append(text, decoded.starts[i], decoded.starts[i + 1] - decoded.starts[i]);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < chars.size() && is_numeral(chars[end])) ++end;
        std::optional<std::string> written;
        const auto digit_at = [&](std::size_t byte) { return byte < text.size() && text[byte] >= '0' && text[byte] <= '9'; };
        const bool glued = (decoded.starts[i] > 0 && digit_at(decoded.starts[i] - 1)) || digit_at(decoded.starts[end]);
        if (!glued && !is_ordinary_word(chars, i, end, ordinary_words, is_numeral)) written = format(chars.substr(i, end - i));
        if (written)
            out += *written;
        else
            out.append(text, decoded.starts[i], decoded.starts[end] - decoded.starts[i]);
        i = end;
    }
    return out;
}

}  // namespace lexwright::itn::cjk
