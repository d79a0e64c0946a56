/*
 * Checks the way from a meeting's tracks to its transcript, from the bottom up. The plain tests
 * hand made-up words and lines to the helpers that group, label, filter and merge them. The
 * DispatchTest cases encode two tracks, choose a provider through defaults and run the whole
 * transcribe() call, most often against a scripted HTTP server. Scripted times count from the
 * start of the trimmed speech file, so expected times add the track's offset and the lead that was
 * cut. Several cases also compare the folder's listing afterwards, so a stray file there breaks
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>

#include "app/core/ai/tests/AIFixture.h"
#include "app/core/transcription/LocalTranscriber.h"
#include "app/core/transcription/SpeechUpload.h"
#include "app/core/transcription/Transcriber.h"
#include "app/core/transcription/TranscriptionError.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/RawHttpServer.h"
#include "StandInModels.h"

using namespace ostrel;
using Word = Transcriber::Word;
using testsupport::RawHttpServer;

namespace {

Word word(std::string text, double start, double end, std::optional<std::string> speaker = std::nullopt) {
    return {std::move(text), start, end, "word", std::move(speaker)};
}

TranscriptSegment line(double start, double end, std::string text, std::string speaker = "S") {
    return {UUID(), start, end, std::move(speaker), std::move(text)};
}

struct Expected {
    double start, end;
    std::string speaker, text;
};

// ASSERT_EQ leaves just this helper when the counts differ, which keeps the loop from reading past
// the shorter list; the calling test goes on. The tolerance covers rounding from adding the offset
// to a word's time.
void expectLines(const std::vector<TranscriptSegment>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].start, want[i].start, 1e-9) << i;
        EXPECT_NEAR(got[i].end, want[i].end, 1e-9) << i;
        EXPECT_EQ(got[i].speaker, want[i].speaker) << i;
        EXPECT_EQ(got[i].text, want[i].text) << i;
    }
}

// One speaker talking from 0 s in words of 0.4 s every 0.5 s for `seconds`; the word at `dotAt`
// ends a sentence.
std::vector<Word> monologue(double seconds, double dotAt) {
    std::vector<Word> words;
    // Steps of 0.5 are exact in binary, so the split test can compare 46.5 with plain equality. A
    // dotAt of -1 matches no word and gives speech without a sentence end.
    for (double t = 0; t < seconds; t += 0.5) words.push_back(word(std::abs(t - dotAt) < 1e-9 ? " end." : " w", t, t + 0.4, "a"));
    return words;
}

}  // namespace

TEST(Transcriber, GroupsWordsIntoLines) {
    struct Case { const char* name; std::vector<Word> words; double offset; std::vector<Expected> want; };
    // The offset shifts a word's times: with offset 10, a word ending at 0.9 ends its line at
    // 10.9. The blank word at 5 s comes more than 1.5 s after 1.4 s and would open a line of its
    // own, but a line of white space is not kept. Where " c" at 9 has no end, its line starts and
    // ends at 9 + 1 = 10.
    const Case cases[] = {
        {"speaker change",
         {word(" Hello", 0, 0.4, "speaker_0"), word(" there", 0.5, 0.9, "speaker_0"), word(" Hi", 1.0, 1.2, "speaker_1")}, 10,
         {{10, 10.9, "Speaker 1", "Hello there"}, {11, 11.2, "Speaker 2", "Hi"}}},
        {"pause of 1.6 s splits", {word(" a", 0, 1), word(" b", 2.6, 3)}, 0, {{0, 1, "Speaker", "a"}, {2.6, 3, "Speaker", "b"}}},
        {"pause of exactly 1.5 s does not", {word(" a", 0, 1), word(" b", 2.5, 3)}, 0, {{0, 3, "Speaker", "a b"}}},
        {"spacing joins, other kinds are skipped, a line needs text",
         {Word{" ", 0, 0, "spacing", {}}, word("a", 0, 1), Word{" ", 1, 1, "spacing", {}}, Word{"(laughs)", 1, 2, "audio_event", {}},
          word("b", 1.2, 1.4), word("\t ", 5, 6)},
         0, {{0, 1.4, "Speaker", "a b"}}},
        {"a word without times starts where the line ends",
         {word("a", 1, 2), Word{" b", {}, {}, {}, {}}, Word{" c", 9, {}, {}, {}}}, 1,
         {{2, 1, "Speaker", "a b"}, {10, 10, "Speaker", "c"}}},
        {"an absent speaker differs from a present one", {word("a", 0, 1, "speaker_0"), word(" b", 1, 2)}, 0,
         {{0, 1, "Speaker 1", "a"}, {1, 2, "Speaker", "b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectLines(Transcriber::segments(c.words, c.offset, &Transcriber::speakerLabel), c.want);
    }

    // 50 s of speech: whole unless a sentence ends once the line is past 45 s.
    EXPECT_EQ(Transcriber::segments(monologue(50, -1), 0, &Transcriber::speakerLabel).size(), 1u);
    EXPECT_EQ(Transcriber::segments(monologue(50, 30), 0, &Transcriber::speakerLabel).size(), 1u);
    // The sentence ends at 46.4 s, past the 45 s mark, so the next word at 46.5 s opens a second
    // line; the one ending at 30.4 s above came too early to split.
    auto split = Transcriber::segments(monologue(50, 46), 0, &Transcriber::speakerLabel);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_TRUE(split[0].text.ends_with("end."));
    EXPECT_EQ(split[1].start, 46.5);
}

TEST(Transcriber, SpeakerLabels) {
    struct Case { std::optional<std::string> id; const char* want; };
    // The digits of an id are joined and one is added, so "s1p2" gives 12 and then 13. An id
    // without digits, one too large for the number type and the largest 64-bit value, where adding
    // one would overflow, fall back to the plain label.
    for (const auto& c : {Case{std::nullopt, "Speaker"}, Case{"speaker_0", "Speaker 1"}, Case{"s1p2", "Speaker 13"},
                          Case{"speaker", "Speaker"}, Case{"speaker_99999999999999999999", "Speaker"},
                          Case{"speaker_9223372036854775807", "Speaker"}})
        EXPECT_EQ(Transcriber::speakerLabel(c.id), c.want) << c.id.value_or("none");

    // "c" comes first but has the fewest entries, so order of appearance cannot explain the names
    // below: "a" with 50 is the owner, then "b" with 20 and "c" with 5 are numbered.
    std::vector<std::optional<std::string>> ids;
    for (auto [id, n] : {std::pair{"c", 5}, {"a", 50}, {"b", 20}})
        for (int i = 0; i < n; ++i) ids.emplace_back(id);
    ids.emplace_back(std::nullopt);
    auto room = Transcriber::nameMicSpeakers(ids, "Ada", true);
    EXPECT_EQ(room("a"), "Ada");
    EXPECT_EQ(room("b"), "In the room 1");
    EXPECT_EQ(room("c"), "In the room 2");
    // A missing speaker, or an id that was not in the list, goes to the owner instead of getting a
    // new number.
    EXPECT_EQ(room(std::nullopt), "Ada");
    EXPECT_EQ(room("unknown"), "Ada");
    auto one = Transcriber::nameMicSpeakers({"x", "x"}, "Ada", true);
    EXPECT_EQ(one("x"), "Ada");
    auto justMe = Transcriber::nameMicSpeakers(ids, "Ada", false);
    EXPECT_EQ(justMe("b"), "Ada");
    EXPECT_EQ(justMe(std::nullopt), "Ada");
}

TEST(Transcriber, DropsEchoesOfTheCall) {
    const std::vector<TranscriptSegment> system{line(10, 14, "One two, three FOUR six!"), line(30, 31, "Sveiki")};
    struct Case { const char* name; TranscriptSegment mic; bool kept; };
    // A short line needs all its words in the call's line and a start close to it: "four" is
    // dropped at 11, 1.0 s after 10, and kept at 11.5. A longer line needs a share: 4 of 5 words
    // is 0.8 and drops it, 3 of 5 is 0.6 and keeps it. There is slack past the end at 14 s: 15.5
    // still counts, 16.1 does not.
    const Case cases[] = {
        {"one word 1.0 s after", line(11, 11.5, "four"), false},
        {"one word 1.5 s after", line(11.5, 12, "four"), true},
        {"two words, one unheard", line(10.5, 11, "four five"), true},
        {"other letters count as words", line(30.2, 30.6, "sveiki!"), false},
        {"no words at all", line(10, 10.5, "…"), true},
        {"share 0.8 of five words overlapping", line(15.5, 17, "one two three four five"), false},
        {"share 0.6 stays", line(15.5, 17, "one two three seven five"), true},
        {"share 0.8 but 2 s past the line", line(16.1, 17, "one two three four five"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transcriber::dropEchoes({c.mic}, system).size(), c.kept ? 1u : 0u) << c.name;
    // Lower-casing has to reach past ASCII and the hyphen has to split, so both spellings of the
    // first word become one entry.
    EXPECT_EQ(Transcriber::wordSet("Ąžuolas, 2x ĄŽUOLAS-medis"), (std::set<std::string>{"ąžuolas", "2x", "medis"}));
}

TEST(Transcriber, MergeKeepsSystemLinesFirstOnEqualStarts) {
    // Neither input is sorted, so the merge orders by start itself: 0.5, 1, 5, 5. At the tie the
    // system line comes first.
    auto merged = Transcriber::merge({line(5, 6, "s1", "sys"), line(1, 2, "s0", "sys")},
                                     {line(5, 6, "m1", "me"), line(0.5, 1, "m0", "me")});
    std::vector<std::string> texts;
    for (const auto& l : merged) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"m0", "s0", "s1", "m1"}));
}

TEST(LocalTranscriber, LooksLithuanian) {
    auto letters = [](int plain, int marked, const std::string& mark = "ą") {
        std::string s;
        for (int i = 0; i < plain; ++i) s += i % 10 == 9 ? "a " : "a";
        for (int i = 0; i < marked; ++i) s += mark;
        return s;
    };
    struct Case { std::string text; bool want; };
    // The answer turns to yes somewhere between 1 % and 2 % of marked letters: 2 of 100 is enough,
    // 1 of 100 is not. A text of 40 letters is too short to judge even when all are marked, while
    // 41 letters with one marked, 2.4 %, will do.
    const Case cases[] = {
        {letters(98, 2), true},     {letters(99, 1), false},
        {letters(0, 40), false},    {letters(40, 1), true},
        {letters(40, 1, "a\xcc\xa8"), true},  // a with a combining ogonek is "ą"
        {letters(40, 1, "Ž"), true},
        {letters(99, 0) + "1234567890 .,!?" + "ž", false},
    };
    for (const auto& c : cases) EXPECT_EQ(looksLithuanian(c.text), c.want) << c.text;
}

TEST(LocalTranscriber, SpeakerOfAWord) {
    const std::vector<LocalTranscriber::SpeakerSpan> spans{{5, 9, "speaker_0"}, {9, 10, "speaker_1"}, {11, 12, "speaker_2"}};
    struct Case { double start, end; std::optional<std::string> want; };
    // The word from 8 to 10 shares 1 s with each of the first two spans, and the earlier wins.
    // Without overlap the nearest span is taken: 10.5 to 10.9 lies 0.5 s after the second and 0.1
    // s before the third.
    for (const auto& c : {Case{8, 10, "speaker_0"}, Case{10.2, 10.6, "speaker_1"}, Case{10.5, 10.9, "speaker_2"},
                          Case{0, 1, "speaker_0"}, Case{20, 30, "speaker_2"}})
        EXPECT_EQ(LocalTranscriber::speakerOf(c.start, c.end, spans), c.want) << c.start;
    EXPECT_EQ(LocalTranscriber::speakerOf(1, 2, {}), std::nullopt);
    const std::vector<LocalTranscriber::SpeakerSpan> apart{{5, 9, "speaker_0"}, {11, 12, "speaker_1"}};
    EXPECT_EQ(LocalTranscriber::speakerOf(10.0, 10.4, apart), "speaker_1");
    EXPECT_EQ(LocalTranscriber::speakerOf(9.8, 10.2, apart), "speaker_0") << "equal distances: the earlier";
}

namespace {

// A meeting folder with two tracks of speech between pauses, encoded as the recorder does.
class DispatchTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        replaceTranscriptionSession(nullptr);
        defaults->set("notesMode", "cloud");
        defaults->set("myName", "Ada");
        keychain->write("elevenlabs-api-key", "xi-key");
        keychain->write("openai-api-key", "sk-key");
        track("system.m4a", "Good morning everyone, shall we begin?");
        track("mic.m4a", "Yes, I have the numbers ready.");
    }
    void TearDown() override {
        replaceTranscriptionSession(nullptr);
        AITest::TearDown();
    }

    // 3 s of quiet, the speech, 3 s of quiet.
    void track(const std::string& name, const std::string& text) {
        auto speech = testsupport::makeSpeech(dir / (name + ".speech.wav"), text, 16000);
        // adelay counts in milliseconds and apad in seconds, so both pads are 3 s; the expected
        // start times in the tests rest on this.
        testsupport::ffmpeg({"-i", speech, "-af", "adelay=3000,apad=pad_dur=3", "-c:a", "aac", "-b:a", "64k", dir / name});
        // The scratch file lies in the meeting folder, so it has to go before a test compares the
        // listing with tracksOnly.
        std::filesystem::remove(speech);
    }
    void pointAt(const RawHttpServer& raw) {
        auto endpoints = ServiceEndpoints::current();
        endpoints.elevenLabs = raw.baseUrl() + "/elevenlabs";
        endpoints.openAI = raw.baseUrl() + "/openai";
        ServiceEndpoints::replace(endpoints);
    }
    std::vector<std::string> folderFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir dir{"meeting"};
    // Members are initialised in order of declaration, so dir has to stay above these paths.
    std::filesystem::path system = dir / "system.m4a", mic = dir / "mic.m4a";
    const std::vector<std::string> tracksOnly{"mic.m4a", "system.m4a"};
};

}  // namespace

TEST_F(DispatchTest, ElevenLabsLinesOnTheMeetingsTimeLine) {
    defaults->set("transcriptionProvider", "elevenLabs");
    platform::log::ScopedCapture log;
    RawHttpServer raw([](const RawHttpServer::Request& r) {
        if (r.body.find("filename=\"call-speech.m4a\"") != std::string::npos)
            return std::pair{200, std::string(R"({"words":[{"text":"Good","start":0.5,"end":0.8,"type":"word","speaker_id":"speaker_0"},)"
                                              R"({"text":" ","type":"spacing"},{"text":"morning.","start":0.9,"end":1.3,"type":"word","speaker_id":"speaker_0"}]})")};
        // "Yes" ends at 0.3 and "morning" starts at 1.9, a pause of 1.6 s, so they form two lines
        // and the echo check can drop the second alone. It lies at 0.5 + 2.6 + 1.9 = 5.0 s, next
        // to the call's line at 5.1 s.
        return std::pair{200, std::string(R"({"language_code":"lit","words":[{"text":"Yes","start":0.1,"end":0.3,"speaker_id":"speaker_3"},)"
                                          R"({"text":"morning","start":1.9,"end":2.1,"speaker_id":"speaker_3"}]})")};
    });
    pointAt(raw);
    auto out = Transcriber{}.transcribe(system, 2.0, mic, 0.5, TranscriptLanguage::automatic, "Ada", false);
    EXPECT_EQ(out.language, "lit") << "the system answer has none";
    // The speech starts 3 s in; the trimmer keeps 0.4 s before it, so speech-file time t lies
    // at about 2.6 + t in the track.
    ASSERT_EQ(out.segments.size(), 2u) << "the microphone's lone \"morning\" echoes the call";
    // The microphone's line at about 3.2 s comes before the call's at 5.1 s. After the swap the
    // call's line is at index 0, which is why the order check below expects index 1 to start
    // earlier.
    std::swap(out.segments[0], out.segments[1]);
    EXPECT_EQ(out.segments[0].speaker, "Speaker 1");
    EXPECT_EQ(out.segments[0].text, "Good morning.");
    EXPECT_NEAR(out.segments[0].start, 2.0 + 2.6 + 0.5, 0.1);
    EXPECT_NEAR(out.segments[0].end, 2.0 + 2.6 + 1.3, 0.1);
    EXPECT_EQ(out.segments[1].speaker, "Ada");
    EXPECT_EQ(out.segments[1].text, "Yes");
    EXPECT_NEAR(out.segments[1].start, 0.5 + 2.6 + 0.1, 0.1);
    EXPECT_LT(out.segments[1].start, out.segments[0].start) << "sorted by start";

    const auto requests = raw.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        // With the last argument false, speakers are told apart on the system track and not on the
        // microphone, whose lines go to "Ada".
        const bool isSystem = r.body.find("call-speech.m4a") != std::string::npos;
        EXPECT_NE(r.body.find(std::string("name=\"diarize\"\r\n\r\n") + (isSystem ? "true" : "false")), std::string::npos);
        EXPECT_EQ(r.body.find("language_code"), std::string::npos);
    }
    EXPECT_EQ(folderFiles(), tracksOnly) << "the speech-only files are gone";
    for (const auto& e : log.entries())
        for (const char* secret : {"xi-key", "Good", "morning", "Yes"})
            EXPECT_EQ(e.message.find(secret), std::string::npos) << e.message;
}

TEST_F(DispatchTest, OpenAILinesAndLabels) {
    defaults->set("transcriptionProvider", "openAI");
    RawHttpServer raw([](const RawHttpServer::Request& r) {
        if (r.body.find("filename=\"system-upload-0.m4a\"") != std::string::npos)
            return std::pair{200, std::string(R"({"segments":[{"start":0.5,"end":1.5,"text":"Good morning","speaker":"B"},)"
                                              R"({"start":1.6,"end":2,"text":"everyone","speaker":"A"},{"start":2.1,"end":2.5,"text":"again","speaker":"B"}]})")};
        return std::pair{200, std::string(R"({"segments":[{"start":0.2,"end":0.9,"text":"good morning","speaker":"A"},)"
                                          R"({"start":1,"end":1.5,"text":"Yes I have it","speaker":"A"}]})")};
    });
    pointAt(raw);
    auto out = Transcriber{}.transcribe(system, 0, mic, 0, TranscriptLanguage::en, "Ada", true);
    EXPECT_EQ(out.language, std::nullopt);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& l : out.segments) got.emplace_back(l.speaker, l.text);
    // Letters are numbered by first appearance in the system track, so B is 1 and A is 2. Both
    // tracks have offset 0 and the same lead, so the lines interleave by their scripted starts:
    // 0.5, 1, 1.6, 2.1. The microphone's "good morning" starts 0.3 s from the call's and is
    // dropped.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"Speaker 1", "Good morning"}, {"Ada", "Yes I have it"}, {"Speaker 2", "everyone"}, {"Speaker 1", "again"}}))
        << "the microphone's echo of the call is dropped";
    EXPECT_EQ(folderFiles(), tracksOnly) << "no speech-only file or upload part stays";
}

TEST_F(DispatchTest, FailuresEndTheCallAndLeaveNoFiles) {
    defaults->set("transcriptionProvider", "elevenLabs");
    {
        RawHttpServer raw([](const RawHttpServer::Request& r) {
            if (r.body.find("call-speech.m4a") != std::string::npos) return std::pair{200, std::string(R"({"words":[]})")};
            return std::pair{500, std::string("mic failed")};
        });
        pointAt(raw);
        EXPECT_EQ(errorText([&] { Transcriber{}.transcribe(system, 0, mic, 0, TranscriptLanguage::en, "Ada", false); }),
                  "Transcription failed: HTTP 500 mic failed");
        EXPECT_EQ(folderFiles(), tracksOnly);
    }
    // The system track cannot be read after the microphone's was trimmed: its speech file goes too.
    testsupport::writeFile(dir / "broken" / "system.m4a", "");
    // The server ended with the block above, so this call has to fail while reading, before an
    // upload. The folder now also holds "broken", so the next check asks for one file instead of
    // comparing the listing.
    EXPECT_THROW(Transcriber{}.transcribe(dir / "broken" / "system.m4a", 0, mic, 0, TranscriptLanguage::en, "Ada", false),
                 platform::Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "mic-speech.m4a"));

    EXPECT_THROW(Transcriber{}.transcribe(std::nullopt, 0, std::nullopt, 0, TranscriptLanguage::en, "Ada", false),
                 TranscriptionError);
    // A track without speech is an empty result and no error; nothing is uploaded, so no server is
    // needed.
    auto quiet = testsupport::makeTone(dir / "quiet.wav", 0, 3);
    auto out = Transcriber{}.transcribe(quiet, 0, std::nullopt, 0, TranscriptLanguage::en, "Ada", false);
    EXPECT_TRUE(out.segments.empty());
    EXPECT_EQ(out.language, std::nullopt);
}

// A provider that echoes the key it was sent: the error that is shown and stored in the meeting's
// record carries no part of it.
TEST_F(DispatchTest, AKeyEchoedInAnErrorBodyIsRedacted) {
    keychain->write("elevenlabs-api-key", "xi-b1f7c76e01285b9fded361e0d77dfa7e");
    keychain->write("openai-api-key", "lk-proj-5d8925676647adfcc9ab893add63e5de");
    RawHttpServer raw([](const RawHttpServer::Request& r) {
        std::string key;
        for (const char* header : {"xi-api-key: ", "Authorization: Bearer "})
            if (auto at = r.head.find(header); at != std::string::npos) {
                at += std::strlen(header);
                // The key runs to the end of its header line. If that header is the last one, find
                // gives npos and substr goes on to the end of the head.
                key = r.head.substr(at, r.head.find('\r', at) - at);
            }
        return std::pair{401, R"({"detail":"Invalid key )" + key + R"( for this account"})"};
    });
    pointAt(raw);
    for (const char* provider : {"elevenLabs", "openAI"}) {
        defaults->set("transcriptionProvider", provider);
        const auto text = errorText([&] { Transcriber{}.transcribe(system, 0, mic, 0, TranscriptLanguage::en, "Ada", false); });
        EXPECT_NE(text.find("HTTP 401"), std::string::npos) << text;
        EXPECT_NE(text.find("Invalid key [redacted] for this account"), std::string::npos) << text;
        // The keys are searched without their prefixes, so a redaction that leaves the tail
        // standing fails too.
        for (const char* secret : {"b1f7c76e01285b9fded361e0d77dfa7e", "5d8925676647adfcc9ab893add63e5de"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
}

TEST_F(DispatchTest, LithuanianOnTheMachineGoesToElevenLabs) {
    // The setting asks for the local recognizer, yet with the key and the cloud mode from SetUp,
    // Lithuanian goes to the service with its language code.
    defaults->set("transcriptionProvider", "local");
    RawHttpServer raw([](const RawHttpServer::Request&) {
        return std::pair{200, std::string(R"({"language_code":"lit","words":[{"text":"Labas","start":0.5,"end":0.9}]})")};
    });
    pointAt(raw);
    auto out = Transcriber{}.transcribe(system, 0, std::nullopt, 0, TranscriptLanguage::lt, "Ada", false);
    EXPECT_EQ(out.language, "lit");
    ASSERT_EQ(out.segments.size(), 1u);
    EXPECT_EQ(raw.requests().size(), 1u);
    EXPECT_NE(raw.requests()[0].body.find("name=\"language_code\"\r\n\r\nlt\r\n"), std::string::npos);
}

TEST_F(DispatchTest, OnTheMachine) {
    StandInModels models;
    platform::log::ScopedCapture log;
    defaults->set("transcriptionProvider", "local");
    keychain->write("elevenlabs-api-key", "");
    defaults->set("notesMode", "local");
    auto out = Transcriber{}.transcribe(system, 5.0, mic, 0, TranscriptLanguage::automatic, "Ada", false);
    EXPECT_EQ(out.language, "eng");
    // Each track's speech-only file starts 0.4 s before its speech, which starts 3 s in; the
    // recognizer hears "hello" near 0.4 s and "world" near 2 s of each.
    ASSERT_GE(out.segments.size(), 2u);
    EXPECT_EQ(out.segments[0].speaker, "Ada");
    EXPECT_TRUE(out.segments[0].text.starts_with("hello")) << out.segments[0].text;
    EXPECT_NEAR(out.segments[0].start, 2.6 + 0.4, 0.15);
    // The 5 s offset separates the tracks: the microphone's words lie near 3.0 and 4.6 s, the
    // system's from 5 + 2.6 + 0.4 = 8.0 s on. That distance also keeps the equal words from
    // counting as echoes. Texts are joined because "hello world" may come as one line or two.
    std::string micText, systemText;
    for (const auto& l : out.segments) {
        if (l.start < 5.0) {
            EXPECT_EQ(l.speaker, "Ada");
            micText += l.text + " ";
        } else {
            EXPECT_TRUE(l.speaker.starts_with("Speaker ")) << l.speaker;
            EXPECT_GE(l.start, 5.0 + 2.6 + 0.3);
            systemText += l.text + " ";
        }
    }
    EXPECT_EQ(micText, systemText);
    EXPECT_EQ(micText, "hello world ") << micText;
    EXPECT_EQ(folderFiles(), tracksOnly);
    bool timed = false;
    for (const auto& e : log.entries()) {
        timed |= e.message.starts_with("Transcribed ") && e.message.find(" of audio on this computer in ") != std::string::npos;
        EXPECT_EQ(e.message.find("hello"), std::string::npos) << "no words in the log: " << e.message;
    }
    EXPECT_TRUE(timed);
}

TEST(Transcriber, TemporaryFileNames) {
    // The whole name has to match: a track prefix, "-speech" or "-upload-" with a number, an
    // optional ".finishing", then ".m4a".
    for (const char* name : {"mic-speech.m4a", "call-speech.m4a", "system-upload-0.m4a", "mic-upload-12.m4a",
                             "mic-speech.finishing.m4a", "system-upload-3.finishing.m4a"})
        EXPECT_TRUE(Transcriber::isTemporaryFile(name)) << name;
    // Near misses, such as the tracks themselves, another extension or an upload without a plain
    // number. Taking one for temporary would let the clean-up delete a file that has to stay.
    for (const char* name : {"system.m4a", "mic.m4a", "meeting.json", "meeting.mp4", "video-1.mp4", "mic-speech.wav",
                             "mic-speech.m4a.txt", "my mic-speech.m4a", "mic-upload.m4a", "mic-upload-.m4a",
                             "mic-upload-1a.m4a", "system.finishing.m4a", "mic-speech.finishing.wav", ".meeting.json.a1b2c3"})
        EXPECT_FALSE(Transcriber::isTemporaryFile(name)) << name;
}

// What each provider writes beside the tracks while it runs (looked at during its upload) is what
// a crash would leave: every such file is known as temporary and cleared, and nothing else is,
// not even a track named like a temporary file.
TEST_F(DispatchTest, WhatATranscriptionCutShortLeavesIsCleared) {
    for (const char* provider : {"elevenLabs", "openAI"}) {
        SCOPED_TRACE(provider);
        defaults->set("transcriptionProvider", provider);
        // The handler fills the set on the server's thread, so both sides lock. Set and mutex are
        // declared before the server, so it is destroyed first, while they still exist.
        std::mutex m;
        std::set<std::string> written;
        RawHttpServer raw([&](const RawHttpServer::Request&) {
            std::lock_guard lock(m);
            // The speech files are gone once the call returns, so the listing is taken here,
            // before the answer goes out.
            for (const auto& name : folderFiles()) written.insert(name);
            return std::pair{200, std::string(R"({"words":[],"segments":[]})")};
        });
        pointAt(raw);
        Transcriber{}.transcribe(system, 0, mic, 0, TranscriptLanguage::en, "Ada", false);
        std::lock_guard lock(m);
        for (const auto& name : tracksOnly) written.erase(name);
        EXPECT_TRUE(written.count("call-speech.m4a") && written.count("mic-speech.m4a"));
        if (std::string(provider) == "openAI") {
            EXPECT_TRUE(written.count("system-upload-0.m4a"));
        }

        for (const auto& name : written) {
            EXPECT_TRUE(Transcriber::isTemporaryFile(name)) << name;
            testsupport::writeFile(dir / name, "left by a crash");
        }
        testsupport::writeFile(dir / "notes.txt", "the user's");
        testsupport::writeFile(dir / "mic-upload-7.m4a" / "kept", "a folder, not a file");
        Meeting meeting;
        meeting.systemAudioFile = "system.m4a";
        meeting.micAudioFile = "mic-speech.m4a";  // a track, whatever its name
        Transcriber::removeLeftovers(meeting, dir.path());
        // mic-speech.m4a stays because the meeting names it as a track; mic.m4a stays because its
        // name is not temporary, though the meeting does not mention it.
        EXPECT_EQ(folderFiles(), (std::vector<std::string>{"mic-speech.m4a", "mic-upload-7.m4a", "mic.m4a", "notes.txt",
                                                           "system.m4a"}));
        // Removed for the second provider: notes.txt would otherwise be listed during its upload
        // and fail the name check.
        std::filesystem::remove(dir / "mic-speech.m4a");
        std::filesystem::remove(dir / "notes.txt");
        std::filesystem::remove_all(dir / "mic-upload-7.m4a");
    }
}
