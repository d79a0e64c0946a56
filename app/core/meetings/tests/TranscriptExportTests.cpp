/*
 * Checks the text of meeting exports, from clock times and transcript lines up to headers, whole
 * transcript and notes files, and file names. Apart from the clock-time cases, the tests start
 * from one three-line sample meeting and change parts of it step by step. The expected date line
 * needs the process to run in the Vilnius time zone with an en_US locale.
 */
#include <gtest/gtest.h>

#include "app/core/meetings/TranscriptExport.h"

using namespace ostrel;

namespace {

Meeting sample() {
    Meeting m;
    m.title = "Weekly sync: Q3 / plans!";
    m.platform = Platform::meet;
    m.startedAt = *parseISO8601("2025-03-04T10:00:00Z");
    // The starts carry fractions to show that seconds are cut, not rounded: 3725.9 has to read
    // 01:02:05.
    m.transcript = {{UUID(), 65.4, 67, "Anna", "Hello."},
                    {UUID(), 3725.9, 3727, "Me", "Hi there."},
                    {UUID(), 3730, 3731, "Anna", "Bye."}};
    return m;
}

// In Vilnius (UTC+2 in March), en_US: long date, short time.
constexpr const char* dateLine = "March 4, 2025 at 12:00\u202FPM \u00B7 Google Meet";

}  // namespace

TEST(FormatClockTime, WholeSecondsAsClockTime) {
    struct Case { double seconds; const char* text; };
    // 360000 seconds are 100 hours, so the hour field has to grow to three digits instead of
    // wrapping.
    for (auto c : {Case{0, "00:00:00"}, Case{59.9, "00:00:59"}, Case{3725.9, "01:02:05"}, Case{360000, "100:00:00"}})
        EXPECT_EQ(formatClockTime(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(formatClockTime(std::numeric_limits<double>::quiet_NaN()), "00:00:00");
}

TEST(TranscriptText, LinesWithOptionalTranslation) {
    auto m = sample();
    EXPECT_EQ(transcriptText(m), "[00:01:05] Anna: Hello.\n[01:02:05] Me: Hi there.\n[01:02:10] Anna: Bye.");
    std::vector<std::string> two{"Hallo.", "Hallo zusammen."};
    // Two translations for three lines: the third falls back to its original text, "Bye.".
    EXPECT_EQ(transcriptText(m, &two), "[00:01:05] Anna: Hallo.\n[01:02:05] Me: Hallo zusammen.\n[01:02:10] Anna: Bye.");
    std::vector<std::string> four{"a", "b", "c", "d"};
    // The fourth translation has no line to go with and is dropped.
    EXPECT_EQ(transcriptText(m, &four), "[00:01:05] Anna: a\n[01:02:05] Me: b\n[01:02:10] Anna: c");
    m.transcript.clear();
    EXPECT_EQ(transcriptText(m), "");
}

TEST(ExportHeader, TitleDateAndPlatformThenAttendees) {
    auto m = sample();
    EXPECT_EQ(exportHeader(m), std::string("Weekly sync: Q3 / plans!\n") + dateLine);
    // A name wins over an address, an address stands in for a missing name, and neither gives
    // "Unknown". A name that is present but empty is still used, so the line ends in a comma and a
    // space.
    m.attendees = {{"Anna", "anna@example.com"}, {std::nullopt, "ben@example.com"}, {}, {"", "empty@example.com"}};
    EXPECT_EQ(exportHeader(m), std::string("Weekly sync: Q3 / plans!\n") + dateLine +
                                   "\nAttendees: Anna, ben@example.com, Unknown, ");
    m.platform = Platform::other;
    EXPECT_NE(exportHeader(m).find("PM \u00B7 Call\n"), std::string::npos);
}

TEST(TranscriptExportText, HeaderBlankLineTranscriptAndFinalBreak) {
    auto m = sample();
    m.transcript.resize(1);
    auto header = std::string("Weekly sync: Q3 / plans!\n") + dateLine;
    // Naming a language without passing translated lines adds no "Translated to" line.
    EXPECT_EQ(transcriptExportText(m, OutputLanguage::german), header + "\n\n[00:01:05] Anna: Hello.\n");
    std::vector<std::string> german{"Hallo."};
    EXPECT_EQ(transcriptExportText(m, OutputLanguage::german, &german),
              header + "\nTranslated to German\n\n[00:01:05] Anna: Hallo.\n");
}

TEST(NotesExportText, MarkdownWithHardBreaks) {
    auto m = sample();
    EXPECT_EQ(notesExportText(m), std::string("# Weekly sync: Q3 / plans!\n\n") + dateLine + "\n\n\n");
    m.attendees = {{"Anna", std::nullopt}};
    m.summary = "- decided";
    // Two spaces before a line break are Markdown's hard break; without them the date and the
    // attendees would flow into one line.
    EXPECT_EQ(notesExportText(m),
              std::string("# Weekly sync: Q3 / plans!\n\n") + dateLine + "  \nAttendees: Anna\n\n- decided\n");
}

TEST(ExportFileName, UtcDateAndTitleWords) {
    auto m = sample();
    EXPECT_EQ(exportFileName(m), "2025-03-04 Weekly-sync-Q3-plans");
    m.title = "!!! ---";
    EXPECT_EQ(exportFileName(m), "2025-03-04 ");
    m.title = "Žąsų   sąskaita—2025 🎉 café";
    // Letters outside ASCII stay, while each run of spaces, dashes or emoji becomes one hyphen.
    EXPECT_EQ(exportFileName(m), "2025-03-04 Žąsų-sąskaita-2025-café");
    m.title = std::string(70, 'a');
    EXPECT_EQ(exportFileName(m), "2025-03-04 " + std::string(60, 'a'));
    // Sixty user-perceived characters, not bytes: e + combining acute counts once.
    m.title.clear();
    // Each pair is two code points and three UTF-8 bytes, so a limit of 60 counted in those units
    // would keep only 30 or 20 characters.
    for (int i = 0; i < 61; ++i) m.title += "e\u0301";
    std::string expected;
    for (int i = 0; i < 60; ++i) expected += "e\u0301";
    EXPECT_EQ(exportFileName(m), "2025-03-04 " + expected);
    // Half past midnight in Vilnius is still the previous day in UTC.
    m.title = "Late";
    m.startedAt = *parseISO8601("2025-03-04T00:30:00+02:00");
    EXPECT_EQ(exportFileName(m), "2025-03-03 Late");
}
