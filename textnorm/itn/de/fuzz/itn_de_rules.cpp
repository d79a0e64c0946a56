// Any bytes into every German spoken rule beside the number core; valid UTF-8 in must give valid
// UTF-8 out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/itn/de/Date.h"
#include "textnorm/itn/de/Decimal.h"
#include "textnorm/itn/de/Electronic.h"
#include "textnorm/itn/de/Fraction.h"
#include "textnorm/itn/de/Measure.h"
#include "textnorm/itn/de/Money.h"
#include "textnorm/itn/de/Ordinal.h"
#include "textnorm/itn/de/Punctuation.h"
#include "textnorm/itn/de/Telephone.h"
#include "textnorm/itn/de/Time.h"
#include "textnorm/itn/de/Whitelist.h"
#include "textnorm/unicode/Utf8.h"

// libFuzzer calls this over and over in one process, with bytes that need not end in a zero, so
// the size has to travel with the pointer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright::itn::de;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Judged on the input alone: broken bytes may come back in an answer, so for broken input the
    // only demand is that the rules return.
    const bool valid = lexwright::unicode::is_valid_utf8(text);
    // The braced list compiles only while all its rules share one signature; the two date readers
    // return numbers and are called after the loop.
    for (auto rule : {decimal::parse, fraction::parse, money::parse, time::parse, telephone::parse, whitelist::parse,
                      date::parse, ordinal::parse, measure::parse, measure::parse_measure_number, punctuation::parse,
                      electronic::parse}) {
        const std::optional<std::string> answer = rule(text);
        // The trap ends the process, which makes the fuzzer keep the input. A rule that gives no
        // answer passes.
        if (valid && answer && !lexwright::unicode::is_valid_utf8(*answer)) __builtin_trap();
    }
    (void)date::parse_day_ordinal(text);
    (void)date::parse_year(text);
    return 0;
}
