#pragma once
// The runs of number words in the words of a Hindi text, found once per text, so that a rewriting
// pass reads the run at any position without walking it again and each position costs a bounded
// amount whatever the text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "textnorm/text/LentList.h"

namespace lexwright::itn::hi {

class NumberRuns {
public:
    // A run longer than this reads as no number. No spoken number is that long, and the bound keeps
    // a text of thousands of number words from being read again from each of its positions.
    static constexpr std::size_t kLongestRun = 32;

    explicit NumberRuns(std::span<const std::string_view> words);

    // A unit, scale or fraction word.
    bool is_number(std::size_t k) const { return k < size_ && (*number_end_)[k] > k; }
    // A unit or scale word.
    bool has_value(std::size_t k) const { return k < size_ && (*value_end_)[k] > k; }

    // Where the run of number words (or of words with a value) that starts at k ends; k when the
    // word at k is none, or k is past the end.
    std::size_t number_end(std::size_t k) const { return k < size_ ? (*number_end_)[k] : k; }
    std::size_t value_end(std::size_t k) const { return k < size_ ? (*value_end_)[k] : k; }

    // words_to_number of the words [begin, end); nothing for an empty or an overlong run.
    std::optional<std::int64_t> read(std::size_t begin, std::size_t end) const;

private:
    std::span<const std::string_view> words_;
    std::size_t size_;
    // Lent by the thread: a pass over a long text builds them on every call.
    LentList<std::size_t> number_end_;
    LentList<std::size_t> value_end_;
};

}  // namespace lexwright::itn::hi
