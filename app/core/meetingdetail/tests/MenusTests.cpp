/*
 * Checks the export menu, the text files it saves, the AI menu slots and the Ask AI hand-off.
 * Tests start from the shared fixture meeting and add the transcript, notes or files a case needs.
 * Menus are compared as flat lists of labels, texts as literal strings, so a change in wording or
 * order shows up here. Calls that reach the desktop or a file panel go through lambdas, which let
 * the tests record what happened and in which order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "app/core/meetingdetail/AskAI.h"
#include "app/core/meetingdetail/ExportMenu.h"
#include "app/core/meetingdetail/tests/Fixtures.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel {
namespace {

using testing::attendee;
using testing::line;
using testing::meetingFixture;
namespace fs = std::filesystem;

// Flattens a menu for comparison: an item without a label is a separator and becomes "--", and a
// disabled one gets " [off]" after its label.
std::vector<std::string> labels(const std::vector<ExportMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.label.empty() ? "--" : i.label + (i.enabled ? "" : " [off]"));
    return out;
}

TEST(ExportMenuTest, ItemsAndOrder) {
    Meeting empty = meetingFixture();
    Meeting full = meetingFixture();
    full.transcript = {line(0, "Ana", "labas")};
    full.summary = "Notes";
    // German is listed first here, yet the menu is expected to show French first. French has no
    // lines at all and still gets its item.
    full.translations = {{"German", {"hallo"}}, {"French", {}}};
    full.videoFile = "meeting.mp4";
    Integration off;
    off.name = "Slack";
    // The "everything" case expects "Send to Slack" without [off], so this flag neither hides nor
    // disables the send item.
    off.enabled = false;
    Integration zap;
    zap.name = "Zapier";

    using L = std::vector<std::string>;
    // Cases point at the local meetings instead of copying them, so those must outlive the table.
    struct Case {
        const char* name;
        const Meeting* meeting;
        std::vector<Integration> integrations;
        L expected;
    } cases[] = {
        {"nothing recorded, no integrations", &empty, {},
         {"Transcript (.txt) [off]", "Notes (.md) [off]", "Notes (.txt) [off]", "--", "Recording (.m4a) [off]", "--",
          "Show recording in folder"}},
        {"no transcript: sends off", &empty, {off},
         {"Transcript (.txt) [off]", "Notes (.md) [off]", "Notes (.txt) [off]", "--", "Recording (.m4a) [off]", "--",
          "Send to Slack [off]", "--", "Show recording in folder"}},
        {"everything", &full, {off, zap},
         {"Transcript (.txt)", "French transcript (.txt)", "German transcript (.txt)", "Notes (.md)", "Notes (.txt)",
          "--", "Recording (.mp4)", "--", "Send to Slack", "Send to Zapier", "--", "Show recording in folder"}},
    };
    for (const auto& c : cases) EXPECT_EQ(labels(exportMenu(*c.meeting, c.integrations)), c.expected) << c.name;

    Meeting micOnly = empty;
    micOnly.micAudioFile = "mic.m4a";
    // Index 4 is the Recording item in the menu without translations: three text exports and a
    // separator come before it. A microphone file alone is enough to enable it.
    EXPECT_TRUE(exportMenu(micOnly, {})[4].enabled);
    auto items = exportMenu(full, {off, zap});
    // In the full menu, index 1 is the first translated transcript and index 9 the second
    // integration, after five text items, a separator, the recording, another separator and Slack.
    EXPECT_EQ(items[1].language, OutputLanguage::french);
    EXPECT_EQ(items[9].integration, zap.id);
    std::vector<std::optional<std::string>> saved;
    for (const auto& i : items) {
        auto file = textExportFor(i, full);
        saved.push_back(file ? std::optional(file->fileName) : std::nullopt);
    }
    // One entry per menu item, twelve in all: the five text exports give a file name, while
    // separators, the recording, the sends and the folder item give none.
    EXPECT_EQ(saved, (std::vector<std::optional<std::string>>{
                         "2025-01-31 Weekly-sync.txt", "2025-01-31 Weekly-sync French.txt",
                         "2025-01-31 Weekly-sync German.txt", "2025-01-31 Weekly-sync notes.md",
                         "2025-01-31 Weekly-sync notes.txt", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt}));
    // The event follows the meeting's content: notes present means notesReady, otherwise
    // transcribed, even for a meeting with no transcript.
    EXPECT_EQ(sendEvent(full), WebhookEvent::notesReady);
    EXPECT_EQ(sendEvent(empty), WebhookEvent::transcribed);
}

TEST(ExportMenuTest, TextExportsNamesAndContents) {
    Meeting m = meetingFixture();
    m.transcript = {line(0, "Ana", "labas"), line(2, "Bo", "ačiū")};
    // The translation is stored without lines, so the export below has to fall back to the
    // original text, "labas", under the French heading.
    m.translations = {{"French", {}}};
    m.summary = "## Actions";
    auto transcript = transcriptExport(m);
    EXPECT_EQ(transcript.fileName, "2025-01-31 Weekly-sync.txt");
    EXPECT_TRUE(transcript.text.ends_with("[00:00:02] Bo: ačiū\n")) << transcript.text;
    // The two line breaks pin the blank line between the heading and the first transcript line.
    EXPECT_NE(transcript.text.find("\n\n[00:00:00] Ana: labas\n"), std::string::npos);
    auto french = translatedTranscriptExport(m, OutputLanguage::french);
    EXPECT_EQ(french.fileName, "2025-01-31 Weekly-sync French.txt");
    EXPECT_NE(french.text.find("\nTranslated to French\n\n[00:00:00] Ana: labas\n"), std::string::npos);
    EXPECT_EQ(notesMarkdownExport(m).fileName, "2025-01-31 Weekly-sync notes.md");
    EXPECT_EQ(notesMarkdownExport(m).contentType, contentTypeMarkdown);
    EXPECT_EQ(notesTextExport(m).fileName, "2025-01-31 Weekly-sync notes.txt");
    EXPECT_EQ(notesTextExport(m).text, notesMarkdownExport(m).text);
    // None of these characters survive in a file name, which leaves the date, the space and the
    // extension.
    m.title = "—?!";
    EXPECT_EQ(transcriptExport(m).fileName, "2025-01-31 .txt");
}

TEST(ExportMenuTest, SaveReplacesOnlyOnSuccess) {
    testsupport::TempDir dir;
    const fs::path target = dir / "notes.md";
    testsupport::writeFile(target, "old");
    TextExport file{"new text", "proposed.md", std::string(contentTypeMarkdown)};
    std::string proposed;
    // Stands in for the save panel: it notes the proposed name and picks `target` whatever that
    // name is.
    auto choose = [&](const std::string& name, std::string_view) -> std::optional<fs::path> {
        proposed = name;
        return target;
    };
    // No value means no error, so a successful save tests as false.
    EXPECT_FALSE(saveTextWithPanel(file, choose));
    EXPECT_EQ(proposed, "proposed.md");
    EXPECT_EQ(testsupport::readFile(target), "new text");

    // Cancelling the panel is not an error either, and the file keeps its text.
    EXPECT_FALSE(saveTextWithPanel({"cancelled", "x", ""}, [](auto&&...) { return std::optional<fs::path>(); }));
    EXPECT_EQ(testsupport::readFile(target), "new text");

    // A folder that cannot take the temporary file: the error comes back and the old file stays,
    // with nothing left beside it.
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
    auto error = saveTextWithPanel({"lost", "x", ""}, choose);
    // Write permission comes back before the checks, because removing files from a folder needs
    // it.
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    // Root is not bound by the permission bits, so the save would not fail and these checks would
    // not hold.
    if (::geteuid() != 0) {
        EXPECT_TRUE(error);
        EXPECT_EQ(testsupport::readFile(target), "new text");
        // The single entry is notes.md itself.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// Recording blocks transcribing but not the AI menu, and being busy disables the slot while Ask AI
// stays offered.
TEST(AIMenusTest, Slots) {
    Meeting bare = meetingFixture();
    Meeting transcribed = bare;
    transcribed.transcript = {line(0, "Ana", "labas")};
    struct Case {
        const char* name;
        const Meeting* meeting;
        std::string mode;
        bool busy, recording;
        PipelineSlot slot;
        bool enabled, askAI;
    } cases[] = {
        {"local with transcript", &transcribed, "local", false, false, PipelineSlot::aiMenu, true, false},
        {"cloud with transcript", &transcribed, "cloud", false, false, PipelineSlot::aiMenu, true, true},
        {"off with transcript", &transcribed, "off", false, false, PipelineSlot::none, false, false},
        {"off without transcript", &bare, "off", false, false, PipelineSlot::transcribe, true, false},
        {"transcribe while recording", &bare, "local", false, true, PipelineSlot::transcribe, false, false},
        {"AI menu while recording", &transcribed, "local", false, true, PipelineSlot::aiMenu, true, false},
        {"AI menu while busy", &transcribed, "cloud", true, false, PipelineSlot::aiMenu, false, true},
    };
    for (const auto& c : cases) {
        auto menus = aiMenus(*c.meeting, c.mode, c.busy, c.recording);
        EXPECT_EQ(menus.slot, c.slot) << c.name;
        // With no slot to show, its enabled flag has no meaning and is left unchecked.
        if (c.slot != PipelineSlot::none) {
            EXPECT_EQ(menus.slotEnabled, c.enabled) << c.name;
        }
        EXPECT_EQ(menus.askAI, c.askAI) << c.name;
    }
    Meeting notesOnly = bare;
    // The summary is present but empty, which still counts as notes. Without a transcript that
    // leaves the notes-only choice.
    notesOnly.summary = "";
    auto menus = aiMenus(notesOnly, "cloud", false, false);
    EXPECT_FALSE(menus.notesAndTranscript);
    EXPECT_TRUE(menus.notesOnly);
}

TEST(AskAITest, PromptText) {
    Meeting m = meetingFixture();
    m.attendees = {attendee("Ana", std::nullopt)};
    // Headings must sink one level to sit below the prompt's own "## Notes", so "## Actions"
    // becomes "### Actions". A line such as "#tag line" gains a "#" too, although it has no space
    // after the sign.
    m.summary = "# Summary\n\n#tag line\nplain\n## Actions";
    m.transcript = {line(0, "Ana", "labas")};
    // The time has a narrow no-break space (U+202F) before PM, so an ordinary space here would not
    // match.
    const std::string meetingBlock = "# Weekly sync\nJanuary 31, 2025 at 1:00\u202FPM \u00B7 Google Meet\nAttendees: Ana";
    const std::string notesBlock = "## Notes\n\n## Summary\n\n##tag line\nplain\n### Actions";
    const std::string transcriptBlock = "## Transcript\n\n[00:00:00] Ana: labas";
    const std::string opening = " from a meeting I recorded. Read them, then help me with follow-up questions about it.";

    EXPECT_EQ(askai::prompt(m, true), "Below are the notes and transcript" + opening + "\n\n" + meetingBlock + "\n\n" +
                                          notesBlock + "\n\n" + transcriptBlock);
    EXPECT_EQ(askai::prompt(m, false), "Below are the notes" + opening + "\n\n" + meetingBlock + "\n\n" + notesBlock);
    // The opening sentence follows the flag and not the content: it still says "notes and
    // transcript" when the notes block is gone.
    m.summary.reset();
    EXPECT_EQ(askai::prompt(m, true),
              "Below are the notes and transcript" + opening + "\n\n" + meetingBlock + "\n\n" + transcriptBlock);
    // Empty parts vanish together with their headings, and the attendee line goes too, leaving the
    // title and the date.
    m.transcript.clear();
    m.attendees.clear();
    EXPECT_EQ(askai::prompt(m, true), "Below are the notes and transcript" + opening +
                                          "\n\n# Weekly sync\nJanuary 31, 2025 at 1:00\u202FPM \u00B7 Google Meet");
}

// Runs each assistant with and without its application installed, and checks that the meeting's
// text reaches the clipboard and nothing else.
TEST(AskAITest, HandOffGoesThroughTheClipboardOnly) {
    using askai::Assistant;
    Meeting m = meetingFixture();
    m.summary = "short secret notes";
    m.transcript = {line(0, "Ana", "confidential")};
    struct Case {
        Assistant assistant;
        bool installed;
        std::string opened;  // application or URL
        std::string hint;
    } cases[] = {
        {Assistant::chatGPT, true, "app:com.openai.chat", "Copied. In ChatGPT, start a new chat and press Ctrl+V."},
        {Assistant::claude, true, "app:com.anthropic.claudefordesktop",
         "Copied. In Claude, start a new chat and press Ctrl+V."},
        // A short meeting would fit into an address; it still opens the bare page.
        {Assistant::claude, false, "url:https://claude.ai/new", "Copied. Press Ctrl+V in the Claude chat box."},
        {Assistant::chatGPT, false, "url:https://chatgpt.com/", "Copied. Press Ctrl+V in the ChatGPT chat box."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        // The callbacks are given by position: copy text, look up an application, open an
        // application, open an address. The lookup logs nothing, so the log holds just the visible
        // actions.
        askai::Desktop desktop{
            [&](const std::string& text) { log.push_back("copy:" + text); },
            [&](const std::string& id) { return c.installed ? std::optional<std::string>(id) : std::nullopt; },
            [&](const std::string& app) { log.push_back("app:" + app); },
            [&](const std::string& url) { log.push_back("url:" + url); },
        };
        EXPECT_EQ(askai::open(c.assistant, m, true, desktop), c.hint);
        // Exactly one copy and one opening: an installed application must not open the web page as
        // well. The ASSERT also guards the indexing below.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], "copy:" + askai::prompt(m, true));  // copied before anything opens
        EXPECT_EQ(log[1], c.opened);
        // Neither a query parameter nor transcript text may appear in what is opened.
        EXPECT_EQ(log[1].find("q="), std::string::npos);
        EXPECT_EQ(log[1].find("confidential"), std::string::npos);
    }
    // An unknown raw value gives nullopt, and the all-lower-case spelling is one.
    EXPECT_EQ(Assistant::fromRawValue("chatgpt"), std::nullopt);
    EXPECT_EQ(Assistant(Assistant::chatGPT).displayName(), "ChatGPT");
}

}  // namespace
}  // namespace ostrel
