/*
 * Checks how a meeting record is turned into the contents of the translation tab, the details tab
 * and the status text of a delivery. Meetings start from meetingFixture() and get just the fields
 * a case needs; translationTab, detailsSections and deliveryStatus are then called on them and
 * their returned values compared. Variants that differ only in input and result sit in tables that
 * run through one shared set of expectations.
 */
#include <gtest/gtest.h>

#include "app/core/meetingdetail/DetailsTab.h"
#include "app/core/meetingdetail/TranslationTab.h"
#include "app/core/meetingdetail/tests/Fixtures.h"

namespace ostrel {
namespace {

using testing::attendee;
using testing::line;
using testing::meetingFixture;
using State = TranslationTabState;

// Gives the raw strings in the order received, so an expectation can check both the content and
// the order of a language list.
std::vector<std::string> names(const std::vector<OutputLanguage>& languages) {
    std::vector<std::string> out;
    for (auto l : languages) out.emplace_back(l.rawValue());
    return out;
}

// A stored translation gives State::translation here even with mode "off". Without one the mode
// decides: "local" and "cloud" give noTranslationYet, anything else translationOff. Requests also
// need a transcript and no running work.
TEST(TranslationTabTest, StatesAndShownLanguage) {
    Meeting none = meetingFixture();
    none.transcript = {line(0, "Ana", "labas"), line(1, "Bo", "ačiū")};
    Meeting noTranscript = meetingFixture();
    // Copies the two-line transcript of `none`. The stored line lists are shorter than that, one
    // line for German and none for French, and both languages still count as stored.
    Meeting two = none;
    two.translations = {{"German", {"hallo"}}, {"French", {}}};  // German stored first

    // `shown`, `mode` and `busy` are inputs; `state`, `language` and `requests` are the expected
    // results. Meetings are held by pointer, so the locals above have to outlive the loop.
    struct Case {
        const char* name;
        const Meeting* meeting;
        std::string shown, mode;
        bool busy;
        State state;
        std::optional<std::string> language;
        bool requests;
    } cases[] = {
        {"off", &none, "", "off", false, State::translationOff, std::nullopt, false},
        {"unknown mode is off", &none, "", "remote", false, State::translationOff, std::nullopt, false},
        {"local", &none, "", "local", false, State::noTranslationYet, std::nullopt, true},
        {"cloud but busy", &none, "", "cloud", true, State::noTranslationYet, std::nullopt, false},
        {"no transcript", &noTranscript, "", "cloud", false, State::noTranslationYet, std::nullopt, false},
        {"first in language order", &two, "", "off", false, State::translation, "French", true},
        {"picked", &two, "German", "off", false, State::translation, "German", true},
        {"requested, not stored yet", &two, "Greek", "local", true, State::translation, "French", false},
    };
    for (const auto& c : cases) {
        auto tab = translationTab(*c.meeting, c.shown, c.mode, c.busy);
        EXPECT_EQ(tab.state, c.state) << c.name;
        // The shown language may be absent, so it is mapped to its raw string or none before the
        // comparison instead of being dereferenced directly.
        EXPECT_EQ(tab.shown ? std::optional<std::string>(tab.shown->rawValue()) : std::nullopt, c.language) << c.name;
        EXPECT_EQ(tab.requestsEnabled, c.requests) << c.name;
    }

    auto tab = translationTab(two, "French", "off", false);
    EXPECT_EQ(names(tab.available), (std::vector<std::string>{"French", "German"}));
    ASSERT_NE(tab.lines, nullptr);
    EXPECT_TRUE(tab.lines->empty());  // an empty entry still counts as a translation
    // With French and German stored, twelve languages are left to ask for. The number follows the
    // size of OutputLanguage, so a new language there changes it.
    EXPECT_EQ(tab.anotherLanguage.size(), 12u);
    EXPECT_EQ(tab.anotherLanguage.front(), OutputLanguage::english);
    EXPECT_EQ(tab.anotherLanguage[1], OutputLanguage::spanish);

    Meeting all = none;
    // An empty line list is enough to mark a language as stored, so nothing is left to request
    // once each language has an entry.
    for (auto l : OutputLanguage::allCases()) all.translations[std::string(l.rawValue())] = {};
    EXPECT_TRUE(translationTab(all, "", "cloud", false).anotherLanguage.empty());
}

// Returns a pointer into the vector passed in, or nullptr when no title matches. The vector has to
// outlive the pointer; for a temporary that means using the result within the same statement.
const DetailsSection* section(const std::vector<DetailsSection>& sections, const std::string& title) {
    for (const auto& s : sections)
        if (s.title == title) return &s;
    return nullptr;
}

TEST(DetailsTabTest, MeetingWithoutInvite) {
    Meeting m = meetingFixture();
    m.systemAudioFile = "system.m4a";
    m.micAudioFile = "mic.m4a";
    // Present but empty, which differs from none. The count of three sections below shows that
    // such a list adds no section for integrations.
    m.deliveries = std::vector<Delivery>{};
    auto sections = detailsSections(m);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].title, "Invite");
    // Without an invite the Organiser row stays and carries a fallback text, while the attendees
    // section has no rows and shows its placeholder instead.
    ASSERT_EQ(sections[0].rows.size(), 1u);
    EXPECT_EQ(sections[0].rows[0].label, "Organiser");
    EXPECT_EQ(sections[0].rows[0].value, "Not in invite");
    EXPECT_EQ(sections[1].placeholder, "No calendar invite matched this call.");
    EXPECT_TRUE(sections[1].rows.empty());
    EXPECT_EQ(sections[2].title, "Recording");
    EXPECT_EQ(sections[2].rows[0].value, "Audio only");
    EXPECT_EQ(sections[2].rows[1].value, "system.m4a, mic.m4a");
}

