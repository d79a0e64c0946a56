/*
 * Works out, for each word, where the run of number words starting there ends, so that later
 * lookups are plain table reads. The constructor fills both tables in one pass; a value is parsed
 * only on request, from one bounded run.
 */
#include "textnorm/itn/hi/NumberRuns.h"

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Fraction.h"

namespace lexwright::itn::hi {

NumberRuns::NumberRuns(std::span<const std::string_view> words)
    : words_(words), size_(words.size()) {
    std::vector<std::size_t>& numberEnd = *number_end_;
    std::vector<std::size_t>& valueEnd = *value_end_;
    numberEnd.resize(size_);
    valueEnd.resize(size_);
    // Goes backwards because each end is copied from the next word's entry: for two number words
    // and then a plain one, entry 2 holds 2, and entries 1 and 0 take over that 2.
    for (std::size_t k = size_; k > 0; --k) {
        const std::size_t j = k - 1;
        const bool value = cardinal::word_to_value(words[j]) || cardinal::scale_value(words[j]);
        const bool number = value || fraction::is_quantity_word(words[j]);
        valueEnd[j] = value ? (k < size_ ? valueEnd[k] : k) : j;
        numberEnd[j] = number ? (k < size_ ? numberEnd[k] : k) : j;
    }
}

std::optional<std::int64_t> NumberRuns::read(std::size_t begin, std::size_t end) const {
    if (end <= begin || end > size_ || end - begin > kLongestRun) return std::nullopt;
    return cardinal::words_to_number(words_.subspan(begin, end - begin));
}

}  // namespace lexwright::itn::hi
