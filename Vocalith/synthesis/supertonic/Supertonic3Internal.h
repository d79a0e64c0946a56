#pragma once
// Helpers the Supertonic-3 sources share among themselves; not part of the area's interface.

#include <nlohmann/json.hpp>
#include <unicode/unistr.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "Vocalith/foundation/OutsideJson.h"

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

// The same, required to be an object.
inline const nlohmann::json& requiredObject(const nlohmann::json& object, const std::string& owner, const char* key) {
    const nlohmann::json& value = requiredMember(object, owner, key);
    if (!value.is_object()) throw std::invalid_argument("\"" + std::string(key) + "\" is not an object");
    return value;
}

// A JSON document whose top level must be an object; anything else fails as a decoding error.
inline nlohmann::json parseObjectDocument(std::string_view json) {
    nlohmann::json root;
    try {
        root = parseOutsideJson(json);
    } catch (const nlohmann::json::exception&) {
        throw std::invalid_argument("the data is not valid JSON");
    }
    if (!root.is_object()) throw std::invalid_argument("the document is not a JSON object");
    return root;
}

}  // namespace vocalith::supertonic3_detail
