#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxManager.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoManager.h"
#include "Vocalith/download/HubConnection.h"
#include "Vocalith/registry/ModelNamesSynthesis.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/chatterbox/ChatterboxGenerationStandIns.h"
#include "Vocalith/testkit/synthesis/safetensors/SafetensorsWriter.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace model_set_tests {
// The model-set tests' repositories (ChatterboxModelSetTests.cpp): loadable models that never run.
void writeMultilingual(const fs::path& folder);
// One folder shared by all callers in the test binary: copy from it, but do not change it.
const fs::path& nanoRepository();
}  // namespace model_set_tests

namespace chatterbox_manager_tests {

// Compares only the start of a line, so a variable tail such as a path or timings does not matter.
std::size_t linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

// The generation stand-ins in `folder` under a model set's four file names (prefill, decode, flow,
// vocoder), in place of any file there.
void writeStandIns(const fs::path& folder, const std::string& scriptPrefix, bool nano,
                   const std::shared_ptr<testkit::ChatterboxStandInLog>& standInLog,
                   const std::array<std::string_view, 4>& names) {
    testkit::ChatterboxStandInScripts scripts;
    scripts.prefix = scriptPrefix;
    // A null log is allowed: the scripts then keep the log they were constructed with.
    if (standInLog) scripts.log = standInLog;
    scripts.nano = nano;
    scripts.keepVocoderNoise = false;
    scripts.registerAll();
    // writeModels uses fixed file names, so the models go to a subfolder first and are then moved
    // to the names the set expects. They are sized for 500 flow tokens and 1000 mel frames.
    const fs::path written = folder / "stand-ins";
    scripts.writeModels(written, 500, 1000);
    const std::array<std::string_view, 4> from{"prefill.mlmodelc", "decode.mlmodelc", "flow.mlmodelc", "vocoder.mlmodelc"};
    for (std::size_t i = 0; i < from.size(); ++i) {
        // A model is a folder, and a rename onto a folder with content fails, so an earlier model
        // of that name has to go first.
        fs::remove_all(folder / std::string(names[i]));
        fs::rename(written / std::string(from[i]), folder / std::string(names[i]));
    }
    fs::remove_all(written);
}

// A standard-capacity Nano repository that speaks: the generation stand-ins under the set's file
// names, and a speech table that chains the start token to token 5 and token 5 to the stop token.
void writeSpeakingNano(const fs::path& folder, const std::string& scriptPrefix,
                       const std::shared_ptr<testkit::ChatterboxStandInLog>& standInLog = nullptr,
                       bool twoSpeechTokens = false) {
    namespace Nano = ModelNames::ChatterboxNano;
    writeStandIns(folder, scriptPrefix, true, standInLog,
                  {Nano::prefillFile, Nano::decodeFile, Nano::flowFile, Nano::vocoderFile});

    const fs::path& idle = model_set_tests::nanoRepository();
    // Copying a single file does not create its parent folder.
    fs::create_directories(folder / "tables");
    // This vocabulary merges "h" and "i" into id 3, so the request "hi" is a single text token.
    fs::copy(idle / "tokenizer", folder / "tokenizer", fs::copy_options::recursive);
    fs::copy(idle / "tables/voice-default.safetensors", folder / "tables/voice-default.safetensors");
    // One row of 768 values per token, flattened, so row * 768 is column 0 of that row. With two
    // tokens the chain reads 6561 to 5, 5 to 6, and 6 to 6562, the stop token; without the flag,
    // row 5 keeps 6562 and ends the speech itself.
    std::vector<float> speech(6563u * 768, 0.0f);
    for (std::size_t row = 0; row < 6563; ++row) speech[row * 768] = 6562;  // every token ends the speech
    speech[6561u * 768] = 5;                                                 // but the start token leads to 5
    if (twoSpeechTokens) speech[5u * 768] = 6;                               // (and 5 to 6)
    testkit::SafetensorsWriter tables;
    // The speech table has to be f32: half precision steps by 4 between 4096 and 8192, so 6562
    // would be stored as 6560 and the chain would miss the stop token.
    tables.f16("text_emb", {50276, 768}, std::vector<float>(50276u * 768, 0.25f)).f32("speech_emb", {6563, 768}, speech);
    tables.write(folder / std::string(ModelNames::ChatterboxNano::tablesFile));
}

// A multilingual repository that speaks: the start token leads to 5, 5 to 6, 6 to the stop token.
void writeSpeakingMultilingual(const fs::path& folder, const std::string& scriptPrefix,
                               const std::shared_ptr<testkit::ChatterboxStandInLog>& standInLog) {
    namespace Multilingual = ModelNames::Chatterbox;
    // This has to come first: it writes idle models under the set's names, which writeStandIns
    // then removes and replaces. The other way round, the idle ones would win.
    model_set_tests::writeMultilingual(folder);
    writeStandIns(folder, scriptPrefix, false, standInLog,
                  {Multilingual::prefillFile, Multilingual::decodeFile, Multilingual::flowFile, Multilingual::vocoderFile});
    // The same chain as in the Nano table, with rows of 1024 values and 8194 rows.
    std::vector<float> speech(8194u * 1024, 0.0f);
    for (std::size_t row = 0; row < 8194; ++row) speech[row * 1024] = 6562;
    speech[6561u * 1024] = 5;
    speech[5u * 1024] = 6;
    testkit::SafetensorsWriter tables;
    // Zeros in the text and position tables leave column 0 of a speech row unchanged when such a
    // row is added to it.
    tables.f16("text_emb", {2454, 1024}, std::vector<float>(2454u * 1024, 0.0f))
        .f32("speech_emb", {8194, 1024}, speech)
        .f16("text_pos_emb", {256, 1024}, std::vector<float>(256u * 1024, 0.0f))
        .f16("speech_pos_emb", {1024, 1024}, std::vector<float>(1024u * 1024, 0.0f));
    tables.write(folder / std::string(ModelNames::Chatterbox::tablesFile));
    // A text of few ids: the alignment analyzer leaves the stop token alone.
    nlohmann::json vocab = {{"[UNK]", 2}};
    // The letters get ids 10 to 35, so the text "a" becomes 10, well inside the 2454 rows of the
    // text table.
    for (char c = 'a'; c <= 'z'; ++c) vocab[std::string(1, c)] = 10 + (c - 'a');
    testsupport::writeFile(folder / std::string(ModelNames::Chatterbox::tokenizerFile),
                           nlohmann::json{{"model", {{"vocab", vocab}}},
                                          {"added_tokens", nlohmann::json::array({{{"content", "[en]"}, {"id", 50}}})}}
                               .dump());
}

// The managers are given no folder here and load from the shared models directory, so both
// repositories are removed before a test, in case an earlier run left some, and again after it.
class ChatterboxManagers : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        fs::remove_all(multilingualRepo());
        fs::remove_all(nanoRepo());
    }
    void TearDown() override {
        fs::remove_all(multilingualRepo());
        fs::remove_all(nanoRepo());
        HubTest::TearDown();
    }
    // Static, so that the capture-free lambdas in the stop test can call it without a fixture
    // pointer.
    static fs::path multilingualRepo() { return ensureTtsModelsDirectory() / "chatterbox-multilingual"; }
    static fs::path nanoRepo() { return ensureTtsModelsDirectory() / "chatterbox-nano"; }
};

}  // namespace chatterbox_manager_tests

