#include <gtest/gtest.h>

#include "app/core/library/LibrarySearch.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

TEST(LibrarySearch, ContainmentIgnoresCaseButNotAccents) {
    struct Case { const char* haystack; const char* needle; bool found; };
    const Case cases[] = {
        {"été", "ÉTÉ", true},
        {"été", "ete", false},
        {"Budget Review", "budget r", true},
        {"Budget Review", "REVIEW", true},
        {"Budget Review", "reviews", false},
        {"Straße", "STRASSE", true},             // full case folding
        {"Kelvin \u212A scale", "k scale", true},   // a non-ASCII letter that folds to ASCII
        {"cafe\u0301", "café", true},             // decomposed text meets a composed search
        {"cafe\u0301 open", "cafe", false},       // the e carries an accent
        {"cafe open", "cafe", true},
        {"   ", " ", true},                       // spaces are searched as typed
        {"a", "", true},
        {"", "a", false},
        {"Łukasz said hello", "łUKASZ", true},
        {"naïve", "NAÏVE", true},
        {"Zoë said ﬁne", "fine", true},          // a ligature folds to ASCII letters
        {"Zoë said so", "fine", false},
        {"Zoë groß", "GROSS", true},
        {"Zoë groß", "GROß", true},
        {"Zoë gross", "GROß", true},              // "ß" folds to the "ss" of an ASCII text
        {"Zoë said hello to everyone in the room today", "ROOM TODAŸ", false},
        {"Zoë said hello to everyone in the room todaÿ", "ROOM TODAŸ", true},
        {"Ti \u037E", ";", true},                  // the Greek question mark composes to ";"
        {"Ti \u037E", "i ;", true},
        {"Ti ;", "\u037E", true},
        {"Ti \u1FEF", "`", true},                  // so does the Greek varia, to "`"
    };
    for (const auto& c : cases)
        EXPECT_EQ(localizedCaseInsensitiveContains(c.haystack, c.needle), c.found) << c.haystack << " / " << c.needle;
}

TEST(LibrarySearch, LongTextsFindTheirLastWordsAndNoFalseHits) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "we talked about the roadmap and the hiring plan ";
    text += "Quarterly Kickoff";
    EXPECT_TRUE(localizedCaseInsensitiveContains(text, "quarterly kICKOFF"));
    EXPECT_FALSE(localizedCaseInsensitiveContains(text, "roadmaps"));
    EXPECT_TRUE(localizedCaseInsensitiveContains(text, "THE HIRING PLAN WE"));
    // The search at every offset of the text, across the boundaries of its sixteen-byte windows.
    for (const std::string needle : {"x", "@1-Ab", "Needle.", "[y]"}) {
        for (std::size_t at = 0; at + needle.size() <= 70; ++at) {
            std::string hay(70, '.');
            hay.replace(at, needle.size(), needle);
            std::string upper = needle;
            for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_TRUE(localizedCaseInsensitiveContains(hay, upper)) << needle << " at " << at;
            hay[at + needle.size() - 1] = '~';
            EXPECT_FALSE(localizedCaseInsensitiveContains(hay, upper)) << needle << " at " << at;
        }
    }
}

Meeting meeting(std::string title, std::vector<Attendee> attendees = {}, std::vector<std::string> lines = {}) {
    Meeting m;
    m.title = std::move(title);
    m.attendees = std::move(attendees);
    for (auto& l : lines) {
        TranscriptSegment s;
        s.text = l;
        m.transcript.push_back(s);
    }
    m.summary = "## Summary\n- secret plans";
    m.organizer = "organiser@example.org";
    return m;
}

TEST(LibrarySearch, FiltersByTitleAttendeesAndTranscriptKeepingOrder) {
    std::vector<Meeting> meetings{
        meeting("été planning"),
        meeting("Standup", {Attendee{std::nullopt, std::nullopt}}),
        meeting("Design review", {Attendee{"Ana Silva", "ana@example.org"}}, {"first line", "the budget is fine"}),
        meeting("Weekly", {Attendee{std::nullopt, "bo@example.org"}}),
    };
    struct Case { const char* search; std::vector<std::size_t> shown; };
    const Case cases[] = {
        {"", {0, 1, 2, 3}},
        {"ÉTÉ", {0}},
        {"ete", {}},
        {"unknown", {1}},           // an attendee with neither name nor address
        {"ana silva", {2}},
        {"ana@example", {}},        // a named attendee is searched by name only
        {"BO@EXAMPLE", {3}},
        {"BUDGET", {2}},
        {"secret", {}},             // notes are not searched
        {"organiser", {}},          // nor the organiser
        {"e", {2, 3}},              // "été planning" holds no plain e
        {"zzz", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(filteredMeetings(meetings, c.search), c.shown) << c.search;
}

}  // namespace
}  // namespace ostrel
