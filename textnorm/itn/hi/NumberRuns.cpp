#include "textnorm/itn/hi/NumberRuns.h"

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Fraction.h"

namespace lexwright::itn::hi {

NumberRuns::NumberRuns(std::span<const std::string_view> words)
    : words_(words), size_(words.size()), number_end_(words.size()), value_end_(words.size()) {
    for (std::size_t k = size_; k > 0; --k) {
        const std::size_t j = k - 1;
        const bool value = cardinal::word_to_value(words[j]) || cardinal::scale_value(words[j]);
        const bool number = value || fraction::is_quantity_word(words[j]);
        value_end_[j] = value ? (k < size_ ? value_end_[k] : k) : j;
        number_end_[j] = number ? (k < size_ ? number_end_[k] : k) : j;
    }
}

std::optional<std::int64_t> NumberRuns::read(std::size_t begin, std::size_t end) const {
    if (end <= begin || end > size_ || end - begin > kLongestRun) return std::nullopt;
    return cardinal::words_to_number(words_.subspan(begin, end - begin));
}

}  // namespace lexwright::itn::hi
