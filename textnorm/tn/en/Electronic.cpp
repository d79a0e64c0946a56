#include "textnorm/tn/en/Electronic.h"

#include <algorithm>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::tn::en::electronic {

static_assert(filled(PROTOCOL_UPPER) && filled(GTLD) && filled(CCTLD) && filled(BRAND) && filled(EXT_UPPER) &&
              filled(WORDS));

namespace {

// "viduzadeveloper" gives "VIDUZA developer": the longest member of WORDS at each position.
std::optional<std::string> split_into_words(std::string_view piece) {
    std::vector<std::string_view> members;
    std::size_t pos = 0;
    while (pos < piece.size()) {
        std::size_t length = piece.size() - pos;
        for (; length >= 2; --length)
            if (contains(WORDS, piece.substr(pos, length))) break;
        if (length < 2) return std::nullopt;
        members.push_back(piece.substr(pos, length));
        pos += length;
    }
    if (members.size() < 2) return std::nullopt;
    std::string out;
    for (auto m : members) append_word(out, contains(BRAND, m) ? ascii_upper(m) : std::string(m));
    return out;
}

// A run of ASCII letters.
std::string letters_to_words(std::string_view letters, bool fullAddress, bool lastLabel) {
    std::string p = ascii_lower(letters);
    if (fullAddress && !lastLabel) {
        if (auto split = split_into_words(p)) return *split;
    }
    if (p == "jpg") p = "jpeg";
    if (contains(PROTOCOL_UPPER, p)) return ascii_upper(p);
    if (fullAddress && contains(BRAND, p)) return ascii_upper(p);
    if (contains(CCTLD, p)) return lastLabel || fullAddress ? ascii_upper(p) : p;
    if (!lastLabel) return p;
    if (contains(GTLD, p)) return p;
    return fullAddress ? ascii_upper(p) : p;
}

std::string_view symbol_word(char c) {
    switch (c) {
        case '&': return "ampersand";
        case '+': return "plus";
        case '-': return "dash";
        case '_': return "underscore";
        case '~': return "tilde";
        default: return {};
    }
}

}  // namespace

std::string label_to_words(std::string_view label, bool fullAddress, bool lastLabel) {
    if (label.empty()) return {};
    if (is_ascii_letters(label)) return letters_to_words(label, fullAddress, lastLabel);
    std::string out;
    std::size_t pos = 0;
    while (pos < label.size()) {
        const char c = label[pos];
        if (is_ascii_letter(c)) {
            std::size_t end = pos;
            while (end < label.size() && is_ascii_letter(label[end])) ++end;
            append_word(out, letters_to_words(label.substr(pos, end - pos), fullAddress, false));
            pos = end;
            continue;
        }
        if (is_ascii_digit(c)) append_word(out, DIGIT_WORDS[static_cast<std::size_t>(c - '0')]);
        else if (const auto word = symbol_word(c); !word.empty()) append_word(out, word);
        next_code_point(label, pos);
    }
    return out;
}

std::vector<std::string> local_part_label_words(std::string_view localPart) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = localPart.find('.', start);
        words.push_back(label_to_words(localPart.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start),
                                       true, false));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return words;
}

std::vector<std::string> host_label_words(const std::vector<std::string_view>& labels, bool fullAddress) {
    std::vector<std::string> words;
    words.reserve(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
        words.push_back(label_to_words(labels[i], fullAddress, i + 1 == labels.size()));
    return words;
}

std::vector<std::string_view> collect_table_words(std::string_view text) {
    std::vector<std::string_view> words;
    words.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        words.push_back(is_ascii_digit(c) ? DIGIT_WORDS[static_cast<std::size_t>(c - '0')] : std::string_view{});
        next_code_point(text, pos);
    }
    return words;
}

std::vector<std::string> upper_case_brand_words(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    out.reserve(words.size());
    for (const auto& w : words) out.push_back(contains(BRAND, w) ? ascii_upper(w) : w);
    return out;
}

std::vector<std::string> spell_digit_groups(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(join_words(collect_table_words(t)));
    return out;
}

void upper_case_extension(std::vector<std::string>& words) {
    if (words.size() < 2 || words[words.size() - 2] != "dot") return;
    const std::string last = ascii_lower(words.back());
    if (contains(EXT_UPPER, last)) words.back() = ascii_upper(last);
}

}  // namespace lexwright::tn::en::electronic
