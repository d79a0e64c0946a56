/*
 * Checks the test support code against real effects: the environment and folders the process runs
 * with, HTTP answers as curl receives them, and audio files written and read back. Each server or
 * media test builds its own server or folder, so they share no state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/testsupport/LocalHttpServer.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

using namespace testsupport;

TEST(TestMain, HomeAndXdgFoldersArePrivate) {
    std::filesystem::path home = std::getenv("HOME");
    EXPECT_NE(home.string().find("ostrel-home"), std::string::npos);
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        std::filesystem::path dir = std::getenv(var);
        // rfind with position 0 can match at the start alone, so this checks that the folder's
        // path begins with the home path.
        EXPECT_EQ(dir.string().rfind(home.string(), 0), 0u) << var;
        EXPECT_TRUE(std::filesystem::is_directory(dir)) << var;
    }
}

TEST(LocalHttpServer, RoutesScriptsAndLogsRequests) {
    LocalHttpServer server;
    server.route("GET", "/items/(.*)", [](const HttpRequest& r) { return HttpResponse::text(200, "item " + r.path); });
    // The scripted answer goes ahead of the matching route and is used up by one request: the
    // first curl gets 503, the second reaches the route.
    server.scriptNext("GET", "/items/.*", HttpResponse::text(503, "busy").header("Retry-After", "2"));

    auto first = runProcess({"curl", "-s", "-i", server.baseUrl() + "/items/a"});
    EXPECT_NE(first.output.find("503"), std::string::npos);
    EXPECT_NE(first.output.find("Retry-After: 2"), std::string::npos);
    auto second = runProcess({"curl", "-s", "-H", "X-Test: yes", server.baseUrl() + "/items/b?x=1"});
    // The handler's path comes without the query: "?x=1" is found in the log's params instead.
    EXPECT_EQ(second.output, "item /items/b");
    auto missing = runProcess({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", server.baseUrl() + "/nope"});
    EXPECT_EQ(missing.output, "404");

    auto log = server.requests();
    // The request answered with 404 is logged too, which makes three; index 1 is the second curl,
    // whose X-Test header is found by its lower-case name.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].header("x-test"), "yes");
    EXPECT_EQ(log[1].params.find("x")->second, "1");
}

TEST(LocalHttpServer, StreamWithDeclaredLengthLooksTruncated) {
    LocalHttpServer server;
    server.route("GET", "/file", [](const HttpRequest&) {
        HttpResponse r;
        // Ten bytes are declared but three are written, so curl sees the transfer end early and
        // exits with an error.
        r.declaredLength = 10;
        r.stream = [](HttpSink& sink) { return sink.write("abc"); };
        return r;
    });
    auto result = runProcess({"curl", "-s", "-S", server.baseUrl() + "/file"});
    EXPECT_NE(result.exitCode, 0) << "curl notices the short body";
}

TEST(Media, ToneAndSpeechHaveTheRequestedFormat) {
    TempDir dir;
    auto tone = makeTone(dir / "tone.wav", 440, 0.5, 48000, 2);
    auto wav = readWav(tone);
    EXPECT_EQ(wav.sampleRate, 48000);
    EXPECT_EQ(wav.channels, 2);
    // Samples are counted over both channels: 0.5 s × 48000 × 2 = 48000.
    EXPECT_EQ(wav.samples.size(), 48000u);

    auto speech = readWav(makeSpeech(dir / "speech.wav", "hello there", 16000, 1));
    EXPECT_EQ(speech.sampleRate, 16000);
    // Speech has no exact length to expect; more than 8000 samples at 16000 Hz mono means over
    // half a second of sound.
    EXPECT_GT(speech.samples.size(), 8000u);
}
