// Any bytes into every Mandarin rewriting pass, each alone and one after the other as the
// dispatcher runs them; valid UTF-8 in must give valid UTF-8 out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textnorm/itn/zh/Cardinal.h"
#include "textnorm/itn/zh/Date.h"
#include "textnorm/itn/zh/Decimal.h"
#include "textnorm/itn/zh/Fraction.h"
#include "textnorm/itn/zh/Money.h"
#include "textnorm/itn/zh/Ordinal.h"
#include "textnorm/itn/zh/Time.h"
#include "textnorm/itn/zh/Whitelist.h"
#include "textnorm/unicode/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright::itn::zh;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = lexwright::unicode::is_valid_utf8(text);
    (void)decimal::parse_zh_decimal_at(text);
    std::string out(text);
    for (auto pass : {whitelist::process, date::process, time::process, money::process, fraction::process,
                      decimal::process, ordinal::process, cardinal::replace_zh_numbers}) {
        if (valid && !lexwright::unicode::is_valid_utf8(pass(text))) __builtin_trap();
        out = pass(out);
    }
    if (valid && !lexwright::unicode::is_valid_utf8(out)) __builtin_trap();
    return 0;
}
