/*
 * Reads tuning defaults from environment variables and picks a pair of rescoring settings by
 * vocabulary size. The parsers accept a value only as a whole and otherwise return nullopt, which
 * the default functions turn into their built-in number through value_or. Settings are not cached,
 * so each call reads the environment again.
 */
#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <locale.h>

namespace vocalith {

namespace {

// Keeps an unset variable (nullopt) apart from one set to nothing (an empty string), and copies
// the value out of the environment's own storage.
std::optional<std::string> environmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Made once and kept for the life of the process. Parsing with it keeps '.' as the decimal point
// even after setlocale has chosen a comma.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

std::optional<std::int64_t> environmentInt(const std::string& name) {
    const auto value = environmentValue(name);
    if (!value || value->empty()) return std::nullopt;
    std::string_view digits(*value);
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    // from_chars takes no leading '+', hence the sign stripped above; a second sign, as in "+-5",
    // fails here.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed with its sign, so that the most negative value fits.
    std::string text(negative ? 1 : 0, '-');
    text.append(digits);
    std::int64_t result = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // Out-of-range values end here: 9223372036854775808 gives nullopt, while the same digits after
    // '-' fit.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return result;
}

std::optional<float> environmentFloat(const std::string& name) {
    const auto value = environmentValue(name);
    if (!value || value->empty()) return std::nullopt;
    // strtof would skip leading white space; the value must be a number from its first character.
    if (std::isspace(static_cast<unsigned char>(value->front()))) return std::nullopt;
    char* end = nullptr;
    const float result = strtof_l(value->c_str(), &end, cLocale());
    // Trailing characters reject the value, so "1.5x" does not pass as 1.5.
    if (end != value->c_str() + value->size()) return std::nullopt;
    return result;
}

std::optional<bool> environmentBool(const std::string& name) {
    auto value = environmentValue(name);
    if (!value) return std::nullopt;
    std::transform(value->begin(), value->end(), value->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (*value == "1" || *value == "true" || *value == "yes" || *value == "on") return true;
    if (*value == "0" || *value == "false" || *value == "no" || *value == "off") return false;
    return std::nullopt;
}

std::int64_t ContextBiasingConstants::defaultShortTermCbwTaperPivot() {
    return environmentInt("VOLTH_CBW_TAPER_PIVOT").value_or(1);
}

float ContextBiasingConstants::defaultShortTermCbwTaperExponent() {
    return environmentFloat("VOLTH_CBW_TAPER_EXP").value_or(2.0f);
}

float ContextBiasingConstants::defaultSpotterRescueMinSimilarity() {
    return environmentFloat("VOLTH_SPOTTER_MIN_SIM").value_or(0.0f);
}

float ContextBiasingConstants::defaultSpotterRescueMultiWordMinSimilarity() {
    return environmentFloat("VOLTH_SPOTTER_MIN_SIM_MULTI").value_or(0.0f);
}

// Only "0", "false", "no" or "off", in any case, turns this off; an unrecognised word leaves it
// on.
bool ContextBiasingConstants::defaultSpotterRescueEnabled() {
    return environmentBool("VOLTH_SPOTTER_RESCUE").value_or(true);
}

// Comparisons are strict, so a size equal to a threshold stays in the tier below. Only the first
// number varies between tiers.
ContextBiasingConstants::VocabSizeConfig ContextBiasingConstants::rescorerConfig(std::int64_t forVocabSize) {
    if (forVocabSize > extraLargeVocabThreshold) return {0.6f, 4.5f};
    if (forVocabSize > largeVocabThreshold) return {0.55f, 4.5f};
    return {0.5f, 4.5f};
}

}  // namespace vocalith
