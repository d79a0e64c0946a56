#pragma once
// Helpers the Supertonic-3 sources share among themselves; not part of the area's interface.

#include <nlohmann/json.hpp>
#include <unicode/unistr.h>

#include <stdexcept>
#include <string>

namespace vocalith::supertonic3_detail {

// What an ICU iterator or matcher is left holding between calls: they keep a reference to their
// text, which must outlive them.
inline const icu::UnicodeString& noText() {
    static const icu::UnicodeString empty;
    return empty;
}

// The value under `key` of a decoded object; a missing key fails as a decoding error naming it.
inline const nlohmann::json& requiredMember(const nlohmann::json& object, const std::string& owner, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) throw std::invalid_argument("key \"" + std::string(key) + "\" not found in \"" + owner + "\"");
    return *it;
}

}  // namespace vocalith::supertonic3_detail
