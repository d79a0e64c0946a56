// Any bytes into every English spoken rule; valid UTF-8 in must give valid UTF-8 out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/itn/en/Date.h"
#include "textnorm/itn/en/Decimal.h"
#include "textnorm/itn/en/Electronic.h"
#include "textnorm/itn/en/Fraction.h"
#include "textnorm/itn/en/Measure.h"
#include "textnorm/itn/en/Money.h"
#include "textnorm/itn/en/Ordinal.h"
#include "textnorm/itn/en/Punctuation.h"
#include "textnorm/itn/en/Telephone.h"
#include "textnorm/itn/en/Time.h"
#include "textnorm/itn/en/Whitelist.h"
#include "textnorm/itn/en/Word.h"
#include "textnorm/unicode/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright::itn::en;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Checked once on the input, since broken bytes going in promise nothing about the bytes
    // coming out.
    const bool valid = lexwright::unicode::is_valid_utf8(text);
    // The braced list deduces one function pointer type, so a rule with a different signature
    // would not compile here.
    for (auto rule : {time::parse, whitelist::parse, ordinal::parse, decimal::parse, money::parse, telephone::parse, measure::parse, electronic::parse,
                      punctuation::parse, word::parse, fraction::parse, date::parse}) {
        const std::optional<std::string> answer = rule(text);
        // The trap ends the process, which the fuzzer records as a crash with its input. Invalid
        // input still runs through each rule, but its answers are not checked.
        if (valid && answer && !lexwright::unicode::is_valid_utf8(*answer)) __builtin_trap();
    }
    return 0;
}
