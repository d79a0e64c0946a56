// The detector on its real network: the Silero model converted to TorchScript, loaded through the
// model layer from a local model folder, checked against ONNX Runtime on the original file and,
// on recorded speech joined with silences, against a segmentation of chunk energies. The build
// makes the network in the model cache; each test only has the maker check it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "Vocalith/testkit/voice/vad/SileroVadNetwork.h"
#include "Vocalith/voice/vad/VadManager.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testkit::SileroVadNetwork;

namespace {

constexpr std::int64_t chunk = VadManager::chunkSize;
constexpr int stepsPerChunk = static_cast<int>(chunk / SileroVadNetwork::windowLength);
const char* const speechFolder = "/usr/share/pocketsphinx/test/data/";

std::vector<float> recorded(const std::string& name) {
    auto wav = testsupport::readWav(std::string(speechFolder) + name);
    EXPECT_EQ(wav.sampleRate, 16000) << name;
    EXPECT_EQ(wav.channels, 1) << name;
    return std::move(wav.samples);
}

std::vector<float> whiteNoise(std::size_t count, float deviation) {
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0.0f, deviation);
    std::vector<float> samples(count);
    for (auto& s : samples) s = std::clamp(normal(random), -1.0f, 1.0f);
    return samples;
}

// Whole chunks only, for the reference's whole windows.
std::vector<float> wholeChunks(std::vector<float> samples) {
    samples.resize(samples.size() / chunk * chunk);
    return samples;
}

class SileroVadNetworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::ml::registerTorchScriptBackend();
        try {
            network_.emplace(SileroVadNetwork::make());
        } catch (const std::exception& e) {
            error_ = e.what();
        }
    }

    void SetUp() override {
        ASSERT_TRUE(network_) << error_;
        network_->installModel(dir.path());
        manager = std::make_unique<VadManager>(VadConfig{}, dir.path());
    }

    const SileroVadNetwork& network() const { return *network_; }

    testsupport::TempDir dir{"silero"};
    std::unique_ptr<VadManager> manager;

private:
    static inline std::optional<SileroVadNetwork> network_;
    static inline std::string error_;
};

// The converted network against ONNX Runtime on the same windows with the same state: through
// the detector (the chunk's probability is the largest of its eight steps; the state is the one
// after the eighth) and through the model itself (every step's probability).
TEST_F(SileroVadNetworkTest, ConversionMatchesOnnxRuntime) {
    const std::vector<std::pair<std::string, std::vector<float>>> cases = {
        {"speech", wholeChunks(recorded("librivox/sense_and_sensibility_01_austen_64kb-0890.wav"))},
        {"noise", whiteNoise(30 * chunk, 0.05f)},
        {"silence", std::vector<float>(10 * chunk, 0.0f)},
    };
    const auto model = platform::ml::MLModel::load(network().modelFolder());
    // One start of the runtime for the three.
    std::vector<std::span<const float>> recordings;
    for (const auto& c : cases) recordings.emplace_back(c.second);
    const auto references = network().runReferences(recordings, dir.path());
    ASSERT_EQ(references.size(), cases.size());
    for (std::size_t r = 0; r < cases.size(); ++r) {
        const auto& [name, samples] = cases[r];
        const auto& reference = references[r];
        SCOPED_TRACE(name);
        const auto results = manager->processAudioSamples(samples);
        ASSERT_EQ(results.size() * stepsPerChunk, reference.probabilities.size());

        // Probabilities lie in [0, 1]; the LSTM state grows to about 20 over a long silence, where
        // the two runtimes' float32 sums, taken in other orders on other processors, part by a few
        // units in the fifth digit: the state is compared relative to its size.
        double worst = 0;
        const auto near = [&](double actual, double expected) {
            worst = std::max(worst, std::abs(actual - expected) / std::max(1.0, std::abs(expected)));
        };
        std::vector<float> context(64, 0.0f), hidden(128, 0.0f), cell(128, 0.0f);
        for (std::size_t c = 0; c < results.size(); ++c) {
            const auto first = reference.probabilities.begin() + static_cast<std::ptrdiff_t>(c) * stepsPerChunk;
            near(results[c].probability, *std::max_element(first, first + stepsPerChunk));
            const auto& state = reference.states[c * stepsPerChunk + stepsPerChunk - 1];
            for (int i = 0; i < 128; ++i) {
                near(results[c].outputState.hiddenState[i], state[i]);
                near(results[c].outputState.cellState[i], state[128 + i]);
            }

            auto audio = platform::ml::MLMultiArray::make({1, 4160}, platform::ml::MLMultiArrayDataType::float32);
            auto h = platform::ml::MLMultiArray::make({1, 128}, platform::ml::MLMultiArrayDataType::float32);
            auto s = platform::ml::MLMultiArray::make({1, 128}, platform::ml::MLMultiArrayDataType::float32);
            std::copy(context.begin(), context.end(), audio->data<float>());
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(c * chunk), chunk, audio->data<float>() + 64);
            std::copy(hidden.begin(), hidden.end(), h->data<float>());
            std::copy(cell.begin(), cell.end(), s->data<float>());
            const auto out = model->prediction(platform::ml::MLDictionaryFeatureProvider(
                std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>{
                    {"audio_input", audio}, {"hidden_state", h}, {"cell_state", s}}));
            const auto steps = out->featureValue("step_probabilities")->multiArrayValue();
            ASSERT_EQ(steps->count(), stepsPerChunk);
            for (int k = 0; k < stepsPerChunk; ++k) near((*steps)[k], *(first + k));
            context.assign(audio->data<float>() + 4096, audio->data<float>() + 4160);
            hidden = results[c].outputState.hiddenState;
            cell = results[c].outputState.cellState;
        }
        EXPECT_LT(worst, 1e-4);
    }
}

