/*
 * Turns a list of scripts into JSON text and back. decodeScripts passes each array element to
 * decodeScript, keeps the ones that pass and clears complete when one fails, so a single damaged
 * entry doesn't cost the others. Text that isn't an array gives no result at all, which callers
 * can tell apart from an empty library.
 */
#include "app/core/teleprompter/Script.h"

#include <nlohmann/json.hpp>

namespace ostrel {

std::string encodeScripts(const std::vector<Script>& scripts) {
    // ordered_json keeps keys in insertion order where plain json sorts them, so the order of the
    // assignments below is the order in the file.
    auto array = nlohmann::ordered_json::array();
    for (const auto& s : scripts) {
        nlohmann::ordered_json object;
        object["id"] = s.id.uuidString();
        object["title"] = s.title;
        object["text"] = s.text;
        object["updatedAt"] = iso8601String(s.updatedAt);
        array.push_back(std::move(object));
    }
    // Invalid UTF-8 in a title or text is written as U+FFFD rather than failing the whole save.
    return array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

std::optional<Script> decodeScript(const nlohmann::json& element) {
    if (!element.is_object()) return std::nullopt;
    auto id = element.find("id");
    auto title = element.find("title");
    auto text = element.find("text");
    auto updatedAt = element.find("updatedAt");
    if (id == element.end() || title == element.end() || text == element.end() || updatedAt == element.end())
        return std::nullopt;
    if (!id->is_string() || !title->is_string() || !text->is_string() || !updatedAt->is_string())
        return std::nullopt;
    auto uuid = UUID::fromString(id->get_ref<const std::string&>());
    auto date = parseISO8601(updatedAt->get_ref<const std::string&>());
    if (!uuid || !date) return std::nullopt;
    return Script{*uuid, title->get<std::string>(), text->get<std::string>(), *date};
}

}  // namespace

std::optional<DecodedScripts> decodeScripts(std::string_view json) {
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which the next line tests.
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
    DecodedScripts result;
    for (const auto& element : parsed) {
        if (auto script = decodeScript(element))
            result.scripts.push_back(std::move(*script));
        else
            result.complete = false;
    }
    return result;
}

}  // namespace ostrel
