#pragma once
// Japanese and Chinese dates and times close with a marker (日, 号, 分); the text after it may hold
// sentence punctuation, and nothing else, since the words after it would go unread.

#include <string_view>

namespace lexwright::tn {

// Only ".", ",", "!", "?" and their ideographic and full-width forms "。", "、", "！", "？"; the
// empty text too.
inline bool only_sentence_punctuation(std::string_view text) {
    while (!text.empty()) {
        if (text[0] == '.' || text[0] == ',' || text[0] == '!' || text[0] == '?') {
            text.remove_prefix(1);
            continue;
        }
        bool found = false;
        for (std::string_view mark : {"\u3002", "\u3001", "\uFF01", "\uFF1F"}) {
            if (text.starts_with(mark)) {
                text.remove_prefix(mark.size());
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace lexwright::tn
