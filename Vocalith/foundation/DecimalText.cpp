/*
 * Builds locale-independent decimal text for numbers by way of std::to_chars. The decimalText
 * overloads share one template, which takes the shortest round-trip digits and lays them out again
 * in plain or exponent form. fixedDecimalText instead lets to_chars round to a given number of
 * places.
 */
#include "Vocalith/foundation/DecimalText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace vocalith {

namespace {

// `scientific` is the shortest round-trip text from to_chars ("-1.25e+02"); `largeLimit` the
// magnitude above which the exponent form is used.
template <class T>
std::string format(T value, T largeLimit) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Zero has no leading nonzero digit to place, so it is answered here, with its sign kept.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    const auto ePos = text.find('e');
    std::string digits;
    for (char c : text.substr(0, ePos))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());
    // For 12.5 the text is "1.25e+01": digits "125", exponent 1, decimalExponent 2, so the point
    // falls after the second digit.
    const int decimalExponent = exponent + 1;  // value = 0.digits × 10^decimalExponent
    const int count = static_cast<int>(digits.size());

    std::string out = negative ? "-" : "";
    // 0.0001 has decimalExponent -3 and stays plain, with three zeros after "0."; 0.00001 has -4
    // and becomes "1e-05".
    if (decimalExponent < -3 || std::fabs(value) > largeLimit) {
        out += digits[0];
        if (count > 1) out += '.' + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (decimalExponent <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-decimalExponent), '0') + digits;
    } else if (count <= decimalExponent) {
        // 1200 has digits "12" and decimalExponent 4, so two zeros are added: "1200.0".
        out += digits + std::string(static_cast<std::size_t>(decimalExponent - count), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(decimalExponent)) + '.' +
               digits.substr(static_cast<std::size_t>(decimalExponent));
    }
    return out;
}

}  // namespace

std::string decimalText(double value) { return format(value, 0x1.0p54); }
std::string decimalText(float value) { return format(value, 0x1.0p25f); }

std::string fixedDecimalText(double value, int decimals) {
    // Answered first because to_chars may write a sign before a NaN.
    if (std::isnan(value)) return "nan";
    if (decimals < 0) decimals = 0;
    // The largest double has 309 digits before the point.
    std::string text(320 + static_cast<std::size_t>(decimals), '\0');
    // The buffer has room for a sign, 309 digits, the point and the decimals, so the result code
    // needs no check.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

}  // namespace vocalith
