// Any bytes into every German written-to-spoken rule and the number words.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/de/NumberWords.h"
#include "textnorm/tn/de/Ordinal.h"
#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/Telephone.h"
#include "textnorm/tn/de/Electronic.h"
#include "textnorm/tn/de/Decimal.h"
#include "textnorm/tn/de/Whitelist.h"
#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/de/Measure.h"
#include "textnorm/tn/de/Money.h"
#include "textnorm/tn/de/Time.h"

// Hands the same bytes to each rule in turn and drops the answers, so a run looks for crashes and
// hangs, not for wrong words.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace de = lexwright::tn::de;
    // The view ends after size bytes with no terminating zero, and zero bytes inside it are passed
    // on like others.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)de::ordinal::parse(text);
    (void)de::date::parse(text);
    (void)de::telephone::parse(text);
    (void)de::electronic::parse(text);
    (void)de::decimal::parse(text);
    (void)de::whitelist::parse(text);
    (void)de::cardinal::parse(text);
    (void)de::measure::parse(text);
    (void)de::time::parse(text);
    (void)de::money::parse(text);
    (void)de::spell_digits(text);
    // number_to_words takes a value, so only inputs that parse_i64 accepts reach it.
    if (const auto value = lexwright::parse_i64(text)) (void)de::number_to_words(*value);
    return 0;
}