using namespace chatterbox_manager_tests;

// Follows one manager through a failed load, a load started by synthesize, and calls that find the
// set loaded. The count of ready lines goes 0, 1, 1.
TEST_F(ChatterboxManagers, AFailedLoadIsTriedAgainAndTheLoadedSetServesEveryLaterCall) {
    ChatterboxManager manager;
    HubConnection::offlineMode = true;  // an empty cache and no network
    EXPECT_ANY_THROW(manager.initialize({}));
    EXPECT_EQ(linesStartingWith(log.messages("ChatterboxManager"), "Chatterbox Multilingual models ready"), 0u);

    // The switch is static and would otherwise stay on for what follows. The complete repository
    // is then put in place, so the second load needs no download.
    HubConnection::offlineMode = false;
    model_set_tests::writeMultilingual(multilingualRepo());
    // The synthesize that finds no set loads it, then the synthesizer rejects the language.
    const auto e = testsupport::catchError<ChatterboxError>(
        [&] { manager.synthesize("Hello there.", "zh", 0.5f, 0.8f, 2.0f, 0.05f, 1.0f, 1); });
    // The error alone would not prove a load; the ready line below does, since it appears although
    // the request was refused.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), ChatterboxError::Case::unsupportedLanguage);
    EXPECT_EQ(linesStartingWith(log.messages("ChatterboxManager"), "Chatterbox Multilingual models ready"), 1u);

    // Loaded: neither call loads, logs or asks the hub again.
    manager.initialize({});
    EXPECT_TRUE(testsupport::catchError<ChatterboxError>(
        [&] { manager.synthesize("Hello there.", "zh", 0.5f, 0.8f, 2.0f, 0.05f, 1.0f, 1); }));
    EXPECT_EQ(linesStartingWith(log.messages("ChatterboxManager"), "Chatterbox Multilingual models ready"), 1u);
    EXPECT_EQ(linesStartingWith(log.messages("ChatterboxModels"), "Chatterbox assets found in cache"), 1u);
    // Covers the whole test: neither the offline attempt nor the load from the cache reached the
    // hub.
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ChatterboxManagers, NanoLoadsOnceAndSpeaksEachRequestAfresh) {
    writeSpeakingNano(nanoRepo(), "manager-nano");
    ChatterboxNanoManager manager;
    EXPECT_EQ(manager.outputCapacity(), ChatterboxNanoOutputCapacity::standard);
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<ChatterboxNanoManager::Audio> results(2);
    std::vector<std::thread> threads;
    // Neither thread finds a loaded set in advance, so the single ready line below means that one
    // load served both. The equal seed, 7, is what makes the two results comparable.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = manager.synthesize("hi", 0.8f, 1000, 0.95f, 1.2f, 7); });
    for (auto& t : threads) t.join();

    EXPECT_EQ(results[0].sampleRate, 24000);
    EXPECT_FALSE(results[0].samples.empty());
    EXPECT_EQ(results[0], results[1]);  // nothing of one request reaches the other
    const auto lines = log.messages("ChatterboxNanoManager");
    EXPECT_EQ(linesStartingWith(lines, "Chatterbox Nano models ready (standard capacity)"), 1u);
    EXPECT_EQ(linesStartingWith(log.messages("ChatterboxNanoModels"), "Chatterbox Nano assets found"), 1u);
    // One speech token and the three silence tokens, each request summarised.
    EXPECT_EQ(linesStartingWith(lines, "Synthesized "), 2u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(" (4 tokens): prefill ") != std::string::npos; }),
              2);
}

