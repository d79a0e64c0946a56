#pragma once
// The Details tab: the invite, the attendees, the webhook deliveries and the recording's files.

#include <optional>
#include <string>
#include <vector>

#include "app/core/meetings/Meeting.h"

namespace ostrel {

struct DetailsRow {
    std::string label;
    std::string value;
    std::optional<std::string> secondLabelLine;  // a delivery's time
    enum class Kind { text, link, selectableText } kind = Kind::text;
    enum class Colour { primary, secondary, red } valueColour = Colour::primary;
};

struct DetailsSection {
    std::string title;
    std::optional<std::string> placeholder;  // "No calendar invite matched this call."
    std::vector<DetailsRow> rows;
};

struct DeliveryStatus {
    std::string text;
    bool delivered = false;  // secondary colour; red otherwise
};

DeliveryStatus deliveryStatus(const Delivery& delivery);
// "name · event" and the finish time (abbreviated date, short time).
std::pair<std::string, std::string> deliveryTitle(const Delivery& delivery);

std::string captureWord(CaptureMode mode);

// "Invite", "Attendees", "Sent to integrations" (only with deliveries) and "Recording".
std::vector<DetailsSection> detailsSections(const Meeting& meeting);

}  // namespace ostrel
