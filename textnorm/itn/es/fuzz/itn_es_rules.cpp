// Any bytes into every Spanish spoken rule; valid UTF-8 in must give valid UTF-8 out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/itn/es/Date.h"
#include "textnorm/itn/es/Decimal.h"
#include "textnorm/itn/es/Electronic.h"
#include "textnorm/itn/es/Fraction.h"
#include "textnorm/itn/es/Measure.h"
#include "textnorm/itn/es/Money.h"
#include "textnorm/itn/es/Ordinal.h"
#include "textnorm/itn/es/Punctuation.h"
#include "textnorm/itn/es/Telephone.h"
#include "textnorm/itn/es/Time.h"
#include "textnorm/itn/es/Whitelist.h"
#include "textnorm/unicode/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright::itn::es;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Validity is taken from the input first, because the promise about the output holds only for
    // valid input; for broken bytes a rule merely has to return.
    const bool valid = lexwright::unicode::is_valid_utf8(text);
    // The braced list deduces one function pointer type, so an entry must take a string view and
    // return an optional string exactly as its neighbours do.
    for (auto rule : {punctuation::parse, fraction::parse, fraction::fraction_words_to_text, ordinal::parse, decimal::parse,
                      measure::parse, money::parse, date::parse,
                      time::parse, telephone::parse,
                      electronic::parse, whitelist::parse}) {
        const std::optional<std::string> answer = rule(text);
        // No answer passes too. The trap ends the process, which is how the fuzzer learns that
        // this input failed.
        if (valid && answer && !lexwright::unicode::is_valid_utf8(*answer)) __builtin_trap();
    }
    return 0;
}
