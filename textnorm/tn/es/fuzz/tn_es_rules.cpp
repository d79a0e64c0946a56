// Any bytes into every Spanish written-to-spoken rule and the number words.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/es/NumberWords.h"
#include "textnorm/tn/es/Cardinal.h"
#include "textnorm/tn/es/Whitelist.h"
#include "textnorm/tn/es/Measure.h"
#include "textnorm/tn/es/Date.h"
#include "textnorm/tn/es/Decimal.h"
#include "textnorm/tn/es/Money.h"
#include "textnorm/tn/es/Ordinal.h"
#include "textnorm/tn/es/Telephone.h"
#include "textnorm/tn/es/Time.h"

// Runs one input through the rules in turn and drops their answers, so a run shows crashes and
// hangs but not wrong words.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace es = lexwright::tn::es;
    // The view carries its own length, so zero bytes inside the input reach the rules too.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)es::cardinal::parse(text);
    (void)es::whitelist::parse(text);
    (void)es::measure::parse(text);
    (void)es::date::parse(text);
    (void)es::money::parse(text);
    (void)es::decimal::parse(text);
    (void)es::ordinal::parse(text);
    (void)es::time::parse(text);
    (void)es::telephone::parse(text);
    (void)es::spell_digits(text);
    // number_to_words takes a number, so it is reached only by inputs that parse as a 64-bit
    // integer.
    if (const auto value = lexwright::parse_i64(text)) (void)es::number_to_words(*value);
    return 0;
}
