// One meeting from a detected call to its delivered notes, on real services: the recorder on a
// private sound server, the on-device transcriber on stand-in models, notes from a local AI
// server stand-in and a webhook received by a local server. Only the detector's events are fake.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/core/integrations/IntegrationStore.h"
#include "app/core/keychain/Keychain.h"
#include "app/core/state/StandardServices.h"
#include "app/core/state/tests/StateFixture.h"
#include "app/core/transcription/tests/StandInModels.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/concurrency/MainRunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/screen/testing/PrivateDisplay.h"
#include "platform/secrets/SecretStore.h"
#include "platform/testsupport/LocalHttpServer.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::audio::testing::PrivateSoundServer;

// The explicit server address keeps the command away from the machine's own sound server. ASSERT
// leaves only this function: the calling test is marked as failed but carries on.
void pactl(const PrivateSoundServer& server, std::vector<std::string> args) {
    args.insert(args.begin(), {"pactl", "--server=" + server.address()});
    auto result = testsupport::runProcess(args);
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

// Not built on StateTest, whose services are fakes. It only swaps the two process-wide stores,
// defaults and keychain, so that the real services read and write nothing of the user's.
class StateEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDefaults = platform::defaults::UserDefaults::setStandard(defaults);
        previousKeychain = setKeychainStore(keychain);
    }
    void TearDown() override {
        // Put back for the tests that follow in the same process.
        setKeychainStore(previousKeychain);
        platform::defaults::UserDefaults::setStandard(previousDefaults);
    }

    // Has to stay ahead of defaults: members are initialised in order of declaration, and the path
    // of the defaults file comes from this directory.
    testsupport::TempDir dir{"end-to-end"};
    std::shared_ptr<platform::defaults::UserDefaults> defaults =
        std::make_shared<platform::defaults::UserDefaults>(dir / "defaults.json");
    std::shared_ptr<platform::secrets::InMemorySecretStore> keychain =
        std::make_shared<platform::secrets::InMemorySecretStore>();
    std::shared_ptr<platform::defaults::UserDefaults> previousDefaults;
    std::shared_ptr<platform::secrets::SecretStore> previousKeychain;
};

// Filming switched on during a recording films the picked screen of an X display into the film.
TEST_F(StateEndToEndTest, TheStandardRecorderFilmsThePickedScreen) {
    auto& sound = PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    auto& display = platform::screen::testing::PrivateDisplay::shared();
    ASSERT_TRUE(display.ok()) << display.error();
    std::shared_ptr<platform::audio::SoundServer> pulse =
        platform::audio::makePulseSoundServer({.server = sound.address(), .timeoutMilliseconds = 3000});
    std::shared_ptr<platform::screen::Screen> screen = platform::screen::openX11Screen(display.name());
    // With no call to look for, the picker falls back to the whole screen.
    auto target = screenTargetPicker(screen)->choose(std::nullopt, CaptureMode::screen);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->label, "the whole screen");

    SoundServerRecorder recorder(pulse, screen);
    // Started without a target, so there is no video stream until startFilming() adds one to the
    // running recording.
    EXPECT_FALSE(recorder.start(dir / "Filmed", std::nullopt).videoStream);
    recorder.startFilming(*target);
    EXPECT_TRUE(recorder.recorder().isFilming());
    // Real time has to pass here, since the recorder captures a live display and an instant stop
    // could leave no frames.
    std::this_thread::sleep_for(1500ms);
    auto result = recorder.stop(std::nullopt, std::nullopt);
    ASSERT_TRUE(result.videoFile);
    // The result names the file relative to the recording's folder, hence the join.
    EXPECT_GT(fs::file_size(dir / "Filmed" / *result.videoFile), 0u);
}

