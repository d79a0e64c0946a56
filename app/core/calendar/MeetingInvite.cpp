/*
 * Reads a calendar event into a MeetingInvite. The constructor joins the event's URL, location and
 * notes into one text, lets findJoinLink() search it, and gets the agenda by cutting the notes
 * before their joining boilerplate. The link patterns are tried in table order, so that order
 * decides between platforms when a text holds several links.
 */
#include "app/core/calendar/MeetingInvite.h"

#include <unicode/regex.h>

#include <array>
#include <memory>

#include "app/core/foundation/Text.h"

namespace ostrel {

namespace {

struct LinkPattern {
    Platform platform;
    const char* expression;
};

// Zoom's host is the domain itself or a real subdomain of it (labels ending in a dot), never a
// host that merely ends in the same letters.
constexpr std::array<LinkPattern, 3> linkPatterns{{
    {Platform::meet, R"(https://meet\.google\.com/([a-z]+/)?[a-z]{3}-[a-z]{4}-[a-z]{3})"},
    {Platform::zoom, R"(https://([a-z0-9_-]+\.)*zoom\.us/(j|my|wc)/[^\s<>"]+)"},
    {Platform::teams, R"(https://teams\.(microsoft|live)\.com/[^\s<>"]+)"},
}};

// The first call compiles the whole table and later calls share it; a local static is initialised
// once even when threads arrive together. The index is not checked and must be below
// linkPatterns.size().
const icu::RegexPattern& compiled(std::size_t i) {
    static const auto patterns = [] {
        std::array<std::unique_ptr<icu::RegexPattern>, linkPatterns.size()> out;
        for (std::size_t k = 0; k < linkPatterns.size(); ++k) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError where;
            out[k].reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(linkPatterns[k].expression),
                                                    UREGEX_CASE_INSENSITIVE, where, status));
            if (U_FAILURE(status)) std::abort();  // a fixed pattern: fails only when mistyped
        }
        return out;
    }();
    return *patterns[i];
}

constexpr std::array<std::string_view, 6> boilerplateMarkers{
    "-::~:~::", "Join with Google Meet", "Join Zoom Meeting", "Microsoft Teams meeting",
    "Microsoft Teams Need help?", "________________"};

}  // namespace

std::optional<JoinLink> findJoinLink(std::string_view text) {
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    for (std::size_t i = 0; i < linkPatterns.size(); ++i) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(compiled(i).matcher(unicode, status));
        // The status is tested before the matcher is used. An ICU error counts as no match, and
        // the next platform is still tried.
        if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) continue;
        std::string url;
        matcher->group(status).toUTF8String(url);
        return JoinLink{linkPatterns[i].platform, std::move(url)};
    }
    return std::nullopt;
}

std::optional<std::string> emailAddress(std::string_view url) {
    constexpr std::string_view scheme = "mailto:";
    if (url.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return std::nullopt;
    return std::string(url.substr(scheme.size()));
}

std::optional<std::string> agendaFromNotes(const std::optional<std::string>& notes) {
    if (!notes || notes->empty()) return std::nullopt;
    std::string_view text = *notes;
    // Each cut searches what the previous ones left, so the text ends before the earliest marker,
    // whatever the order of the list.
    for (auto marker : boilerplateMarkers)
        if (auto at = text.find(marker); at != std::string_view::npos) text = text.substr(0, at);
    auto agenda = trimWhitespaceAndNewlines(text);
    if (agenda.empty()) return std::nullopt;
    return agenda;
}

MeetingInvite::MeetingInvite(const platform::calendar::Event& occurrence) {
    const platform::calendar::EventDetails& event = *occurrence.details;
    std::string search;
    bool first = true;
    for (const auto* part : {&event.url, &event.location, &event.notes}) {
        if (!*part) continue;
        // An absent part adds nothing, but a present empty one still counts, which search.empty()
        // could not tell. The line feed stops a link from running on into the next part.
        if (!first) search += '\n';
        search += **part;
        first = false;
    }
    if (auto link = findJoinLink(search)) {
        platform = link->platform;
        joinURL = std::move(link->url);
    }
    if (event.attendees)
        for (const auto& participant : *event.attendees)
            attendees.push_back({participant.name, participant.url ? emailAddress(*participant.url) : std::nullopt});
    title = event.title.value_or("Untitled meeting");
    start = occurrence.start;
    end = occurrence.end;
    if (event.organizer) {
        // A name wins over the address even when it is empty; a URL without the mailto scheme
        // leaves the organizer unset.
        if (event.organizer->name) organizer = event.organizer->name;
        else if (event.organizer->url) organizer = emailAddress(*event.organizer->url);
    }
    agenda = agendaFromNotes(event.notes);
}

}  // namespace ostrel
