#pragma once
// The records of the webhook feature: the events, an integration (a webhook target the user
// sets up) and its stored form in the user defaults.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/RawEnum.h"
#include "app/core/foundation/UUID.h"

namespace ostrel {

namespace cases {
enum class WebhookEvent { transcribed, notesReady };
}

class WebhookEvent : public platform::RawEnum<WebhookEvent, cases::WebhookEvent, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::WebhookEvent;
    static constexpr std::array<std::string_view, 2> rawValues{"meeting.transcribed", "meeting.notes_ready"};
};

struct Integration {
    UUID id;
    std::string name;
    std::string url;  // as typed; checked only when sending
    std::set<WebhookEvent> events;
    bool includeTranscript = false;
    bool enabled = false;

    bool operator==(const Integration&) const = default;
};

// The stored list: a JSON array of objects keyed by the field names.
nlohmann::json encodeIntegrations(const std::vector<Integration>& integrations);

struct DecodedIntegrations {
    std::vector<Integration> integrations;
    // Entries that could not be read (a missing key, a wrong type, an unknown event), or 1 when
    // the whole value is not an array. They are left out; the others are kept.
    std::size_t skipped = 0;
};
DecodedIntegrations decodeIntegrations(const nlohmann::json& stored);
// The same from JSON text; text that is not JSON counts as one unreadable value.
DecodedIntegrations parseIntegrations(std::string_view json);

}  // namespace ostrel

template <>
struct std::hash<ostrel::Integration> {
    std::size_t operator()(const ostrel::Integration& i) const noexcept;
};
