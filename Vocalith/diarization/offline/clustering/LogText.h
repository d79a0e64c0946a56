#pragma once
// How the clustering's log lines print numbers: integers in decimal, Doubles in their shortest
// round-trip form with a ".0" on whole values ("2.0", "2.5", "nan").

#include <charconv>
#include <cmath>
#include <map>
#include <string>

namespace vocalith::logtext {

inline std::string number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// "[0: 12, 1: 3]", keys ascending; "[:]" when empty.
inline std::string histogram(const std::map<int, int>& counts) {
    if (counts.empty()) return "[:]";
    std::string text = "[";
    for (const auto& [key, count] : counts) {
        if (text.size() > 1) text += ", ";
        text += std::to_string(key) + ": " + std::to_string(count);
    }
    return text + "]";
}

}  // namespace vocalith::logtext
