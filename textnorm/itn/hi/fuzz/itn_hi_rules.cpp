// Any bytes into the Hindi fraction, ordinal and decimal passes, one after the other as the
// dispatcher runs them; valid UTF-8 in must give valid UTF-8 out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textnorm/itn/hi/Decimal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/Ordinal.h"
#include "textnorm/unicode/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright::itn::hi;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = lexwright::unicode::is_valid_utf8(text);
    std::string out(text);
    for (auto pass : {fraction::process, ordinal::process, decimal::process}) {
        if (valid && !lexwright::unicode::is_valid_utf8(pass(text))) __builtin_trap();
        out = pass(out);
    }
    if (valid && !lexwright::unicode::is_valid_utf8(out)) __builtin_trap();
    return 0;
}
