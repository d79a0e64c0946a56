/*
 * Turns the list of integrations into JSON and back, and hashes a single integration. Decoding
 * goes from text to a JSON value to its entries, and reports what it cannot read through a count
 * of skipped entries instead of an exception. Encoding writes the same six keys that decoding
 * demands, so the two sides have to change together.
 */
#include "app/core/integrations/Integration.h"

#include <optional>

namespace ostrel {

namespace {

// Gives nothing as soon as one of the six keys is absent or has the wrong type. These checks come
// before the reads below, since get and get_ref throw on a mismatch. Extra keys are ignored.
std::optional<Integration> decodeOne(const nlohmann::json& item) {
    if (!item.is_object()) return std::nullopt;
    auto field = [&](const char* key) -> const nlohmann::json* {
        auto it = item.find(key);
        return it == item.end() ? nullptr : &*it;
    };
    const auto *id = field("id"), *name = field("name"), *url = field("url"), *events = field("events"),
               *transcript = field("includeTranscript"), *enabled = field("enabled");
    if (!id || !id->is_string() || !name || !name->is_string() || !url || !url->is_string() || !events ||
        !events->is_array() || !transcript || !transcript->is_boolean() || !enabled || !enabled->is_boolean())
        return std::nullopt;
    auto uuid = UUID::fromString(id->get_ref<const std::string&>());
    if (!uuid) return std::nullopt;
    Integration out;
    out.id = *uuid;
    out.name = name->get<std::string>();
    out.url = url->get<std::string>();
    // An empty array is accepted and a repeated event collapses in the set, but one unknown event
    // rejects the whole entry.
    for (const auto& e : *events) {
        if (!e.is_string()) return std::nullopt;
        auto event = WebhookEvent::fromRawValue(e.get_ref<const std::string&>());
        if (!event) return std::nullopt;
        out.events.insert(*event);
    }
    out.includeTranscript = transcript->get<bool>();
    out.enabled = enabled->get<bool>();
    return out;
}

}  // namespace

nlohmann::json encodeIntegrations(const std::vector<Integration>& integrations) {
    // Starting from array() makes an empty list "[]" and not null, which decoding would count as
    // unreadable.
    auto list = nlohmann::json::array();
    for (const auto& i : integrations) {
        auto events = nlohmann::json::array();
        for (auto e : i.events) events.push_back(std::string(e.rawValue()));
        list.push_back({{"id", i.id.uuidString()},
                        {"name", i.name},
                        {"url", i.url},
                        {"events", std::move(events)},
                        {"includeTranscript", i.includeTranscript},
                        {"enabled", i.enabled}});
    }
    return list;
}

DecodedIntegrations decodeIntegrations(const nlohmann::json& stored) {
    DecodedIntegrations out;
    if (!stored.is_array()) {
        out.skipped = 1;
        return out;
    }
    for (const auto& item : stored) {
        if (auto integration = decodeOne(item)) out.integrations.push_back(std::move(*integration));
        else ++out.skipped;
    }
    return out;
}

DecodedIntegrations parseIntegrations(std::string_view json) {
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    // With exceptions turned off, broken text such as "[1," comes back as a discarded value.
    if (parsed.is_discarded()) return {{}, 1};
    return decodeIntegrations(parsed);
}

}  // namespace ostrel

std::size_t std::hash<ostrel::Integration>::operator()(const ostrel::Integration& i) const noexcept {
    std::size_t h = std::hash<ostrel::UUID>()(i.id);
    // The running hash feeds into each step, so the order of the calls counts. The events come out
    // of a sorted set, so equal integrations mix them in the same order.
    auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(i.name));
    mix(std::hash<std::string>()(i.url));
    for (auto e : i.events) mix(std::hash<ostrel::WebhookEvent>()(e));
    mix(i.includeTranscript);
    mix(i.enabled);
    return h;
}