TEST_F(ChatterboxManagers, NanoReadyLineNamesTheCapacity) {
    const fs::path& idle = model_set_tests::nanoRepository();
    fs::copy(idle, nanoRepo(), fs::copy_options::recursive);
    ChatterboxNanoManager manager(ChatterboxNanoOutputCapacity::extended);
    manager.initialize({});
    manager.initialize({});
    // Compares the full list, so a second ready line from the repeated initialize would fail the
    // test.
    EXPECT_EQ(log.messages("ChatterboxNanoManager"),
              std::vector<std::string>{"Chatterbox Nano models ready (extended capacity)"});
}

// A stop requested during the first decode step: no further model call, the cancellation error,
// and the manager speaks the next request in full.
TEST_F(ChatterboxManagers, AStopEndsTheSynthesisBetweenStepsAndTheManagerSpeaksOnAfterwards) {
    using Speak = std::function<std::size_t(std::stop_token)>;  // the samples spoken
    // prepare fills the repository, creates the manager and returns the call that speaks, which
    // lets one loop body drive two unrelated manager types.
    struct Row {
        std::string name;
        std::function<Speak(const std::shared_ptr<testkit::ChatterboxStandInLog>&)> prepare;
    };
    const std::vector<Row> rows = {
        {"multilingual",
         [](const std::shared_ptr<testkit::ChatterboxStandInLog>& standIns) -> Speak {
             writeSpeakingMultilingual(multilingualRepo(), "manager-stop-multilingual", standIns);
             // std::function needs a copyable callable, so the manager is held by shared_ptr. The
             // closure also keeps it alive for both the stopped and the full run.
             auto manager = std::make_shared<ChatterboxManager>();
             return [manager](std::stop_token stop) {
                 return manager->synthesize("a", "en", 0.5f, 0.8f, 2.0f, 0.05f, 1.0f, 3, stop).samples.size();
             };
         }},
        {"nano",
         [](const std::shared_ptr<testkit::ChatterboxStandInLog>& standIns) -> Speak {
             // The last argument adds a second speech token. With one, the first decode step would
             // already give the stop token, and there would be no further step for the
             // cancellation to prevent.
             writeSpeakingNano(nanoRepo(), "manager-stop-nano", standIns, true);
             auto manager = std::make_shared<ChatterboxNanoManager>();
             return [manager](std::stop_token stop) {
                 return manager->synthesize("hi", 0.8f, 1000, 0.95f, 1.2f, 3, stop).samples.size();
             };
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto standIns = std::make_shared<testkit::ChatterboxStandInLog>();
        const Speak speak = row.prepare(standIns);
        std::stop_source stop;
        // The hook fires inside the decode call, so the request arrives while that step is running
        // and takes effect only after it.
        standIns->afterDecode = [&stop] { stop.request_stop(); };
        EXPECT_THROW(speak(stop.get_token()), platform::CancellationError);
        EXPECT_EQ(standIns->decodeCalls, 1);
        EXPECT_EQ(standIns->prefillLengths.size(), 1u);
        EXPECT_TRUE(standIns->flowLengths.empty());

        // The next run gets an empty token, which can never be stopped. The log is not reset, so
        // the counts below include the cancelled run: 1 decode call plus the 2 for tokens 5 and 6
        // makes 3.
        standIns->afterDecode = nullptr;
        EXPECT_GT(speak({}), 0u);
        EXPECT_EQ(standIns->decodeCalls, 3);  // two steps of the full run
        EXPECT_FALSE(standIns->flowLengths.empty());
    }
}

TEST(ChatterboxManager, SummaryLine) {
    // In the first case 57600 samples at 24000 per second are 2.40s. Whole milliseconds are cut,
    // not rounded: 0.0859 s prints as 85ms and 0.0009 s as 0ms. Decode time keeps one decimal.
    const struct {
        std::size_t samples;
        int tokens;
        double prefill, decode;
        int steps;
        double flow, vocoder;
        const char* line;
    } cases[] = {
        {57600, 60, 0.0859, 0.0217 * 60, 60, 0.1404, 0.0951,
         "Synthesized 2.40s (60 tokens): prefill 85ms, decode 21.7ms/token, flow 140ms, vocoder 95ms"},
        // No decode step divides by 1.
        {480, 3, 0.0009, 0.25, 0, 0.002, 0, "Synthesized 0.02s (3 tokens): prefill 0ms, decode 250.0ms/token, flow 2ms, vocoder 0ms"},
    };
    for (const auto& c : cases) {
        ChatterboxSynthesisOutput output;
        // Only the number of samples enters the line; their values stay zero.
        output.samples.resize(c.samples);
        output.speechTokenCount = c.tokens;
        output.prefillSeconds = c.prefill;
        output.decodeSeconds = c.decode;
        // The divisor is the step count, not the token count: the second case has 3 tokens and 0
        // steps, and its 0.25 s print as 250.0ms.
        output.decodeSteps = c.steps;
        output.flowSeconds = c.flow;
        output.vocoderSeconds = c.vocoder;
        EXPECT_EQ(ChatterboxManager::summaryLine(output), c.line);
    }
}
