// Any bytes into every Hindi written-to-spoken rule and the number words.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/hi/NumberWords.h"
#include "textnorm/tn/hi/Cardinal.h"
#include "textnorm/tn/hi/Whitelist.h"
#include "textnorm/tn/hi/Date.h"
#include "textnorm/tn/hi/Decimal.h"
#include "textnorm/tn/hi/Electronic.h"
#include "textnorm/tn/hi/Ordinal.h"
#include "textnorm/tn/hi/Telephone.h"
#include "textnorm/tn/hi/Time.h"

// The libFuzzer entry point, called over and over with generated input. The results are dropped,
// since a run fails only by crashing, hanging or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace hi = lexwright::tn::hi;
    // The bytes carry no terminator and may be empty, so the length goes with the view.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)hi::cardinal::parse(text);
    (void)hi::whitelist::parse(text);
    (void)hi::date::parse(text);
    (void)hi::time::parse(text);
    (void)hi::electronic::parse(text);
    (void)hi::telephone::parse(text);
    (void)hi::ordinal::parse(text);
    (void)hi::decimal::parse(text);
    (void)hi::spell_digits(text);
    // Only input that parses as a signed 64-bit integer reaches the number words.
    if (const auto value = lexwright::parse_i64(text)) (void)hi::number_to_words(*value);
    return 0;
}