TEST_F(StateEndToEndTest, ADetectedCallEndsAsAReadyMeetingWithOneSignedDelivery) {
    auto& sound = PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    StandInModels models;
    testsupport::LocalHttpServer server;

    // The notes model and the webhook receiver.
    server.route("POST", "/chat/completions", [](const testsupport::HttpRequest&) {
        testsupport::HttpResponse r;
        r.contentType = "text/event-stream";
        // A streamed answer in two events: the whole text as one delta, then the end mark. The
        // doubled backslash leaves a JSON escape in the data, which the client decodes to the line
        // break expected in the summary below. A failed first write skips the second.
        r.stream = [](testsupport::HttpSink& sink) {
            return sink.write("data: {\"choices\":[{\"delta\":{\"content\":\"## Summary\\n- greeted\"}}]}\n\n") &&
                   sink.write("data: [DONE]\n\n");
        };
        return r;
    });
    // Requests are handled outside the test's own flow, so the list is locked both here and where
    // it is read.
    std::mutex received;
    std::vector<testsupport::HttpRequest> hooks;
    server.route("POST", "/hook", [&](const testsupport::HttpRequest& request) {
        std::lock_guard lock(received);
        hooks.push_back(request);
        return testsupport::HttpResponse::text(204, "");
    });

    defaults->set("transcriptionProvider", "local");
    defaults->set("notesMode", "local");
    defaults->set("aiProvider", "local");
    defaults->set("localServer", server.baseUrl());
    defaults->set("localModel", "llama3");
    defaults->set("micMode", "justMe");
    defaults->set("myName", "Ada");

    // A microphone that hears the speakers: both tracks carry the call.
    pactl(sound, {"load-module", "module-remap-source", "source_name=e2e_room", "master=speakers.monitor"});
    std::shared_ptr<platform::audio::SoundServer> pulse =
        platform::audio::makePulseSoundServer({.server = sound.address(), .timeoutMilliseconds = 3000});
    // The recorder's microphone is now a copy of what the speakers play, so one playback reaches
    // both tracks.
    pulse->setDefaultInput("e2e_room");

    // Declared before the state, which holds a pointer to it, and so destroyed after it.
    platform::MainRunLoop loop;
    // Starts from the real services; only the folder, the loop, the detector, the webhook set-up
    // and the notifier are replaced below.
    AppServices services = standardServices(pulse);
    services.meetingsRoot = dir / "Meetings";
    services.mainLoop = &loop;
    FakeDetector* detector = nullptr;
    services.makeDetector = [&] {
        auto d = std::make_unique<FakeDetector>();
        detector = d.get();
        return d;
    };
    services.makeIntegrations = [&] {
        platform::http::ClientConfiguration configuration;
        // A redirect would then end the delivery with its own status instead of being followed
        // elsewhere.
        configuration.followRedirects = false;
        DeliveryEnvironment environment = DeliveryEnvironment::standard();
        environment.client = std::make_shared<platform::http::HttpClient>(configuration);
        auto store = std::make_unique<IntegrationStore>(environment);
        // add() gives the entry its id. The copy is edited and put back with that id, under which
        // the signing secret is looked up at the end.
        Integration hook = store->add();
        hook.name = "Receiver";
        hook.url = server.baseUrl() + "/hook";
        // Subscribed to one event only, so the other stages of the meeting send nothing and
        // exactly one delivery is expected.
        hook.events = {WebhookEvent::notesReady};
        store->setIntegrations({hook});
        return std::make_unique<IntegrationWebhooks>(std::move(store));
    };
    services.notifier = std::make_shared<FakeNotifications>();

    AppState state(services);
    loop.runUntilIdle();
    // Set by the factory, so it is null if the state never asked for a detector.
    ASSERT_TRUE(detector);

    DetectedCall call = zoomCall(true);
    detector->warming(call);
    // Opening real sound streams takes time, so this runs the loop until the condition holds or 60
    // seconds pass. It waits for the id and the stored meeting both, since the next steps rely on
    // them.
    ASSERT_TRUE(loop.runUntil([&] { return state.recordingID() && state.recordingMeeting(); }, 60s));
    EXPECT_TRUE(state.standby());
    detector->started(call);
    ASSERT_TRUE(loop.runUntil([&] { return !state.standby(); }, 60s));
    // Copied now, because the state forgets the recording's id once the call has ended.
    const UUID id = *state.recordingID();

    auto speech = testsupport::makeSpeech(dir / "speech.wav", "Good morning everyone, shall we begin with the budget?", 48000);
    // The pauses before and after playback leave room for audio still on its way, so that neither
    // end of the sentence is cut off. runProcess returns once paplay has finished.
    std::this_thread::sleep_for(300ms);
    auto played = testsupport::runProcess(
        {"paplay", "--server=" + sound.address(), "--latency-msec=20", "-d", "speakers", speech.string()});
    ASSERT_EQ(played.exitCode, 0) << played.output;
    std::this_thread::sleep_for(300ms);
    detector->ended(std::chrono::system_clock::now());

    auto find = [&]() -> std::optional<Meeting> {
        for (const auto& m : state.store().meetings())
            if (m.id == id) return m;
        return std::nullopt;
    };
    // The delivery is the last step, after stopping, transcribing and writing the notes, so
    // waiting for it covers them all. The text after the condition is built only on failure and
    // tells at which stage the meeting stopped.
    ASSERT_TRUE(loop.runUntil([&] { auto m = find(); return m && m->deliveries && !m->deliveries->empty(); }, 180s))
        << "status " << (find() ? std::string(find()->status.rawValue()) : "gone") << ", error "
        << find().value_or(Meeting{}).errorMessage.value_or("none") << ", last " << state.lastError().value_or("none");
    // The sound server is shared with other tests, so its default input is put back.
    pulse->setDefaultInput("microphone");

    auto m = *find();
    EXPECT_EQ(m.status, MeetingStatus::ready);
    EXPECT_EQ(m.systemAudioFile, "system.m4a");
    EXPECT_EQ(m.micAudioFile, "mic.m4a");
    EXPECT_EQ(m.micMode, "justMe");
    ASSERT_FALSE(m.transcript.empty());
    EXPECT_TRUE(m.transcript[0].text.starts_with("Hello")) << m.transcript[0].text;  // sentence case after filler removal
    EXPECT_EQ(m.detectedLanguage, "eng");
    EXPECT_EQ(m.summary, "## Summary\n- greeted");
    EXPECT_EQ(m.summaryLanguage, "English");
    ASSERT_EQ(m.deliveries->size(), 1u);
    EXPECT_EQ(m.deliveries->front().integration, "Receiver");
    EXPECT_EQ(m.deliveries->front().event, "meeting.notes_ready");
    // The code the local receiver answered with, so the record comes from the real response.
    EXPECT_EQ(m.deliveries->front().status, 204);
    EXPECT_TRUE(state.busy().empty());
    EXPECT_FALSE(state.lastError());

    std::lock_guard lock(received);
    ASSERT_EQ(hooks.size(), 1u);
    const auto& hook = hooks[0];
    EXPECT_EQ(hook.header("X-Trelisk-Event"), "meeting.notes_ready");
    // Read from the in-memory keychain, under an account name made from the integration's id.
    auto secret = readKeychainItem(IntegrationStore::secretAccount(state.integrations().integrations()[0].id));
    ASSERT_TRUE(secret);
    // Worked out again from the timestamp and the body exactly as received, so a body altered
    // after signing, or a header with another timestamp, would not match.
    EXPECT_EQ(hook.header("X-Trelisk-Signature"),
              "sha256=" + IntegrationStore::signature(*secret, hook.header("X-Trelisk-Timestamp"), hook.body));
    EXPECT_NE(hook.body.find(id.uuidString()), std::string::npos);
}

}  // namespace
}  // namespace ostrel::testing
