#pragma once
// One script of the teleprompter's library, and its form in "scripts.json".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/foundation/Date.h"
#include "app/core/foundation/UUID.h"

namespace ostrel {

struct Script {
    UUID id;
    std::string title;
    std::string text;
    Date updatedAt = std::chrono::system_clock::now();

    friend bool operator==(const Script&, const Script&) = default;
};

// The file's JSON: an array of objects with "id" (upper-case UUID), "title", "text" and
// "updatedAt" (ISO 8601, UTC, whole seconds), pretty-printed, members in that order.
std::string encodeScripts(const std::vector<Script>& scripts);

struct DecodedScripts {
    std::vector<Script> scripts;
    // False when the text was not a JSON array or some element did not decode (it was left out).
    bool complete = true;
};
// Every element that decodes, in file order; none when the text is not a JSON array at all.
std::optional<DecodedScripts> decodeScripts(std::string_view json);

}  // namespace ostrel
