/*
 * Checks the rows a transcript is shown as, the names offered for a speaker, how speaker names are
 * compared, and the renaming of a speaker in a stored meeting. The first groups work on meetings
 * held in memory. RelabelTest saves a meeting to a store in a temporary folder, runs
 * relabelSpeaker on it and then looks at the store's list or reads the folder again through a
 * second store.
 */
#include <gtest/gtest.h>

#include "app/core/meetingdetail/SpeakerRenaming.h"
#include "app/core/meetingdetail/TranscriptRows.h"
#include "app/core/meetingdetail/tests/Fixtures.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel {
namespace {

using testing::attendee;
using testing::line;
using testing::meetingFixture;
using Names = std::vector<std::string>;

TEST(TranscriptRowsTest, TimesTextsAndIdentity) {
    Meeting m = meetingFixture();
    m.transcript = {line(3725.9, "Ana", "same"), line(59.99, "Speaker 1", "same"), line(0, "Me", "third")};
    // One list is shorter than the three transcript lines and one is longer. The transcript sets
    // the number of rows: a line without a translation keeps its own text, and surplus
    // translations are ignored.
    const std::vector<std::string> shorter{"pirmas"};
    const std::vector<std::string> longer{"a", "b", "c", "surplus"};

    auto own = transcriptRows(m);
    ASSERT_EQ(own.size(), 3u);
    // 3725.9 s is 1 h, 2 min and 5.9 s. Fractions are cut, not rounded, so 59.99 s stays at
    // 00:00:59. The rows keep transcript order although these times run backwards.
    EXPECT_EQ(own[0].time, "01:02:05");
    EXPECT_EQ(own[1].time, "00:00:59");
    EXPECT_EQ(own[0].text, own[1].text);
    EXPECT_NE(own[0].id, own[1].id);  // same text, separate rows
    // The row keeps the full start time; only the displayed text loses the fraction.
    EXPECT_EQ(own[0].start, 3725.9);

    auto partly = transcriptRows(m, &shorter);
    EXPECT_EQ(partly[0].text, "pirmas");
    EXPECT_EQ(partly[1].text, "same");
    EXPECT_EQ(partly[2].text, "third");

    auto surplus = transcriptRows(m, &longer);
    ASSERT_EQ(surplus.size(), 3u);
    EXPECT_EQ(surplus[2].text, "c");
}

// The bar is taller once the meeting has a video file. Negative seek times are raised to 0, others
// pass through unchanged.
TEST(TranscriptRowsTest, PlayerBarAndSeek) {
    Meeting m = meetingFixture();
    EXPECT_EQ(playerBarHeight(m), 40);
    m.videoFile = "meeting.mp4";
    EXPECT_EQ(playerBarHeight(m), 260);
    EXPECT_EQ(seekTime(-3), 0);
    EXPECT_EQ(seekTime(12.5), 12.5);
}

// Invitees come first in invite order, by name or else by address, followed by the other
// transcript names in sorted order. For "Speaker 2" the transcript adds Me, Zed and Bea as Bea,
// Me, Zed; Ana is already listed. Generic speakers, the line's own speaker and the attendee with
// no name or address are left out.
TEST(SpeakerCandidatesTest, OrderDedupAndSelf) {
    Meeting invited = meetingFixture();
    invited.attendees = {attendee("Ana", "ana@example.com"), attendee(std::nullopt, "bo@example.com"),
                         attendee(std::nullopt, std::nullopt)};
    invited.transcript = {line(0, "Speaker 1", "a"), line(1, "Speaker 2", "b"), line(2, "Me", "c"),
                          line(3, "Ana", "d"), line(4, "Zed", "e"), line(5, "Bea", "f")};
    Meeting bare = meetingFixture();
    bare.transcript = {line(0, "Speaker 1", "a"), line(1, "Speaker 2", "b")};
    // "José" written with a combining accent in the invite, precomposed in the transcript.
    Meeting accents = meetingFixture();
    accents.attendees = {attendee("Jose\u0301", std::nullopt)};
    // Seen from "Speaker 1", both spellings fold into one candidate, written as in the invite.
    // Seen from the precomposed name, both drop out and only a generic speaker remains, so the
    // list is empty.
    accents.transcript = {line(0, "Jos\u00E9", "a"), line(1, "Speaker 1", "b")};

    struct Case {
        const char* name;
        const Meeting* meeting;
        std::string speaker;
        Names expected;
    } cases[] = {
        {"generic line", &invited, "Speaker 2", {"Ana", "bo@example.com", "Bea", "Me", "Zed"}},
        {"named line", &invited, "Ana", {"bo@example.com", "Bea", "Me", "Zed"}},
        {"no invitees, generic only", &bare, "Speaker 1", {}},
        {"canonically equal names once", &accents, "Speaker 1", {"Jose\u0301"}},
        {"equal to self through NFC", &accents, "Jos\u00E9", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(speakerCandidates(*c.meeting, c.speaker), c.expected) << c.name;
}

// Names are equal when they are canonically equivalent in Unicode; case and surrounding spaces
// still count.
TEST(SpeakerNamesTest, Comparison) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Ana", "Ana", true},
        {"Ana", "ana", false},
        {"Ana", " Ana", false},
        {"Jos\u00E9", "Jose\u0301", true},
        {"\u212B", "\u00C5", true},  // angstrom sign and A with ring
    };
    for (const auto& c : cases) EXPECT_EQ(speakerNamesEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_TRUE(isGenericSpeaker("Speaker 12"));
    EXPECT_FALSE(isGenericSpeaker("Speaker"));
    EXPECT_FALSE(isGenericSpeaker("speaker 1"));
    // A generic label is not worth editing, so the field starts empty; a real name is offered for
    // correction.
    EXPECT_EQ(otherNamePrefill("Speaker 2"), "");
    EXPECT_EQ(otherNamePrefill("Ana"), "Ana");
}

class RelabelTest : public ::testing::Test {
protected:
    // Declared before `store`, which is built from its path. Members are destroyed in reverse
    // order, so the store goes before the folder does.
    testsupport::TempDir dir;
    MeetingStore store{dir.path()};
    Meeting meeting = meetingFixture();

    void SetUp() override {
        meeting.transcript = {line(0, "Speaker 2", "a"), line(1, "Ana", "b"), line(2, "ana", "c"),
                              line(3, "Speaker 2", "d"), line(4, "Jose\u0301", "e")};
        store.save(meeting);
    }
    // Reads the first meeting in the store's list, so it needs at least one there.
    std::vector<std::string> speakers() const {
        std::vector<std::string> out;
        for (const auto& s : store.meetings().front().transcript) out.push_back(s.speaker);
        return out;
    }
};

TEST_F(RelabelTest, MergesOntoExistingNameAndLeavesOtherCase) {
    // The typed name is trimmed before use, and both lines of "Speaker 2" change, not just the
    // first. "ana" is a different name and stays.
    auto toast = relabelSpeaker(store, meeting.id, false, "Speaker 2", "  Ana\n");
    EXPECT_EQ(toast, "Renamed Speaker 2 to Ana.");
    EXPECT_EQ(speakers(), (Names{"Ana", "Ana", "ana", "Ana", "Jose\u0301"}));
    // Saved to disk, not only in the list.
    MeetingStore reread(dir.path());
    EXPECT_EQ(reread.meetings().front().transcript[3].speaker, "Ana");
}

TEST_F(RelabelTest, IgnoredNamesSaveNothing) {
    // U+2003 and U+2028 show that trimming covers Unicode white space too. A name that is empty or
    // unchanged after trimming gives no toast.
    for (std::string typed : {"", "   ", "\t\n", "\u2003\u2028", "Speaker 2", " Speaker 2 "})
        EXPECT_EQ(relabelSpeaker(store, meeting.id, false, "Speaker 2", typed), std::nullopt) << typed;
    // The canonically equal spelling is the same name.
    EXPECT_EQ(relabelSpeaker(store, meeting.id, false, "Jose\u0301", "Jos\u00E9"), std::nullopt);
    EXPECT_EQ(store.meetings().front(), meeting);
}

TEST_F(RelabelTest, ToastWithNotesAndDeletedMeeting) {
    // The third argument adds the hint about rewriting the notes to the toast.
    EXPECT_EQ(relabelSpeaker(store, meeting.id, true, "ana", "Anna"),
              "Renamed ana to Anna. Rewrite the notes from the AI menu to use the name there too.");
    EXPECT_EQ(speakers(), (Names{"Speaker 2", "Ana", "Anna", "Speaker 2", "Jose\u0301"}));

    ASSERT_FALSE(store.deleteMeeting(meeting.id));
    // Renaming in a deleted meeting must not save it back into the store.
    relabelSpeaker(store, meeting.id, false, "Ana", "Bo");
    EXPECT_TRUE(store.meetings().empty());
}

}  // namespace
}  // namespace ostrel
