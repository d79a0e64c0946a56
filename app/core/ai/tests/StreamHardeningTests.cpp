#include <gtest/gtest.h>

#include <memory>

#include "app/core/ai/AIClient.h"
#include "app/core/ai/AIError.h"
#include "app/core/ai/tests/AIFixture.h"
#include "platform/http/UrlError.h"

using namespace ostrel;

namespace {

class StreamHardeningTest : public AITest {};

}  // namespace

// An error event inside a 200 stream is stored as the meeting's error text like any error body.
TEST_F(StreamHardeningTest, ErrorEventsLoseTheCredential) {
    keychain->write("anthropic-api-key", "sk-ant-api03-secretsecretsecret");
    defaults->set("aiProvider", "claude");
    server.scriptNext("POST", "/anthropic/v1/messages",
                      streamed({events({R"({"type":"error","error":{"message":"key sk-ant-api03-secretsecretsecret )"
                                        R"(is not allowed; Bearer abc.def"}})"})}));
    EXPECT_EQ(errorText([] { askAnthropic("s", "p", AITask::notes); }),
              "AI request failed: key [redacted] is not allowed; Bearer [redacted]");

    keychain->write("openai-api-key", "zz-custom-openai-key-123");
    defaults->set("aiProvider", "openai");
    server.scriptNext("POST", "/openai/v1/responses",
                      streamed({"data: {\"type\":\"response.failed\",\"response\":{\"error\":{\"message\":\"",
                                "bad zz-custom-openai-key-123\"}}}\n\n"}));
    EXPECT_EQ(errorText([] { askOpenAI("i", "t", AITask::notes); }), "AI request failed: bad [redacted]");
}

// A stream line without an end is cut off at the cap instead of taking all memory.
TEST_F(StreamHardeningTest, AnEndlessLineEndsTheStream) {
    keychain->write("anthropic-api-key", "sk-ant-api03-secretsecretsecret");
    defaults->set("aiProvider", "claude");
    // The server's thread may still be writing after the client gave up: it owns what it sends.
    auto piece = std::make_shared<const std::string>(1 << 20, 'x');
    auto response = streamed({"data: "});
    response.stream = [piece](testsupport::HttpSink& sink) {
        if (!sink.write("data: ")) return false;
        for (std::size_t sent = 0; sent <= maxEventLineLength + piece->size(); sent += piece->size())
            if (!sink.write(*piece)) return true;
        return true;
    };
    server.scriptNext("POST", "/anthropic/v1/messages", response);
    try {
        askAnthropic("s", "p", AITask::notes);
        FAIL() << "an endless line was accepted";
    } catch (const platform::http::UrlError& e) {
        EXPECT_EQ(e.urlCode(), platform::http::UrlErrorCode::dataLengthExceedsMaximum);
    }
}

TEST(LineSplitterCap, LinesUpToTheCapPassAndLongerOnesThrow) {
    std::vector<std::string> lines;
    platform::http::LineSplitter splitter([&](std::string_view l) { lines.emplace_back(l); }, 4);
    splitter.feed("abcd\r\nab");
    splitter.feed("cd\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"abcd", "abcd"}));
    EXPECT_THROW(splitter.feed("abcdef"), platform::http::UrlError);
    platform::http::LineSplitter whole([&](std::string_view) {}, 4);
    EXPECT_THROW(whole.feed("abcdefgh\n"), platform::http::UrlError);
}
