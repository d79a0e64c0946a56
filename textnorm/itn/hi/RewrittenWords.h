#pragma once
// The output of a Hindi rewriting pass that writes a number over words it has already copied:
// views of the input's words, or of the texts the pass wrote, joined by single blanks at the end.

#include <cstddef>
#include <forward_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::hi {

class RewrittenWords {
public:
    explicit RewrittenWords(std::size_t capacity) { words_.reserve(capacity); }

    std::span<const std::string_view> words() const { return words_; }

    void copy(std::string_view word) { words_.push_back(word); }

    // Replaces the last `count` words by a written text.
    void replace_last(std::size_t count, std::string text) {
        words_.resize(words_.size() - count);
        words_.push_back(written_.emplace_front(std::move(text)));
    }

    std::string joined(std::size_t size_hint) const {
        std::string out;
        out.reserve(size_hint);
        for (std::string_view w : words_) append_word(out, w);
        return out;
    }

private:
    std::vector<std::string_view> words_;
    // Keeps its texts in place as it grows, and allocates nothing while the pass writes nothing.
    std::forward_list<std::string> written_;
};

}  // namespace lexwright::itn::hi
