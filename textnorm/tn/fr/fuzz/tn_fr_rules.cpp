// Any bytes into every French written-to-spoken rule and the number words.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/fr/NumberWords.h"
#include "textnorm/tn/fr/Cardinal.h"
#include "textnorm/tn/fr/Ordinal.h"
#include "textnorm/tn/fr/Date.h"
#include "textnorm/tn/fr/Time.h"
#include "textnorm/tn/fr/Measure.h"
#include "textnorm/tn/fr/Decimal.h"
#include "textnorm/tn/fr/Money.h"
#include "textnorm/tn/fr/Whitelist.h"
#include "textnorm/tn/fr/Telephone.h"

// libFuzzer calls this once per generated input. Every rule gets the same bytes and its answer is
// dropped, so a run reports only crashes, hangs and sanitizer findings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fr = lexwright::tn::fr;
    // The buffer has no terminating null, so the view must carry the size.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)fr::cardinal::parse(text);
    (void)fr::ordinal::parse(text);
    (void)fr::date::parse(text);
    (void)fr::time::parse(text);
    (void)fr::measure::parse(text);
    (void)fr::decimal::parse(text);
    (void)fr::money::parse(text);
    (void)fr::whitelist::parse(text);
    (void)fr::telephone::parse(text);
    (void)fr::spell_digits(text);
    // The number words take an integer, so they run only on bytes that parse_i64 reads as one.
    if (const auto value = lexwright::parse_i64(text)) (void)fr::number_to_words(*value);
    return 0;
}
