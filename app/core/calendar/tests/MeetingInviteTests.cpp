/*
 * Checks what a MeetingInvite takes from an event, once over a calendar file read by the real
 * store and once over details built by hand, and tries findJoinLink() on single texts. The
 * expected values fix which platform wins, where a link ends and which notes become the agenda.
 */
#include <gtest/gtest.h>

#include "app/core/calendar/MeetingInvite.h"
#include "platform/calendar/EventStore.h"
#include "platform/testsupport/SourceTree.h"

using namespace ostrel;
using namespace std::chrono;

namespace {

// Reads the 24 hours of 4 March 2025 in UTC. The invites keep the order in which the store gives
// the events, and the test below picks them by index, so a new event among them shifts its
// numbers.
std::vector<MeetingInvite> invitesOf(const std::string& name) {
    platform::calendar::ICalendarStore store(
        {testsupport::sourcePath("app/core/calendar/tests/fixtures/" + name).string()});
    const Date day = sys_days(2025y / March / 4);
    std::vector<MeetingInvite> invites;
    for (const auto& event : store.events(day, day + hours(24))) invites.emplace_back(event);
    return invites;
}

}  // namespace

TEST(MeetingInvite, ReadsTheFixtureEvents) {
    auto invites = invitesOf("invites.ics");
    ASSERT_EQ(invites.size(), 12u);
    const Date ten = sys_days(2025y / March / 4) + hours(10);

    EXPECT_EQ(invites[0].title, "Untitled meeting");
    EXPECT_EQ(invites[0].start, ten);
    EXPECT_EQ(invites[0].end, ten + hours(1));
    EXPECT_TRUE(invites[0].attendees.empty());
    EXPECT_FALSE(invites[0].organizer);
    EXPECT_FALSE(invites[0].agenda);
    EXPECT_EQ(invites[1].title, "") << "an empty title stays empty";

    // The cut falls at the very start, and an empty rest counts as no agenda.
    EXPECT_FALSE(invites[2].agenda) << "notes that begin with the joining block";
    EXPECT_EQ(invites[2].platform, Platform::zoom) << "the link in the notes still counts";
    EXPECT_EQ(invites[3].agenda, "Go through the Q1 numbers");
    EXPECT_EQ(invites[4].agenda, "Budget\nMicrosoft Teams Meeting\nbring numbers") << "markers are case-sensitive";

    EXPECT_EQ(invites[5].platform, Platform::meet);
    // The pattern ignores case, but the link is handed on as written.
    EXPECT_EQ(invites[5].joinURL, "HTTPS://MEET.GOOGLE.COM/ABC-DEFG-HIJ");
    EXPECT_EQ(invites[6].platform, Platform::zoom) << "Zoom's pattern is tried before Teams'";
    EXPECT_EQ(invites[6].joinURL, "https://zoom.us/j/222");
    // A Zoom link runs on to white space, an angle bracket or a double quote, so closing
    // punctuation stays in it.
    EXPECT_EQ(invites[7].joinURL, "https://zoom.us/j/333?pwd=x).");
    EXPECT_EQ(invites[8].joinURL, "https://zoom.us/j/444");
    EXPECT_FALSE(invites[9].joinURL);
    EXPECT_FALSE(invites[9].platform);

    const auto& people = invites[10];
    EXPECT_EQ(people.organizer, "boss@example.com");
    ASSERT_EQ(people.attendees.size(), 3u);
    EXPECT_EQ(people.attendees[0], (Attendee{"Jonas", "Jonas@Example.COM"}));
    EXPECT_EQ(people.attendees[1], (Attendee{"Room", std::nullopt}));
    // Only the scheme is taken off: %40 is not decoded and the query stays.
    EXPECT_EQ(people.attendees[2], (Attendee{std::nullopt, "a%40b@example.com?subject=x"}));

    EXPECT_FALSE(invites[11].platform) << "naming a platform is not a link";
    EXPECT_FALSE(invites[11].joinURL);
}

TEST(MeetingInvite, JoinLinks) {
    // No platform means that no link may be found; url is then not looked at.
    struct Case {
        const char* text;
        std::optional<Platform> platform;
        const char* url;
    };
    // Meet's pattern ends with its last three letters, so "?authuser=1" is left out, while Zoom's
    // and Teams' run to the next space. A Zoom subdomain needs labels ending in a dot: "us02web."
    // passes, "my-" does not.
    const Case cases[] = {
        {"https://meet.google.com/lookup/abc-defg-hij?authuser=1", Platform::meet,
         "https://meet.google.com/lookup/abc-defg-hij"},
        {"https://meet.google.com/abc-defg-hi", std::nullopt, ""},
        {"https://meet.google.com.evil.example/abc-defg-hij", std::nullopt, ""},
        {"see https://zoom.us/my/rasa", Platform::zoom, "https://zoom.us/my/rasa"},
        {"https://us02web.zoom.us/wc/123/join", Platform::zoom, "https://us02web.zoom.us/wc/123/join"},
        {"https://a.b_c.zoom.us/j/1", Platform::zoom, "https://a.b_c.zoom.us/j/1"},
        // A host that merely ends in the domain is someone else's.
        {"https://evilzoom.us/j/123", std::nullopt, ""},
        {"https://my-zoom.us/j/123", std::nullopt, ""},
        {"https://zoom.us.evil.example/j/123", std::nullopt, ""},
        {"https://.zoom.us/j/123", std::nullopt, ""},
        {"https://zoom.us/x/123", std::nullopt, ""},
        {"https://teams.live.com/meet/123 and more", Platform::teams, "https://teams.live.com/meet/123"},
        {"http://teams.microsoft.com/l/x", std::nullopt, ""},
        {"Meet https://teams.microsoft.com/l/x then https://meet.google.com/aaa-bbbb-ccc", Platform::meet,
         "https://meet.google.com/aaa-bbbb-ccc"},
    };
    for (const auto& c : cases) {
        auto link = findJoinLink(c.text);
        // Stops the test when the two disagree, so c.platform holds a value where it is
        // dereferenced below.
        ASSERT_EQ(link.has_value(), c.platform.has_value()) << c.text;
        if (!link) continue;
        EXPECT_EQ(link->platform, *c.platform) << c.text;
        EXPECT_EQ(link->url, c.url);
    }
}

TEST(MeetingInvite, SearchTextJoinsUrlLocationAndNotesByLineFeeds) {
    platform::calendar::EventDetails details;
    details.url = "https://zoom.us/j/9";
    // The empty location is present and adds its own line feed: the text searched is the URL, two
    // line feeds and "Room 4".
    details.location = "";
    details.notes = "Room 4";
    platform::calendar::Event event;
    event.details = std::make_shared<const platform::calendar::EventDetails>(details);
    MeetingInvite invite(event);
    EXPECT_EQ(invite.joinURL, "https://zoom.us/j/9") << "the link ends at the line feed";
    EXPECT_EQ(invite.agenda, "Room 4") << "only the notes make the agenda";
}
