#include <gtest/gtest.h>

#include "app/core/ai/AIPrompts.h"
#include "app/core/ai/tests/AIFixture.h"

using namespace ostrel;
using testsupport::HttpResponse;

namespace {

Meeting bareMeeting() {
    Meeting m;
    m.title = "Sync";
    m.platform = Platform::teams;
    m.startedAt = *parseISO8601("2025-03-04T10:00:00Z");
    return m;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto end = text.find('\n'); ; end = text.find('\n', start)) {
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

}  // namespace

using Prompts = SettingsTest;

TEST_F(Prompts, HeaderOfABareMeetingHasSixLines) {
    auto header = lines(meetingHeader(bareMeeting()));
    ASSERT_EQ(header.size(), 6u);
    EXPECT_EQ(header[0], "<meeting>");
    EXPECT_EQ(header[1], "Title: Sync");
    EXPECT_EQ(header[2], "Platform: Microsoft Teams");
    // Full date and short time in Vilnius (UTC+2 in March), en_US.
    EXPECT_TRUE(header[3].starts_with("Date: Tuesday, March 4, 2025 at 12:00")) << header[3];
    EXPECT_EQ(header[4], "The person who recorded this is labelled \"Me\" in the transcript.");
    EXPECT_EQ(header[5], "</meeting>");
}

TEST_F(Prompts, HeaderWithEveryOptionalLine) {
    defaults->set("myName", "  Ana \t");
    auto m = bareMeeting();
    m.organizer = "";
    m.attendees = {{"Bo", "bo@x.io"}, {std::nullopt, "cy@x.io"}, {}, {"", "e@x.io"}};
    m.agenda = "Line 1\nLine 2";
    auto header = lines(meetingHeader(m));
    ASSERT_EQ(header.size(), 11u);
    EXPECT_EQ(header[4], "Organiser: ");
    EXPECT_EQ(header[5], "Attendees: Bo, cy@x.io, Unknown, ");
    EXPECT_EQ(header[6], "The person who recorded this is labelled \"Ana\" in the transcript.");
    EXPECT_EQ(header[7], "Invite notes:");
    EXPECT_EQ(header[8], "Line 1");
    EXPECT_EQ(header[9], "Line 2");
}

TEST_F(Prompts, NotesTexts) {
    auto instructions = notesInstructions(OutputLanguage::german);
    EXPECT_TRUE(instructions.starts_with("You write meeting notes from a transcript. The transcript comes from "));
    EXPECT_NE(instructions.find("use their name. Write in German, whatever language the meeting was held in. Use "
                                "Markdown with these sections in this order:\n\n## Summary\n"),
              std::string::npos);
    EXPECT_NE(instructions.find("## Action items\nA checklist, one per line: \"- [ ] Owner: task (due date if "
                                "stated)\". Use \"Unassigned\" when no owner was given. Write \"None recorded.\" if "
                                "there were none.\n\n## Open questions\n"),
              std::string::npos);
    EXPECT_TRUE(instructions.ends_with("\n\nBe concrete and faithful to the transcript. Do not invent owners, dates "
                                       "or numbers."));
    EXPECT_EQ(lines(instructions).size(), 18u);

    auto m = bareMeeting();
    m.transcript = {{UUID(), 3725.9, 3727, "Speaker 1", "Hi."}, {UUID(), 4, 5, "Me", "Yo."}};
    EXPECT_EQ(notesUserText(m), meetingHeader(m) +
                                    "\n\n<transcript>\n[01:02:05] Speaker 1: Hi.\n[00:00:04] Me: Yo.\n</transcript>");
}

TEST_F(Prompts, TranslationInstructions) {
    EXPECT_EQ(translationInstructions(OutputLanguage::lithuanian),
              "You translate meeting transcript lines into Lithuanian. Each input line is \"<n>|<text>\". Return "
              "exactly one output line per input line, in the same order, as \"<n>|<translation>\". Keep the "
              "numbering. If a line is already in Lithuanian, return it unchanged. Translate naturally, as a "
              "professional interpreter would, keeping names, numbers and technical terms accurate. Output nothing "
              "else.");
}

TEST(TranslationAnswer, LinesAreReadByTheirNumber) {
    struct Case { const char* line; std::size_t index; const char* stored; };
    for (auto c : {Case{" 7 | Hallo ", 7, "Hallo"}, Case{"7|a|b", 7, "a|b"}, Case{"7||b", 7, "|b"},
                   Case{"|7|x", 7, "x"}, Case{"7|", 7, "src7"}, Case{"|7", 7, "src7"}, Case{"seven|x", 7, "src7"},
                   Case{"+7|x", 7, "x"}, Case{"\t8\t|x", 8, "x"}, Case{"-1|x", 1, "src1"}, Case{"1.0|x", 1, "src1"},
                   Case{"99999999999999999999|x", 1, "src1"}, Case{"400|x", 1, "src1"}, Case{"9|x", 9, "src9"}}) {
        std::vector<std::string> result;
        for (int i = 0; i < 10; ++i) result.push_back("src" + std::to_string(i));
        applyTranslationAnswer(c.line, {0, 1, 2, 3, 4, 5, 6, 7, 8}, result);
        EXPECT_EQ(result[c.index], c.stored) << c.line;
    }
    std::vector<std::string> result{"a", "b", "c"};
    applyTranslationAnswer("0|x\n\n\n2|z\n0|y", {0, 1, 2}, result);
    EXPECT_EQ(result, (std::vector<std::string>{"y", "b", "z"})) << "blank lines skipped, the later line wins";
}

TEST(TranslationBatches, ConsecutiveBatchesOf150) {
    EXPECT_TRUE(indexBatches(0).empty());
    auto batches = indexBatches(301);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].front(), 0u);
    EXPECT_EQ(batches[1].front(), 150u);
    EXPECT_EQ(batches[2], (std::vector<std::size_t>{300}));
}