// Recorded speech joined with silences of known lengths: the network's segments match the same
// segmentation run on chunk energies (a chunk is speech when its energy is within 30 dB of the
// loudest chunk's) within one chunk at each edge, and none starts inside a silence.
TEST_F(SileroVadNetworkTest, RealSpeechSegmentsMatchAnEnergyOracle) {
    const std::vector<std::string> files = {
        "librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
        "librivox/sense_and_sensibility_01_austen_64kb-0930.wav",
        "librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
    };
    const std::vector<double> silences = {2.5, 2.0, 3.0, 2.25};  // before, between and after
    // Where the silences lie, in samples.
    std::vector<float> samples;
    std::vector<std::pair<std::int64_t, std::int64_t>> silent;
    for (std::size_t i = 0; i < silences.size(); ++i) {
        const auto length = static_cast<std::int64_t>(std::lround(silences[i] * 16000));
        const auto at = static_cast<std::int64_t>(samples.size());
        silent.emplace_back(at, at + length);
        samples.resize(samples.size() + static_cast<std::size_t>(length), 0.0f);
        if (i < files.size()) {
            const auto speech = recorded(files[i]);
            ASSERT_FALSE(speech.empty()) << files[i];
            samples.insert(samples.end(), speech.begin(), speech.end());
        }
    }
    const auto total = static_cast<std::int64_t>(samples.size());

    std::vector<double> energy;
    for (std::int64_t c = 0; c < total; c += chunk) {
        const auto end = std::min(total, c + chunk);
        double sum = 0;
        for (auto i = c; i < end; ++i) sum += double(samples[i]) * samples[i];
        energy.push_back(sum / double(end - c));
    }
    const double loudest = *std::max_element(energy.begin(), energy.end());
    std::vector<VadResult> oracle(energy.size());
    for (std::size_t c = 0; c < energy.size(); ++c)
        oracle[c].probability = energy[c] > 0 && 10 * std::log10(loudest / energy[c]) <= 30 ? 1.0f : 0.0f;

    const auto expected = manager->segmentSpeech(oracle, total);
    const auto segments = manager->segmentSpeech(samples);
    std::string shown;
    for (const auto& s : segments) shown += " " + std::to_string(s.startTime) + "-" + std::to_string(s.endTime);
    shown += " | oracle";
    for (const auto& s : expected) shown += " " + std::to_string(s.startTime) + "-" + std::to_string(s.endTime);
    SCOPED_TRACE(shown);

    ASSERT_EQ(segments.size(), expected.size());
    const double oneChunk = double(chunk) / 16000 + 1e-9;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_NEAR(segments[i].startTime, expected[i].startTime, oneChunk) << "segment " << i;
        EXPECT_NEAR(segments[i].endTime, expected[i].endTime, oneChunk) << "segment " << i;
        const auto start = segments[i].startSample(16000);
        // The padding reaches 0.1 s into the silence before the speech; more would be a start
        // inside the silence.
        const auto pad = static_cast<std::int64_t>(VadSegmentationConfig{}.speechPadding * 16000);
        for (const auto& [from, to] : silent)
            EXPECT_FALSE(start >= from && start < to - pad) << "segment " << i << " starts inside a silence";
    }
}

// The maker checks the cache it finds: a damaged model file is fetched again (and must carry the
// pinned SHA-256), the same model file is not converted again, a changed converter converts anew,
// and an installed runtime stays.
TEST_F(SileroVadNetworkTest, MakerReplacesADamagedModelFileAndKeepsWhatIsIntact) {
    namespace fs = std::filesystem;
    const auto cache = dir / "cache";
    const auto folder = cache / "silero-vad";
    const auto model = folder / network().modelFolder().filename();
    fs::create_directories(folder);
    fs::create_directory_symlink(network().folder() / "onnxruntime", folder / "onnxruntime");
    fs::copy(network().modelFolder(), model, fs::copy_options::recursive);
    auto damaged = testsupport::readFile(network().onnxFile());
    damaged[damaged.size() / 2] ^= 1;
    testsupport::writeFile(folder / "silero_vad_v6.onnx", damaged);
    const auto converted = fs::last_write_time(model / "model.pt");

    auto [code, output] = SileroVadNetwork::runMaker(cache);
    ASSERT_EQ(code, 0) << output;
    EXPECT_EQ(testsupport::readFile(folder / "silero_vad_v6.onnx"), testsupport::readFile(network().onnxFile()));
    EXPECT_EQ(fs::last_write_time(model / "model.pt"), converted);

    testsupport::writeFile(model / "source.sha256", "an older converter\n");
    std::tie(code, output) = SileroVadNetwork::runMaker(cache);
    ASSERT_EQ(code, 0) << output;
    EXPECT_NE(fs::last_write_time(model / "model.pt"), converted);
    EXPECT_EQ(testsupport::readFile(model / "source.sha256"),
              testsupport::readFile(network().modelFolder() / "source.sha256"));
    EXPECT_TRUE(fs::is_symlink(folder / "onnxruntime"));
}

TEST_F(SileroVadNetworkTest, WhiteNoiseHoldsNoSpeech) {
    const auto noise = whiteNoise(20 * 16000, 0.05f);  // about -26 dB below full scale
    const auto results = manager->processAudioSamples(noise);
    for (std::size_t c = 0; c < results.size(); ++c) EXPECT_FALSE(results[c].isVoiceActive) << "chunk " << c;
    // Segmenting the recording would run the network over it again.
    EXPECT_TRUE(manager->segmentSpeech(results, static_cast<std::int64_t>(noise.size())).empty());
}

}  // namespace
