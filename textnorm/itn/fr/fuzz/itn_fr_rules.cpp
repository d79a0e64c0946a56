// Any bytes into every French spoken rule beside the number core; valid UTF-8 in must give valid
// UTF-8 out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/itn/fr/Date.h"
#include "textnorm/itn/fr/Decimal.h"
#include "textnorm/itn/fr/Electronic.h"
#include "textnorm/itn/fr/Fraction.h"
#include "textnorm/itn/fr/Measure.h"
#include "textnorm/itn/fr/Money.h"
#include "textnorm/itn/fr/Ordinal.h"
#include "textnorm/itn/fr/Punctuation.h"
#include "textnorm/itn/fr/Telephone.h"
#include "textnorm/itn/fr/Time.h"
#include "textnorm/itn/fr/Whitelist.h"
#include "textnorm/itn/fr/Word.h"
#include "textnorm/unicode/Utf8.h"

// Runs each rule on the same bytes and traps when valid UTF-8 went in and broken UTF-8 came out,
// which the fuzzer reports as a crash. Invalid input is run as well, but its answers go unchecked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright::itn::fr;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = lexwright::unicode::is_valid_utf8(text);
    // The braced list deduces a single pointer type, so each function in it must take a
    // string_view and return an optional string. The two calls after the loop return other types
    // and stand apart.
    for (auto rule : {ordinal::parse, ordinal::ordinal_stem_to_cardinal, decimal::parse, decimal::decimal_words_to_text,
                      time::parse, word::parse, measure::parse, measure::measure_number, fraction::parse,
                      fraction::parse_simple_fraction, money::parse, money::money_number, date::parse,
                      electronic::parse, telephone::parse, punctuation::parse, whitelist::parse}) {
        const std::optional<std::string> answer = rule(text);
        if (valid && answer && !lexwright::unicode::is_valid_utf8(*answer)) __builtin_trap();
    }
    (void)decimal::words_to_integer(text);
    // Returns a plain string, so there is no empty answer to skip before the check.
    const std::string side = electronic::spoken_address_to_text(text);
    if (valid && !lexwright::unicode::is_valid_utf8(side)) __builtin_trap();
    return 0;
}