using Translation = AITest;

TEST_F(Translation, BatchesGoOutInOrderWithProgress) {
    keychain->write("anthropic-api-key", "sk-ant-api03-secretsecretsecret");
    std::vector<TranscriptSegment> segments;
    for (int i = 0; i < 151; ++i) segments.push_back({UUID(), double(i), double(i), "S", "line " + std::to_string(i)});
    segments[3].text = "two\nlines";
    server.route("POST", "/anthropic/v1/messages", [](const testsupport::HttpRequest& request) {
        auto prompt = nlohmann::json::parse(request.body)["messages"][0]["content"].get<std::string>();
        // Translates line 3 and 150, adds one for another batch's index and one unnumbered line.
        std::string answer = prompt.starts_with("0|") ? "3|drei\n150|wrong batch\nnonsense" : "150|last";
        return streamed({events({nlohmann::json{{"type", "content_block_delta"},
                                                {"delta", {{"type", "text_delta"}, {"text", answer}}}}
                                     .dump()})});
    });
    std::vector<double> progress;
    auto result = translateTranscript(segments, OutputLanguage::german, [&](double f) { progress.push_back(f); });

    ASSERT_EQ(server.requestCount(), 2u);
    auto first = nlohmann::json::parse(server.requests()[0].body);
    auto second = nlohmann::json::parse(server.requests()[1].body);
    EXPECT_EQ(first["system"], translationInstructions(OutputLanguage::german));
    EXPECT_EQ(first["output_config"]["effort"], "low");
    auto firstLines = lines(first["messages"][0]["content"]);
    EXPECT_EQ(firstLines.size(), 150u);
    EXPECT_EQ(firstLines[3], "3|two lines");
    EXPECT_EQ(second["messages"][0]["content"], "150|line 150");
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(result.size(), 151u);
    EXPECT_EQ(result[3], "drei");
    EXPECT_EQ(result[150], "last");
    EXPECT_EQ(result[4], "line 4");
}

TEST_F(Translation, EmptyTranscriptSendsNothingAndAFailedBatchFailsAll) {
    bool called = false;
    EXPECT_TRUE(translateTranscript({}, OutputLanguage::german, [&](double) { called = true; }).empty());
    EXPECT_FALSE(called);

    keychain->write("anthropic-api-key", "sk-ant-api03-secretsecretsecret");
    std::vector<TranscriptSegment> segments(151, TranscriptSegment{UUID(), 0, 0, "S", "x"});
    server.scriptNext("POST", "/anthropic/v1/messages", streamed({events({R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"0|y"}})"})}));
    server.scriptNext("POST", "/anthropic/v1/messages", HttpResponse::text(529, "overloaded"));
    std::vector<double> progress;
    EXPECT_EQ(errorText([&] { translateTranscript(segments, OutputLanguage::german, [&](double f) { progress.push_back(f); }); }),
              "AI request failed: HTTP 529 overloaded");
    EXPECT_EQ(progress, (std::vector<double>{0.5}));
}

TEST_F(Translation, NotesGoToTheCurrentProvider) {
    keychain->write("openai-api-key", "sk-proj-openaisecretopenaisecret");
    defaults->set("summaryLanguage", "French");
    server.scriptNext("POST", "/openai/v1/responses",
                      streamed({events({R"({"type":"response.output_text.delta","delta":"  ## Summary\n"})"})}));
    auto m = bareMeeting();
    EXPECT_EQ(writeMeetingNotes(m, OutputLanguage::greek), "## Summary");
    auto body = nlohmann::json::parse(server.requests().at(0).body);
    EXPECT_EQ(body["instructions"], notesInstructions(OutputLanguage::greek));
    EXPECT_EQ(body["input"], notesUserText(m));
    EXPECT_EQ(body["model"], "gpt-6.1-terra");
}
