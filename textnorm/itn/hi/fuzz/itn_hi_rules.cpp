// Any bytes into every Hindi rewriting pass, each alone and one after the other as the dispatcher
// runs them; valid UTF-8 in must give valid UTF-8 out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textnorm/itn/hi/Address.h"
#include "textnorm/itn/hi/CardinalPass.h"
#include "textnorm/itn/hi/Date.h"
#include "textnorm/itn/hi/Decimal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/Measure.h"
#include "textnorm/itn/hi/Money.h"
#include "textnorm/itn/hi/Ordinal.h"
#include "textnorm/itn/hi/Telephone.h"
#include "textnorm/itn/hi/Time.h"
#include "textnorm/itn/hi/Whitelist.h"
#include "textnorm/unicode/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright::itn::hi;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = lexwright::unicode::is_valid_utf8(text);
    std::string out(text);
    for (auto pass : {whitelist::process, telephone::process, address::process, time::process, date::process,
                      money::process, measure::process, fraction::process, ordinal::process, decimal::process,
                      cardinal::process}) {
        if (valid && !lexwright::unicode::is_valid_utf8(pass(text))) __builtin_trap();
        out = pass(out);
    }
    if (valid && !lexwright::unicode::is_valid_utf8(out)) __builtin_trap();
    return 0;
}