TEST(DetailsTabTest, InviteAttendeesAndFiles) {
    Meeting m = meetingFixture();
    m.captureMode = CaptureMode::window;
    m.organizer = "ana@example.com";
    m.eventStart = Date(std::chrono::seconds(1738332000));  // 2025-01-31 14:00 UTC
    // 1800 seconds after the start, so 14:30 UTC on the same day.
    m.eventEnd = Date(std::chrono::seconds(1738333800));
    m.joinURL = "https://meet.example.com/abc-defg";
    m.agenda = "";
    // Covers the three forms an attendee can take: name and address, address only, and neither.
    m.attendees = {attendee("Ana", "ana@example.com"), attendee(std::nullopt, "bo@example.com"),
                   attendee(std::nullopt, std::nullopt)};
    m.systemAudioFile = "system.m4a";
    m.micAudioFile = "mic.m4a";
    m.videoFile = "meeting.mp4";
    auto sections = detailsSections(m);
    const auto& invite = section(sections, "Invite")->rows;
    ASSERT_EQ(invite.size(), 4u);
    EXPECT_EQ(invite[1].label, "Scheduled");
    // Both ends fall on one day, so the date appears once. The character before PM is U+202F, a
    // narrow no-break space; a plain space would not match. The expected hour equals the UTC hour,
    // so the test needs times to be formatted in UTC.
    EXPECT_EQ(invite[1].value, "Jan 31, 2025, 2:00\u202FPM to 2:30\u202FPM");
    EXPECT_EQ(invite[2].kind, DetailsRow::Kind::link);
    EXPECT_EQ(invite[3].label, "Notes");  // an empty agenda still shows

    // The label is the name, or the address when there is no name, and then the value stays empty
    // so the address is not shown twice. An attendee with neither still takes up a row.
    const auto& people = section(sections, "Attendees")->rows;
    ASSERT_EQ(people.size(), 3u);
    EXPECT_EQ(std::make_pair(people[0].label, people[0].value), std::make_pair(std::string("Ana"), std::string("ana@example.com")));
    EXPECT_EQ(std::make_pair(people[1].label, people[1].value), std::make_pair(std::string("bo@example.com"), std::string()));
    EXPECT_EQ(std::make_pair(people[2].label, people[2].value), std::make_pair(std::string(), std::string()));

    const auto& recording = section(sections, "Recording")->rows;
    EXPECT_EQ(recording[0].value, "Audio + meeting window");
    EXPECT_EQ(recording[1].value, "system.m4a, mic.m4a, meeting.mp4");

    // Text without a scheme, an empty scheme and a space in the host each fail to give a link.
    // Only that row goes, which takes the invite from four rows to three.
    for (std::string bad : {"not a url", "://nothing", "https://exa mple.com"}) {
        m.joinURL = bad;
        EXPECT_EQ(section(detailsSections(m), "Invite")->rows.size(), 3u) << bad;
    }
}

// Codes 200 to 299 count as delivered and hide any error text; 199 and 300 check both borders.
// Otherwise the error text is used if there is one, else the code, with a missing code shown as 0.
TEST(DetailsTabTest, DeliveryStatusTexts) {
    struct Case {
        std::optional<int> status;
        std::optional<std::string> error;
        std::string text;
        bool delivered;
    } cases[] = {
        {204, std::nullopt, "Delivered", true},
        {200, "ignored", "Delivered", true},
        {503, std::nullopt, "HTTP 503", false},
        {503, "Service down", "Service down", false},
        {std::nullopt, std::nullopt, "HTTP 0", false},
        {std::nullopt, "The request timed out.", "The request timed out.", false},
        {199, std::nullopt, "HTTP 199", false},
        {300, std::nullopt, "HTTP 300", false},
    };
    for (const auto& c : cases) {
        Delivery d{"Zapier", "meeting.notes_ready", Date(std::chrono::seconds(1738332000)), c.status, c.error};
        auto status = deliveryStatus(d);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.delivered, c.delivered) << c.text;
    }
    Meeting m = meetingFixture();
    m.deliveries = std::vector<Delivery>{{"Zapier", "meeting.notes_ready", Date(std::chrono::seconds(1738332000)), 204, {}},
                                         {"Slack", "meeting.transcribed", Date(std::chrono::seconds(1738332060)), 503, {}}};
    // Kept in a local because `sent` points into it for the rest of the test.
    const auto sections = detailsSections(m);
    const auto* sent = section(sections, "Sent to integrations");
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(sent->rows.size(), 2u);
    EXPECT_EQ(sent->rows[0].label, "Zapier \u00B7 meeting.notes_ready");
    EXPECT_EQ(sent->rows[0].secondLabelLine, "Jan 31, 2025, 2:00\u202FPM");
    // The colour follows the outcome: 204 gives the secondary colour, 503 gives red.
    EXPECT_EQ(sent->rows[0].valueColour, DetailsRow::Colour::secondary);
    EXPECT_EQ(sent->rows[1].valueColour, DetailsRow::Colour::red);
}

}  // namespace
}  // namespace ostrel
