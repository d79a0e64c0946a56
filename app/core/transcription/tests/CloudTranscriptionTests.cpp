/*
 * Tests the cloud transcription from the form's bytes up to whole uploads against local HTTP
 * servers. Form layout, failure messages and JSON decoding are tested without a network. The
 * CloudTest cases store keys and a small speech file, then upload through Transcriber: requests
 * compared byte for byte go to a RawHttpServer chosen with pointAt, the others to the fixture's
 * scripted server, directly or through the relay. The upload session is shared by the whole
 * process, so it is dropped before and after each of these cases.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "app/core/ai/AIError.h"
#include "app/core/ai/tests/AIFixture.h"
#include "app/core/transcription/SpeechUpload.h"
#include "app/core/transcription/Transcriber.h"
#include "app/core/transcription/TranscriptionError.h"
#include "platform/core/Sanitizers.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/RawHttpServer.h"

using namespace ostrel;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::RawHttpServer;

namespace {

// Speech uploads pointed at the local server, on a session of their own.
class CloudTest : public AITest {
protected:
    // The base fixture is set up first because the steps after it write to its keychain. Dropping
    // the session makes the next upload create a new one instead of reusing connections from an
    // earlier test.
    void SetUp() override {
        AITest::SetUp();
        replaceTranscriptionSession(nullptr);
        keychain->write("elevenlabs-api-key", "xi-secret-1");
        keychain->write("openai-api-key", "sk-secret-2");
        // The length is explicit because a C string would end at the leading NUL. The 30 bytes,
        // which include the literal's own closing NUL, hold a line break and a line starting with
        // two dashes, so a form that altered or cut binary audio would not match.
        testsupport::writeFile(speech, std::string("\0\x01m4a bytes\r\n--not-a-boundary", 30));
    }
    // The session goes first, while the fixture it was used with still stands.
    void TearDown() override {
        replaceTranscriptionSession(nullptr);
        AITest::TearDown();
    }

    // The boundary of a request's Content-Type.
    static std::string boundaryOf(const RawHttpServer::Request& r) {
        // The match refers into r.head instead of copying it, so the request must outlive m.
        // Without a match the test is marked failed and an empty boundary is returned; ASSERT
        // cannot be used here, as it needs a function returning void.
        std::smatch m;
        EXPECT_TRUE(std::regex_search(r.head, m, std::regex("\r\nContent-Type: multipart/form-data; boundary=([^\r]*)\r\n",
                                                             std::regex::icase)))
            << r.head;
        return m.size() > 1 ? m[1].str() : "";
    }
    static bool hasHeader(const RawHttpServer::Request& r, const std::string& line) {
        // The line breaks on both sides force a match of the whole line: "xi-api-key: xi-secret-1"
        // is not found in a head that has "xi-api-key: xi-secret-12". Case counts, unlike in
        // boundaryOf.
        return r.head.find("\r\n" + line + "\r\n") != std::string::npos;
    }
    // Every service's address at the raw server.
    void pointAt(const RawHttpServer& raw) {
        // Starts from the current addresses so that those not set here keep their values. The path
        // prefixes show up in the request line, as in "/elevenlabs/v1/speech-to-text", and tell
        // the services apart.
        auto endpoints = ServiceEndpoints::current();
        endpoints.elevenLabs = raw.baseUrl() + "/elevenlabs";
        endpoints.openAI = raw.baseUrl() + "/openai";
        ServiceEndpoints::replace(endpoints);
    }

    // The form a request must carry, built by hand.
    static std::string expectedForm(const std::string& boundary, std::vector<std::pair<std::string, std::string>> fields,
                                    const std::filesystem::path& file) {
        // The result is compared byte for byte, so fields must be passed in the order they are
        // sent, and the file part comes after them.
        std::string b;
        for (auto& [name, value] : fields)
            b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
             file.filename().string() + "\"\r\nContent-Type: audio/mp4\r\n\r\n" + testsupport::readFile(file) + "\r\n";
        // Two more dashes after the boundary mark the end of the form, where the other delimiters
        // have a line break.
        return b + "--" + boundary + "--\r\n";
    }

    // Must stay declared before speech, whose initializer uses it: members are initialized in the
    // order of their declaration.
    testsupport::TempDir dir{"cloud"};
    std::filesystem::path speech = dir / "call-speech.m4a";
};

}  // namespace

TEST(MultipartForm, LayoutIsByteExact) {
    testsupport::TempDir dir("form");
    // A NUL, a byte that is not valid UTF-8 and a line break: the file's content has to pass
    // through unescaped.
    testsupport::writeFile(dir / "a.m4a", std::string("\0\xff\r\n", 4));
    MultipartForm form("B");
    form.field("model_id", "scribe_v2");
    form.field("name", "ąčę");
    form.file("file", dir / "a.m4a", "audio/mp4");
    EXPECT_EQ(std::move(form).finish(),
              "--B\r\nContent-Disposition: form-data; name=\"model_id\"\r\n\r\nscribe_v2\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nąčę\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.m4a\"\r\n"
              "Content-Type: audio/mp4\r\n\r\n" + std::string("\0\xff\r\n", 4) + "\r\n--B--\r\n");
    // finish() spends the body but must leave the boundary, as the header can be asked for after
    // the body was taken.
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=B");

    MultipartForm a, b;
    // A UUID in upper case: groups of 8, 4, 4, 4 and 12 hexadecimal digits.
    EXPECT_TRUE(std::regex_match(a.boundary(), std::regex("trelisk-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << a.boundary();
    EXPECT_NE(a.boundary(), b.boundary());

    // The file has to be read before its part's header is appended. Otherwise the failure would
    // leave half a part in the form, and the next check would find more than the closing
    // delimiter.
    EXPECT_THROW(a.file("file", dir / "gone.m4a", "audio/mp4"), platform::Error);
    EXPECT_EQ(std::move(a).finish(), "--" + a.boundary() + "--\r\n") << "nothing of an unreadable file is kept";
}

TEST(SpeechUpload, FailureMessages) {
    // The change from x to y lies at 500, beyond the cut at 300, so the expected text is x alone.
    const std::string thousand = std::string(500, 'x') + std::string(500, 'y');
    // "é" written as e and a combining accent is one character.
    std::string accented;
    // Each character is 3 bytes and 2 code points, and there is one more than the limit. The
    // expected cut keeps 300 characters, which is 900 bytes; counting bytes would keep 100 of them
    // and counting code points 150.
    for (int i = 0; i < 301; ++i) accented += "e\xcc\x81";
    struct Case { int status; std::string body; bool relay; std::string want; };
    const Case cases[] = {
        {500, thousand, false, "HTTP 500 " + thousand.substr(0, 300)},
        {500, "short", true, "HTTP 500 short"},
        {402, "pay", true, "this month's usage limit has been reached."},
        {402, "pay", false, "HTTP 402 pay"},
        {401, "", true, "this computer's access has been revoked or has expired."},
        {401, "no", false, "HTTP 401 no"},
        {503, std::string("bad \xff utf"), false, "HTTP 503 "},
        {500, accented, false, "HTTP 500 " + accented.substr(0, 300 * 3)},
        {0, "", false, "HTTP 0 "},
    };
    // Both 401 and 402 appear with the relay on and off: only with it on does the fixed wording
    // replace the status and body. One invalid byte drops the body as a whole, not just from that
    // byte on.
    for (const auto& c : cases) EXPECT_EQ(speechFailureMessage(c.status, c.body, c.relay), c.want) << c.status;
}

TEST(Transcriber, DecodesElevenLabsAnswers) {
    // Only text is required of a word. The whole number 1 is accepted as a time, a null start
    // equals an absent one, and the unknown key "extra" is skipped.
    auto r = Transcriber::decodeElevenLabsResponse(
        R"({"language_code":"lit","extra":1,"words":[{"text":"Labas","start":0.5,"end":1,"type":"word","speaker_id":"speaker_0"},)"
        R"({"text":" ","type":"spacing","start":null},{"text":"x"}]})");
    EXPECT_EQ(r.language_code, "lit");
    ASSERT_TRUE(r.words);
    EXPECT_EQ(*r.words, (std::vector<Transcriber::Word>{{"Labas", 0.5, 1.0, "word", "speaker_0"},
                                                        {" ", std::nullopt, std::nullopt, "spacing", std::nullopt},
                                                        {"x", std::nullopt, std::nullopt, std::nullopt, std::nullopt}}));
    EXPECT_EQ(Transcriber::decodeElevenLabsResponse("{}"), Transcriber::ElevenLabsResponse{});
    // Each answer breaks one rule: text missing or of the wrong type, words that are no list, a
    // language that is no string, a time given as a string, a top level that is no object, and
    // text that is not or not fully JSON.
    for (const char* bad : {R"({"words":[{"start":1}]})", R"({"words":[{"text":1}]})", R"({"words":{}})",
                            R"({"language_code":5})", R"({"words":[{"text":"a","start":"0"}]})", "[]", "not json",
                            R"({"words":[{"text":"a"},)"})
        EXPECT_THROW(Transcriber::decodeElevenLabsResponse(bad), platform::Error) << bad;
}

TEST(Transcriber, ElevenLabsAnswerFaultsAreToldInReadingOrder) {
    // The answer is read as it streams, yet judged as a whole: a JSON fault anywhere wins, the
    // language comes before the words, the first faulty word is named, and a repeated key's last
    // value counts.
    struct Case { const char* answer; int code; const char* named; };
    // Code 3840 stands for text that is not JSON, 4864 for JSON of the wrong shape. In the first
    // row the trailing x outweighs both shape faults. In the fourth, start is named although the
    // faulty type comes earlier in the text, so a word's keys are judged in a fixed order.
    const Case cases[] = {
        {R"({"words":[{"start":1}],"language_code":5} x)", 3840, ""},
        {R"({"words":[{"start":1}],"language_code":5})", 4864, "(language_code: expected a string)"},
        {R"({"words":[{"text":"a"},2,{"start":1}]})", 4864, "(words[1].: expected an object)"},
        {R"({"words":[{"text":"a"},{"type":3,"start":"x","text":"b"}]})", 4864, "(words[1].start: expected a number)"},
        {R"({"words":[{"text":"a","speaker_id":[]}]})", 4864, "(words[0].speaker_id: expected a string)"},
        {R"({"words":[{"text":{"text":"a"}}]})", 4864, "(words[0].text: expected a string)"},
        {R"({"words":{},"words":[{"start":1}]})", 4864, "(words[0].text: missing)"},
        {R"([{"words":[]}])", 4864, "(answer: expected an object)"},
    };
    for (const auto& c : cases) {
        try {
            Transcriber::decodeElevenLabsResponse(c.answer);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "accepted: " << c.answer;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.answer;
            EXPECT_TRUE(std::string(e.what()).ends_with(c.named)) << c.answer << " -> " << e.what();
        }
    }

    // Here the last value of a repeated key wins even over a wrong type: language 7 gives way to
    // "eng", the list with text 1 to the second list, start 2 to null, "a" to "b". The text and
    // words inside "nested" and "extra" belong to other objects and must not reach the word or the
    // answer.
    const auto r = Transcriber::decodeElevenLabsResponse(
        R"({"language_code":7,"language_code":"eng","words":[{"text":1}],"words":[{"text":"a","start":2,"start":null,)"
        R"("text":"b","nested":{"text":5,"words":[]}}],"extra":{"words":null}})");
    EXPECT_EQ(r.language_code, "eng");
    ASSERT_TRUE(r.words);
    EXPECT_EQ(*r.words, (std::vector<Transcriber::Word>{{"b", std::nullopt, std::nullopt, std::nullopt, std::nullopt}}));
    // A later null takes back the list, which leaves no words at all rather than an empty list.
    EXPECT_FALSE(Transcriber::decodeElevenLabsResponse(R"({"words":[],"words":null})").words);
}

TEST(Transcriber, DecodesDiarizedAnswers) {
    // The spaces around "hi" stay: decoding does not trim, transcribeOpenAI does that when it
    // makes lines.
    auto r = Transcriber::decodeDiarizedResponse(
        R"({"segments":[{"start":1,"end":2.5,"text":" hi ","speaker":"A","id":"x"},{"start":3,"end":4,"text":"yo"}]})");
    ASSERT_TRUE(r.segments);
    EXPECT_EQ(*r.segments, (std::vector<Transcriber::DiarizedResponse::Segment>{{1, 2.5, " hi ", "A"}, {3, 4, "yo", std::nullopt}}));
    EXPECT_FALSE(Transcriber::decodeDiarizedResponse(R"({"text":"all"})").segments);
    // Start, end and text are required of a segment, unlike a word's times; a speaker may be
    // absent but not a number. The last answer is valid JSON whose top level is no object.
    for (const char* bad : {R"({"segments":[{"end":1,"text":"a"}]})", R"({"segments":[{"start":0,"end":1}]})",
                            R"({"segments":[{"start":0,"end":1,"text":"a","speaker":2}]})", "null"})
        EXPECT_THROW(Transcriber::decodeDiarizedResponse(bad), platform::Error) << bad;
}

TEST_F(CloudTest, ElevenLabsDirectSendsTheFormWithTheUsersKey) {
    RawHttpServer raw(200, "application/json", R"({"language_code":"eng","words":[{"text":"Hello","start":0.1,"end":0.4}]})");
    pointAt(raw);
    // Fields are listed in sending order. Automatic detection sends no language_code; a chosen
    // language adds it as the last field before the file.
    struct Case { TranscriptLanguage language; bool diarize; std::vector<std::pair<std::string, std::string>> fields; };
    const Case cases[] = {
        {TranscriptLanguage::automatic, true,
         {{"model_id", "scribe_v2"}, {"diarize", "true"}, {"timestamps_granularity", "word"}, {"tag_audio_events", "false"}}},
        {TranscriptLanguage::lt, false,
         {{"model_id", "scribe_v2"}, {"diarize", "false"}, {"timestamps_granularity", "word"}, {"tag_audio_events", "false"},
          {"language_code", "lt"}}},
    };
    for (const auto& c : cases) {
        auto answer = Transcriber::uploadElevenLabs(speech, c.language, c.diarize, "scribe_v2");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->language_code, "eng");
    }
    // Fetched once both uploads have returned. They ran one after another, so request i belongs to
    // case i.
    const auto requests = raw.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& request = requests[i];
        EXPECT_TRUE(request.head.starts_with("POST /elevenlabs/v1/speech-to-text HTTP/1.1\r\n")) << request.head;
        EXPECT_TRUE(hasHeader(request, "xi-api-key: xi-secret-1")) << request.head;
        EXPECT_EQ(request.body, expectedForm(boundaryOf(request), cases[i].fields, speech));
    }
    // A new boundary is made for every form, even when the same file is sent again.
    EXPECT_NE(boundaryOf(requests[0]), boundaryOf(requests[1]));
}

TEST_F(CloudTest, ElevenLabsThroughTheRelay) {
    connectLocalRelay("relay-tok");
    // The route checks the request itself: without the relay's token, or with the user's own
    // ElevenLabs header present, it answers 400, which makes the upload throw.
    server.route("POST", "/relay/v1/elevenlabs/speech-to-text", [](const HttpRequest& r) {
        return r.header("Authorization") == "Bearer relay-tok" && !r.hasHeader("xi-api-key")
                   ? HttpResponse::json(200, R"({"words":[]})")
                   : HttpResponse::json(400, "{}");
    });
    auto answer = Transcriber::uploadElevenLabs(speech, TranscriptLanguage::en, true, "scribe_v2");
    ASSERT_TRUE(answer);
    // An empty list in the answer stays an empty list, distinct from an answer without words.
    EXPECT_EQ(answer->words, std::vector<Transcriber::Word>{});

    struct Case { int status; const char* want; };
    for (auto c : {Case{402, "Transcription failed: this month's usage limit has been reached."},
                   Case{401, "Transcription failed: this computer's access has been revoked or has expired."},
                   Case{500, "Transcription failed: HTTP 500 {\"detail\":\"boom\"}"}}) {
        // The scripted answer serves the next request in place of the route above. All three carry
        // the same body, yet only the 500 quotes it.
        server.scriptNext("POST", "/relay/v1/elevenlabs/speech-to-text", HttpResponse::json(c.status, R"({"detail":"boom"})"));
        EXPECT_EQ(errorText([&] { Transcriber::uploadElevenLabs(speech, TranscriptLanguage::en, true, "scribe_v2"); }), c.want);
    }
}

TEST_F(CloudTest, ElevenLabsFailures) {
    // No file: nothing is sent.
    EXPECT_FALSE(Transcriber::uploadElevenLabs(std::nullopt, TranscriptLanguage::en, true, "m"));
    // A path at which no file exists is treated like no path, not as a read error.
    EXPECT_FALSE(Transcriber::uploadElevenLabs(dir / "none.m4a", TranscriptLanguage::en, true, "m"));
    EXPECT_EQ(server.requestCount(), 0u);

    // An empty stored key counts as none, and the endpoint's BackendError arrives without being
    // wrapped in a TranscriptionError.
    keychain->write("elevenlabs-api-key", "");
    EXPECT_THROW(Transcriber::uploadElevenLabs(speech, TranscriptLanguage::en, true, "m"), BackendError);
    keychain->write("elevenlabs-api-key", "k");

    // A server that closes in the middle of its answer: a transport error, not a short answer.
    HttpResponse cut;
    cut.contentType = "application/json";
    // Announces 1000 bytes while the stream writes 22 and ends. The status is already 200 by then,
    // so the missing bytes are the only sign of the failure.
    cut.declaredLength = 1000;
    cut.stream = [](testsupport::HttpSink& sink) { sink.write(R"({"words":[{"text":"a"})"); return false; };
    server.scriptNext("POST", "/elevenlabs/v1/speech-to-text", cut);
    // TranscriptionError is caught first because the handler for platform::Error would take it as
    // well. FAIL returns from the test instead of throwing, so neither handler sees it.
    try {
        Transcriber::uploadElevenLabs(speech, TranscriptLanguage::en, true, "m");
        FAIL() << "a cut answer was accepted";
    } catch (const TranscriptionError&) {
        FAIL() << "a cut answer is no HTTP error";
    } catch (const platform::Error& e) {
        EXPECT_NE(e.domain(), std::string(transcriptionErrorDomain));
    }

    // A word without text fails the decoding.
    server.scriptNext("POST", "/elevenlabs/v1/speech-to-text", HttpResponse::json(200, R"({"words":[{"start":1}]})"));
    EXPECT_THROW(Transcriber::uploadElevenLabs(speech, TranscriptLanguage::en, true, "m"), platform::Error);
}

TEST_F(CloudTest, ElevenLabsLargeAnswer) {
    // About 50 MB of words; under the address sanitizer, which is there for the reads and writes of
    // the decoding, 5 MB take the same paths at a tenth of the work.
    std::string body = R"({"language_code":"eng","words":[)";
    const std::string word = R"({"text":" word","start":1.25,"end":1.5,"type":"word","speaker_id":"speaker_12"},)";
    // A word takes 80 bytes, which gives 625,000 words, or 62,500 under the sanitizer.
    const std::size_t count = (platform::addressSanitized ? 5'000'000 : 50'000'000) / word.size();
    // The spare 64 bytes hold the opening and closing text, so the string does not grow and copy
    // itself while it is filled.
    body.reserve(count * word.size() + 64);
    for (std::size_t i = 0; i < count; ++i) body += word;
    // Turns the comma after the last word into the list's closing bracket.
    body.back() = ']';
    body += "}";
    server.scriptNext("POST", "/elevenlabs/v1/speech-to-text", HttpResponse::json(200, std::move(body)));
    auto answer = Transcriber::uploadElevenLabs(speech, TranscriptLanguage::en, true, "m");
    ASSERT_TRUE(answer && answer->words);
    EXPECT_EQ(answer->words->size(), count);
    EXPECT_EQ(answer->words->back().speaker_id, "speaker_12");
}

TEST_F(CloudTest, OpenAISendsCompressedPartsAndRemovesThem) {
    auto wav = testsupport::makeTone(dir / "speech.wav", 440, 3, 48000, 2);
    testsupport::ffmpeg({"-i", wav, "-c:a", "aac", dir / "mic-speech.m4a"});
    // The three segments cover the rules for lines: the first has its surrounding white space
    // trimmed, the second is only white space and gives no line, and the third has no speaker and
    // gets "?".
    RawHttpServer raw(200, "application/json",
                      R"({"segments":[{"start":0.5,"end":1.25,"text":"  Hello there \n","speaker":"A"},)"
                      R"({"start":1.5,"end":2,"text":" \n "},{"start":2,"end":2.75,"text":"Bye"}]})");
    pointAt(raw);
    auto lines = Transcriber::transcribeOpenAI(dir / "mic-speech.m4a", "mic-upload", TranscriptLanguage::lt);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].start, 0.5);
    EXPECT_EQ(lines[0].end, 1.25);
    EXPECT_EQ(lines[0].speaker, "A") << "one part: OpenAI's names unchanged";
    EXPECT_EQ(lines[0].text, "Hello there");
    EXPECT_EQ(lines[1].speaker, "?");
    // Lines of one answer need ids of their own.
    EXPECT_NE(lines[0].id, lines[1].id);

    ASSERT_EQ(raw.requests().size(), 1u);
    const auto request = raw.requests()[0];
    EXPECT_TRUE(request.head.starts_with("POST /openai/v1/audio/transcriptions HTTP/1.1\r\n")) << request.head;
    EXPECT_TRUE(hasHeader(request, "Authorization: Bearer sk-secret-2")) << request.head;
    const std::string boundary = boundaryOf(request);
    const std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ngpt-4o-transcribe-diarize\r\n"
                             "--" + boundary + "\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\ndiarized_json\r\n"
                             "--" + boundary + "\r\nContent-Disposition: form-data; name=\"chunking_strategy\"\r\n\r\nauto\r\n"
                             "--" + boundary + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nlt\r\n"
                             "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"mic-upload-0.m4a\"\r\n"
                             "Content-Type: audio/mp4\r\n\r\n";
    // Only the start and the end of the body are compared in full, since the encoder's output is
    // not known beforehand; the size check then makes sure that audio lies between them.
    EXPECT_EQ(request.body.substr(0, head.size()), head);
    EXPECT_TRUE(request.body.ends_with("\r\n--" + boundary + "--\r\n"));
    EXPECT_GT(request.body.size(), head.size() + 1000) << "the compressed audio is in the form";
    EXPECT_FALSE(std::filesystem::exists(dir / "mic-upload-0.m4a"));

    // No segments: no lines, no error.
    RawHttpServer bare(200, "application/json", R"({"text":""})");
    pointAt(bare);
    // Runs again under the same base name, which works because the earlier run removed its part.
    EXPECT_TRUE(Transcriber::transcribeOpenAI(dir / "mic-speech.m4a", "mic-upload", TranscriptLanguage::automatic).empty());
    EXPECT_TRUE(Transcriber::transcribeOpenAI(std::nullopt, "mic-upload", TranscriptLanguage::automatic).empty());
}

TEST_F(CloudTest, OpenAIFailuresLeaveNoParts) {
    auto wav = testsupport::makeTone(dir / "speech.wav", 440, 2, 16000);
    testsupport::ffmpeg({"-i", wav, "-c:a", "aac", dir / "call-speech.m4a"});
    connectLocalRelay();
    // The first failure comes from the status and the second, below, from a 200 answer whose JSON
    // breaks off. They leave the upload at different points, and the part must be gone after both.
    server.scriptNext("POST", "/relay/v1/openai/audio/transcriptions", HttpResponse::json(401, "{}"));
    EXPECT_EQ(errorText([&] { Transcriber::transcribeOpenAI(dir / "call-speech.m4a", "system-upload", TranscriptLanguage::en); }),
              "Transcription failed: this computer's access has been revoked or has expired.");
    server.scriptNext("POST", "/relay/v1/openai/audio/transcriptions", HttpResponse::json(200, "{\"segments\":"));
    EXPECT_THROW(Transcriber::transcribeOpenAI(dir / "call-speech.m4a", "system-upload", TranscriptLanguage::en), platform::Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "system-upload-0.m4a"));
    // The relay path carries the device token, never the user's key.
    for (const auto& r : server.requests()) EXPECT_EQ(r.header("Authorization"), "Bearer device-token-123");
}
