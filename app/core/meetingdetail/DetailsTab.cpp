#include "app/core/meetingdetail/DetailsTab.h"

#include <cctype>

#include "app/core/foundation/Date.h"

namespace ostrel {

namespace {

// An absolute URL with a scheme and something after it.
bool isValidURL(const std::string& text) {
    auto colon = text.find(':');
    // Refuses a text with no colon, an empty scheme such as ":x", or nothing behind the scheme
    // such as "https:".
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        // The unsigned type matters: passing a negative char to isalnum is undefined behaviour.
        unsigned char c = text[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    // Rejects spaces, control characters and the listed punctuation anywhere in the text. Bytes
    // from 0x80 up pass, so unescaped UTF-8 is accepted.
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}')
            return false;
    return true;
}

DetailsRow plainRow(std::string label, std::string value) {
    DetailsRow row;
    row.label = std::move(label);
    row.value = std::move(value);
    return row;
}

}  // namespace

// The order decides: a 2xx status counts as delivered even if an error text is also stored, and
// otherwise the error text comes before the bare code. A 500 without an error reads "HTTP 500";
// with neither status nor error it reads "HTTP 0".
DeliveryStatus deliveryStatus(const Delivery& delivery) {
    if (delivery.status && *delivery.status >= 200 && *delivery.status <= 299) return {"Delivered", true};
    if (delivery.error) return {*delivery.error, false};
    return {"HTTP " + std::to_string(delivery.status.value_or(0)), false};
}

std::pair<std::string, std::string> deliveryTitle(const Delivery& delivery) {
    return {delivery.integration + " \u00B7 " + delivery.event,
            localizedDateTime(delivery.at, LocalizedDateStyle::medium)};
}

std::string captureWord(CaptureMode mode) {
    switch (mode) {
    case CaptureMode::audio: return "Audio only";
    case CaptureMode::window: return "Audio + meeting window";
    case CaptureMode::screen: return "Audio + whole screen";
    }
    // Reached just for a value outside the enumerators; the switch has no default, which lets
    // compilers warn when a mode is added.
    return {};
}

std::vector<DetailsSection> detailsSections(const Meeting& meeting) {
    using Kind = DetailsRow::Kind;
    using Colour = DetailsRow::Colour;
    std::vector<DetailsSection> sections;

    DetailsSection invite{"Invite", std::nullopt, {}};
    invite.rows.push_back(plainRow("Organiser", meeting.organizer.value_or("Not in invite")));
    // Needs both ends of the event. The end shows its time without a date.
    if (meeting.eventStart && meeting.eventEnd)
        invite.rows.push_back(plainRow("Scheduled", localizedDateTime(*meeting.eventStart, LocalizedDateStyle::medium) +
                                                         " to " + localizedTime(*meeting.eventEnd)));
    // A link that fails the check gets no row at all, since a link row is meant to be opened.
    if (meeting.joinURL && isValidURL(*meeting.joinURL))
        invite.rows.push_back({"Link", *meeting.joinURL, std::nullopt, Kind::link});
    if (meeting.agenda) invite.rows.push_back({"Notes", *meeting.agenda, std::nullopt, Kind::selectableText});
    sections.push_back(std::move(invite));

    DetailsSection attendees{"Attendees", std::nullopt, {}};
    if (meeting.attendees.empty()) attendees.placeholder = "No calendar invite matched this call.";
    for (const auto& attendee : meeting.attendees) {
        // The name is the label and the address its value. Without a name the address moves into
        // the label, so the row still says who it is.
        if (attendee.name) attendees.rows.push_back(plainRow(*attendee.name, attendee.email.value_or("")));
        else attendees.rows.push_back(plainRow(attendee.email.value_or(""), ""));
    }
    sections.push_back(std::move(attendees));

    // Skips the section both when no deliveries are stored and when the list is empty.
    if (meeting.deliveries && !meeting.deliveries->empty()) {
        DetailsSection sent{"Sent to integrations", std::nullopt, {}};
        for (const auto& delivery : *meeting.deliveries) {
            auto [first, second] = deliveryTitle(delivery);
            auto status = deliveryStatus(delivery);
            // The integration and event form the label, the finish time the line under it, and the
            // outcome the value.
            sent.rows.push_back({first, status.text, second, Kind::text, status.delivered ? Colour::secondary : Colour::red});
        }
        sections.push_back(std::move(sent));
    }

    DetailsSection recording{"Recording", std::nullopt, {}};
    recording.rows.push_back(plainRow("Captured", captureWord(meeting.captureMode)));
    std::string files;
    // Loops over pointers to the optionals, which avoids copying them; hence the double
    // dereference below. The order is system audio, microphone, video, with the comma written just
    // between names that exist. With no files the row stays, with an empty value.
    for (const auto* file : {&meeting.systemAudioFile, &meeting.micAudioFile, &meeting.videoFile}) {
        if (!*file) continue;
        if (!files.empty()) files += ", ";
        files += **file;
    }
    recording.rows.push_back(plainRow("Files", files));
    sections.push_back(std::move(recording));
    return sections;
}

}  // namespace ostrel
