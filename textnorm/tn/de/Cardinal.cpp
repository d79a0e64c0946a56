#include "textnorm/tn/de/Cardinal.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::cardinal {

std::optional<std::string> parse(std::string_view text) {
    if (auto fraction = small_fraction_words(text, FRACTION_ONE, [](std::int64_t n) { return number_to_words(n); },
                                             FRACTION_DENOMINATORS)) {
        return fraction;
    }
    const auto read = read_number(text, {'.', true});
    if (!read || read->decimal_mark) return std::nullopt;
    const auto value = parse_i64_digits(read->integer);
    if (!value) return std::nullopt;
    return (read->negative ? "minus " : "") + number_to_words(*value);
}

}  // namespace lexwright::tn::de::cardinal
