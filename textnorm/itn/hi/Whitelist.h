#pragma once
// The Hindi fixed replacements: titles become their abbreviations and the words for a quarter and a
// half become fractions ("डॉक्टर शर्मा" gives "डॉ. शर्मा"); every other word is kept, and the words
// come back joined by single blanks.

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::hi::whitelist {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> WHITELIST{{
    {"श्रीमान", "श्री."},
    {"श्रीमती", "स्मि."},
    {"मास्टर", "मा."},
    {"डॉक्टर", "डॉ."},
    {"कुमारी", "कु."},
    {"पाव", "१/४"},
    {"आधा", "१/२"},
}};

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::whitelist
