#include "Vocalith/synthesis/g2p/mandarin/MandarinNumberNormalizer.h"

#include <unicode/uchar.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith::MandarinNumberNormalizer {

namespace {

constexpr std::array<std::string_view, 10> kDigits{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
// Units of the groups of four digits, lowest first: 10^12 is 兆.
constexpr std::array<std::string_view, 4> kGroupUnits{"", "万", "亿", "兆"};

// Digits one by one; "-" and "." are read, anything else is dropped.
std::string spellDigits(std::string_view text) {
    std::string out;
    forEachScalar(text, [&](UChar32 c) {
        if (c == '-') {
            out += "负";
        } else if (c == '.') {
            out += "点";
        } else if (c >= 0) {
            const double value = u_getNumericValue(c);
            if (value != U_NO_NUMERIC_VALUE && value >= 0 && value <= 9 && value == std::floor(value))
                out += kDigits[static_cast<std::size_t>(value)];
        }
        return true;
    });
    return out;
}

// 1 to 9999 in words; `leading` when nothing of the number has been written before it, so that
// 10 to 19 read 十, 十一 ... rather than 一十, 一十一.
std::string readGroup(int g, bool leading) {
    std::string out;
    if (g <= 0) return out;
    const int thousands = g / 1000, hundreds = g / 100 % 10, tens = g / 10 % 10, ones = g % 10;
    if (thousands > 0) out.append(kDigits[thousands]).append("千");
    if (hundreds > 0) out.append(kDigits[hundreds]).append("百");
    else if (thousands > 0 && (tens > 0 || ones > 0)) out += "零";
    if (tens > 0) {
        if (!(leading && g >= 10 && g <= 19)) out += kDigits[tens];
        out += "十";
    } else if (hundreds > 0 && ones > 0) {
        out += "零";
    }
    if (ones > 0) out += kDigits[ones];
    return out;
}

std::string readInteger(std::int64_t n) {
    if (n == 0) return std::string(kDigits[0]);
    std::string out;
    std::uint64_t magnitude = static_cast<std::uint64_t>(n);
    if (n < 0) {
        out += "负";
        magnitude = ~magnitude + 1;
    }
    std::vector<int> groups;  // lowest first
    for (std::uint64_t rest = magnitude; rest > 0; rest /= 10000) groups.push_back(static_cast<int>(rest % 10000));
    if (groups.size() > kGroupUnits.size()) return out + spellDigits(std::to_string(magnitude));

    bool written = false;
    bool skippedZero = false;
    for (std::size_t i = groups.size(); i > 0;) {
        --i;
        const int group = groups[i];
        if (group == 0) {
            skippedZero = written;
            continue;
        }
        // A gap inside the number reads 零: one before a group below 1000 (一万零五), and one for
        // a whole zero group passed over (一亿零一千, not 一亿一千).
        if (written && (group < 1000 || skippedZero)) out += "零";
        out.append(readGroup(group, !written)).append(kGroupUnits[i]);
        written = true;
        skippedZero = false;
    }
    return out;
}

bool allDigits(std::string_view text) {
    return allScalars(text, [](UChar32 c) { return u_isdigit(c) != 0; });
}

// An integer in words. A run of digits that is no 64-bit integer (too long, or digits of other
// scripts among them) is read digit by digit: left as it is, its ASCII digits would reach the
// model as tone digits.
std::string readNumberText(const std::string& text) {
    if (text.empty()) return text;
    if (const auto value = synthesis::parseInteger(text)) return readInteger(*value);
    if (allDigits(text)) return spellDigits(text);
    return text;
}

std::string readDecimal(const std::string& text) {
    const auto dot = text.find('.');
    const std::string integerPart = text.substr(0, dot);
    const auto value = synthesis::parseInteger(integerPart);
    std::string out = value ? readInteger(*value) : spellDigits(integerPart);
    if (dot == std::string::npos) return out;
    std::string fraction = text.substr(dot + 1);
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    if (fraction.empty() || fraction == "0") return out;
    return out + "点" + spellDigits(fraction);
}

using Groups = std::vector<std::string>;

struct Rule {
    synthesis::Pattern pattern;
    std::function<std::string(const Groups&)> transform;
};

synthesis::Pattern compile(const char* pattern) {
    try {
        return synthesis::Pattern(pattern);
    } catch (const std::logic_error&) {
        std::fprintf(stderr, "MandarinNumberNormalizer: invalid regex %s\n", pattern);
        std::abort();
    }
}

std::string yearMonthDay(const Groups& g) {
    return spellDigits(g[1]) + "年" + readNumberText(g[2]) + "月" + readNumberText(g[3]) + "日";
}

// In order; each rule rewrites the text the one before it left. The rules that begin with an
// unbounded digit run refuse to start inside a run: a match can only begin where the run begins
// anyway, and the guard keeps a long run from being rescanned from every digit in it.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> list = [] {
        std::vector<Rule> r;
        const auto add = [&](const char* pattern, std::function<std::string(const Groups&)> transform) {
            r.push_back(Rule{compile(pattern), std::move(transform)});
        };
        // Thousands marks: digits grouped by commas in threes are one number (1,000 is 一千). A
        // first group that begins with 0 ("0,761", ",070,605") is no grouped number.
        add(R"((?<!\d)(?<!\d,)[1-9]\d{0,2}(?:,\d{3})+(?!\d)(?!,\d))", [](const Groups& g) {
            std::string digits;
            for (const char c : g[0])
                if (c != ',') digits += c;
            return digits;
        });
        add(R"((\d{4})年(\d{1,2})月(\d{1,2})[日号])", yearMonthDay);
        add(R"((\d{4})年(\d{1,2})月)",
            [](const Groups& g) { return spellDigits(g[1]) + "年" + readNumberText(g[2]) + "月"; });
        add(R"((\d{4})[-/](\d{1,2})[-/](\d{1,2})\b)", yearMonthDay);
        add(R"((\d{4})年)", [](const Groups& g) { return spellDigits(g[1]) + "年"; });
        add(R"((\d{1,2}):(\d{2}):(\d{2}))", [](const Groups& g) {
            return readNumberText(g[1]) + "点" + readNumberText(g[2]) + "分" + readNumberText(g[3]) + "秒";
        });
        add(R"((\d{1,2}):(\d{2}))",
            [](const Groups& g) { return readNumberText(g[1]) + "点" + readNumberText(g[2]) + "分"; });
        add(R"([¥￥](\d+(?:\.\d+)?))", [](const Groups& g) { return readDecimal(g[1]) + "元"; });
        add(R"(\$(\d+(?:\.\d+)?))", [](const Groups& g) { return readDecimal(g[1]) + "美元"; });
        add(R"(€(\d+(?:\.\d+)?))", [](const Groups& g) { return readDecimal(g[1]) + "欧元"; });
        add(R"(£(\d+(?:\.\d+)?))", [](const Groups& g) { return readDecimal(g[1]) + "英镑"; });
        add(R"((?<!\d)(\d+(?:\.\d+)?)%)", [](const Groups& g) { return "百分之" + readDecimal(g[1]); });
        // Denominator first: 3/4 is 四分之三.
        add(R"((?<!\d)(\d+)/(\d+))",
            [](const Groups& g) { return readNumberText(g[2]) + "分之" + readNumberText(g[1]); });
        add(R"((?<!\d)\d+\.\d+)", [](const Groups& g) { return readDecimal(g[0]); });
        add(R"((?<!\d)\d+)", [](const Groups& g) { return readNumberText(g[0]); });
        return r;
    }();
    return list;
}

bool hasDigit(std::string_view text) {
    return !allScalars(text, [](UChar32 c) { return !u_isdigit(c); });
}

}  // namespace

std::string normalize(std::string_view text) {
    // Every rule needs a decimal digit.
    if (!hasDigit(text)) return std::string(text);
    icu::UnicodeString current = synthesis::fromUtf8(text);
    for (const auto& rule : rules()) {
        current = synthesis::replaceMatches(
            rule.pattern, current,
            [&](const icu::UnicodeString& source, const synthesis::Match& match) -> std::optional<icu::UnicodeString> {
                Groups groups;
                groups.reserve(match.groups.size());
                for (std::size_t i = 0; i < match.groups.size(); ++i) groups.push_back(match.groupUtf8(source, i));
                return synthesis::fromUtf8(rule.transform(groups));
            });
    }
    return synthesis::toUtf8(current);
}

}  // namespace vocalith::MandarinNumberNormalizer
