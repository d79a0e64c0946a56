#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/recognition/recognizers/canary/CanaryManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/recognizers/RecognizerStandIns.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testsupport::catchError;
namespace fs = std::filesystem;
using Windows = std::vector<std::pair<std::int64_t, std::int64_t>>;

namespace {

constexpr std::int64_t V = 512;

// Id 4 is spelled as a tag, so a test can speak it and see it removed from the text.
std::string canaryVocabulary() { return testkit::wordVocabularyJson(V, {{4, "<|en|>"}}); }

// Each token spoken over two encoder frames (2 x 1280 samples).
std::vector<float> canarySpoken(const std::vector<std::int64_t>& tokens) {
    std::vector<std::int64_t> frames;
    // Three tokens give six frames, 7680 samples. The two frames of a token come back as one word.
    for (const auto t : tokens) frames.insert(frames.end(), 2, t);
    return testkit::valueCodedAudio(frames, 1280);
}

std::string canaryWords(const std::vector<std::int64_t>& tokens) {
    std::string out;
    // {5, 6} gives "w5 w6": the separating space goes before each word but the first.
    for (const auto t : tokens) out += (out.empty() ? "w" : " w") + std::to_string(t);
    return out;
}

std::vector<std::int32_t> defaultPrompt() {
    return {CanaryConfig::promptEnTranscribePnc.begin(), CanaryConfig::promptEnTranscribePnc.end()};
}

}  // namespace

TEST(CanaryConfig, PrecisionsFilesAndWindows) {
    EXPECT_EQ(CanaryPrecision::fromRawValue("fp16"), CanaryPrecision::fp16);
    // Raw values are matched by exact letter case, and a precision that this model lacks gives no
    // value.
    EXPECT_FALSE(CanaryPrecision::fromRawValue("FP16"));
    EXPECT_FALSE(CanaryPrecision::fromRawValue("fp32"));
    const auto all = CanaryPrecision::allCases();
    EXPECT_EQ(std::vector<CanaryPrecision>(all.begin(), all.end()),
              (std::vector<CanaryPrecision>{CanaryPrecision::int4, CanaryPrecision::fp16, CanaryPrecision::int8}));
    EXPECT_EQ(CanaryModels::requiredFiles(CanaryPrecision::fp16),
              (std::vector<std::string>{"Preprocessor.mlmodelc", "Projection.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc",
                                        "vocab.json"}));
    // Places 2 and 3 hold the encoder and the decoder, whose file names change with int8.
    EXPECT_EQ(CanaryModels::requiredFiles(CanaryPrecision::int8)[2], "EncoderInt8.mlmodelc");
    EXPECT_EQ(CanaryModels::requiredFiles(CanaryPrecision::int8)[3], "DecoderInt8.mlmodelc");

    // A window is 240,000 samples (15 s) long and the next starts 192,000 (12 s) later, so
    // neighbours share 3 s. 432,000 samples end exactly with the second window, and one sample
    // more opens a third. Empty audio still gives one empty window.
    EXPECT_EQ(CanaryManager::windows(0), (Windows{{0, 0}}));
    EXPECT_EQ(CanaryManager::windows(240000), (Windows{{0, 240000}}));
    EXPECT_EQ(CanaryManager::windows(240001), (Windows{{0, 240000}, {192000, 240001}}));
    EXPECT_EQ(CanaryManager::windows(432000), (Windows{{0, 240000}, {192000, 432000}}));
    EXPECT_EQ(CanaryManager::windows(432001), (Windows{{0, 240000}, {192000, 432000}, {384000, 432001}}));
}

TEST(CanaryArgmax, FirstOfEqualMaximaInEveryType) {
    for (const auto type : {MLMultiArrayDataType::float32, MLMultiArrayDataType::float16, MLMultiArrayDataType::int32,
                            MLMultiArrayDataType::float64}) {
        auto a = MLMultiArray::make({1, 5}, type);
        // The maximum 4 stands at places 1 and 3, and the earlier one must win in every element
        // type.
        for (const auto& [i, v] : {std::pair{0, -1.0}, {1, 4.0}, {2, 2.0}, {3, 4.0}, {4, 0.0}}) a->setValue(i, v);
        EXPECT_EQ(argmaxIndex(*a), 1);
    }
    // An empty array gives 0 and no error.
    EXPECT_EQ(argmaxIndex(*MLMultiArray::make({0}, MLMultiArrayDataType::float32)), 0);
}

class CanaryRecognizer : public ::testing::Test {
protected:
    // Builds a manager on a model set of its own. The precision must be a valid raw value, because
    // the optional is dereferenced without a check.
    std::unique_ptr<CanaryManager> make(testkit::CanaryStandIns s = {}, const std::string& precision = "int4",
                                        std::int64_t sequence = 128) {
        s.prefix = "canary-" + std::to_string(++sets);
        s.vocabularySize = V;
        // Copied once prefix and size are set, so a test can find the folder as dir /
        // standIns.prefix. The next make replaces the copy: checks on its records then concern the
        // newest manager.
        standIns = s;
        s.registerAll();
        const auto folder = dir / s.prefix;
        s.writeModelSet(folder, precision, canaryVocabulary(), {}, sequence);
        return std::make_unique<CanaryManager>(CanaryModels::load(folder, *CanaryPrecision::fromRawValue(precision)),
                                               defaultPrompt());
    }
    // Static because each test gets a new fixture object; the count goes on across tests, and no
    // prefix is used twice in one run.
    static inline int sets = 0;
    testsupport::TempDir dir{"canary"};
    testkit::CanaryStandIns standIns;
    platform::log::ScopedCapture log;
};

TEST_F(CanaryRecognizer, OneWindowSpellsItsTokensAndDropsSpecialTags) {
    auto manager = make();
    // Token 0 is silence and adds no word, whether it comes first or between others.
    EXPECT_EQ(manager->transcribe(canarySpoken({0, 5, 6, 0, 7})), "w5 w6 w7");
    EXPECT_EQ(standIns.log->lengths.back(), 5 * 2560);
    // Five tokens of two frames make ten valid encoder frames, and the mask holds a one for each.
    EXPECT_EQ(standIns.maskSums->back(), 10.0) << "encoder_length ones";
    EXPECT_EQ(manager->transcribe(canarySpoken({4, 8, 4})), "w8") << "<|en|> removed and the spaces trimmed";
    // Silence: the first arg-max is the end id.
    standIns.log->decoderCalls = 0;
    EXPECT_EQ(manager->transcribe(std::vector<float>{}), "");
    EXPECT_EQ(standIns.log->lengths.back(), 0) << "empty audio: one window of zeros with length 0";
    // The end id comes from the very first decoder step, so one call is enough.
    EXPECT_EQ(standIns.log->decoderCalls.load(), 1);
}

TEST_F(CanaryRecognizer, AtMostLMinusThePromptTokensPerWindow) {
    // The prompt has 10 tokens and the default sequence 128, which leaves room for 118.
    auto manager = make();
    std::vector<std::int64_t> frames(187);  // 239,360 samples: one window
    // Neighbouring frames differ, so each frame is a token of its own: 187 tokens, more than the
    // limit lets through.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = 5 + std::int64_t(i % 2);
    const auto text = manager->transcribe(testkit::valueCodedAudio(frames, 1280));
    // Every word starts with "w", so this counts the words.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'w'), 118);
    EXPECT_EQ(standIns.log->decoderCalls.load(), 118);
    // A decoder that declares a shorter sequence stops sooner; one no longer than the prompt runs never.
    auto shorter = make({}, "int4", 20);
    EXPECT_EQ(shorter->decoderSequenceLength(), 20);
    const auto few = shorter->transcribe(testkit::valueCodedAudio(frames, 1280));
    // 20 places less the 10 of the prompt leave 10 words.
    EXPECT_EQ(std::count(few.begin(), few.end(), 'w'), 10);
    auto none = make({}, "int4", 10);
    EXPECT_EQ(none->transcribe(canarySpoken({5})), "");
    // The prompt fills all 10 places, so decoding ends before its first step. standIns now belongs
    // to this third manager, whose record starts at zero.
    EXPECT_EQ(standIns.log->decoderCalls.load(), 0);
}

TEST_F(CanaryRecognizer, WithoutEncoderLengthTheMaskIsAllOnesAndHalfOutputsReadTheSame) {
    testkit::CanaryStandIns s;
    s.encoderLength = false;
    s.halfOutputs = true;
    auto manager = make(s);
    EXPECT_EQ(manager->transcribe(canarySpoken({5, 6})), "w5 w6");
    // A full window of 240,000 samples is 187.5 frames of 1280, rounded up to 188. With no length
    // from the encoder, the mask covers them all although only four frames hold speech.
    EXPECT_EQ(standIns.maskSums->back(), 188.0);
}

TEST_F(CanaryRecognizer, FortySecondsJoinTheirWindowsIntoTheExactSequence) {
    auto manager = make();
    std::vector<std::int64_t> tokens;
    // All tokens differ, so a word lost or doubled where two windows overlap would show in the
    // text.
    for (std::int64_t t = 5; t < 255; ++t) tokens.push_back(t);  // 250 tokens, 500 frames: 640,000 samples
    const auto audio = canarySpoken(tokens);
    ASSERT_EQ(audio.size(), 640000u);
    EXPECT_EQ(manager->transcribe(audio), canaryWords(tokens));
    // The windows start at 0, 192,000, 384,000 and 576,000, which leaves 64,000 samples for the
    // last. Lengths count real samples without any padding.
    EXPECT_EQ(standIns.log->lengths, (std::vector<std::int64_t>{240000, 240000, 240000, 64000}));
}

TEST_F(CanaryRecognizer, AFileIsConvertedFirst) {
    auto manager = make();
    testsupport::TempDir files{"canary-file"};
    // Two rates, the first in stereo and the second in mono. The words themselves are not fixed;
    // the file only has to read like its samples converted beforehand.
    for (const int rate : {44100, 48000}) {
        const auto path = testsupport::makeSpeech(files / ("speech-" + std::to_string(rate) + ".wav"), "hello there", rate,
                                                  rate == 44100 ? 2 : 1);
        EXPECT_EQ(manager->transcribe(path), manager->transcribe(AudioConverter().resampleAudioFile(path))) << rate;
    }
}

TEST_F(CanaryRecognizer, AnEmptyPromptAndOutputsTooSmallAreRefused) {
    // Writes a complete set first, so the empty prompt is the only thing left to refuse.
    make();
    const auto empty = catchError<ASRError>([&] {
        CanaryManager(CanaryModels::load(dir / standIns.prefix, CanaryPrecision::int4), {});
    });
    ASSERT_TRUE(empty);
    struct Case {
        const char* name;
        std::function<void(testkit::CanaryStandIns&)> spoil;
        const char* message;
    } cases[] = {
        {"encoder of 100 frames", [](auto& s) { s.encoderFrames = 100; }, "Canary encoder's `encoder`"},
        {"decoder 512 wide", [](auto& s) { s.decoderWidth = 512; }, "Canary decoder's `decoder`"},
    };
    // Each case spoils one output size. The models still load, and the error comes from
    // transcribe, with a message that starts with the name of the output.
    for (const auto& c : cases) {
        testkit::CanaryStandIns s;
        c.spoil(s);
        auto manager = make(s);
        const auto error = catchError<ASRError>([&] { manager->transcribe(canarySpoken({5})); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_TRUE(error->message().starts_with(c.message)) << error->message();
    }
}

TEST_F(CanaryRecognizer, ModelSetFilesUnitsPackagesAndTheMissingModel) {
    make({}, "fp16");
    const auto folder = dir / standIns.prefix;
    EXPECT_TRUE(CanaryModels::modelsExist(folder, CanaryPrecision::fp16));
    // The folder holds the fp16 files alone, which do not count for another precision.
    EXPECT_FALSE(CanaryModels::modelsExist(folder, CanaryPrecision::int4));
    make({}, "int8");
    const auto int8 = CanaryModels::load(dir / standIns.prefix, CanaryPrecision::int8);
    // int8 keeps the encoder and decoder on the CPU, while the projection still gets the neural
    // engine. The int4 encoder below gets it as well.
    EXPECT_EQ(int8.encoder->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(int8.decoder->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(int8.preprocessor->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(int8.projection->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    make({}, "int4");
    const auto int4Folder = dir / standIns.prefix;
    const auto int4 = CanaryModels::load(int4Folder, CanaryPrecision::int4);
    EXPECT_EQ(int4.encoder->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);

    // The projection kept as a package loads by compiling; gone in both forms it is named.
    auto package = int4Folder / "Projection.mlpackage";
    fs::rename(int4Folder / "Projection.mlmodelc", package);
    EXPECT_FALSE(CanaryModels::modelsExist(int4Folder, CanaryPrecision::int4)) << "a package counts as missing";
    EXPECT_EQ(CanaryManager(CanaryModels::load(int4Folder, CanaryPrecision::int4), defaultPrompt()).transcribe(canarySpoken({9})),
              "w9");
    fs::remove_all(package);
    // With the package gone too, load throws and names the model without an extension.
    const auto error = catchError<ASRError>([&] { CanaryModels::load(int4Folder, CanaryPrecision::int4); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Canary model not found: Projection");
}

class CanaryModelSet : public test::HubTest {
protected:
    // The data directory is redirected before any load, and the repository is filled before the
    // first request, since each test starts by fetching from it.
    void SetUp() override {
        HubTest::SetUp();
        env.set("XDG_DATA_HOME", (dir / "data").string());
        hub.setKeepAlive(false);
        standIns.prefix = "canary-set";
        standIns.vocabularySize = V;
        standIns.registerAll();
        writeRepository();
    }
    // Puts all three precisions into one repository folder. Also called within the test to bring
    // the repository back after its removal.
    void writeRepository() {
        for (const char* precision : {"int4", "fp16", "int8"}) standIns.writeModelSet(repository(), precision, canaryVocabulary());
    }
    fs::path repository() const { return hub.root() / "Quenmar/canary-1b-v2-coreml"; }
    fs::path folder() const { return dir / "data/Vocalith/Models/canary-1b-v2"; }
    testkit::CanaryStandIns standIns;
};

TEST_F(CanaryModelSet, DownloadsOnceLoadsTranscribesAndKeepsTheCacheWhenALoadFails) {
    const auto manager = CanaryManager::load(CanaryPrecision::fp16);
    EXPECT_EQ(manager->transcribe(canarySpoken({11, 12})), "w11 w12");
    // The number of file requests after the first load. Later steps compare with it to show that
    // nothing more was fetched.
    const auto fetched = requestsTo("/resolve/");
    EXPECT_EQ(CanaryModels::download(CanaryPrecision::fp16), folder());
    EXPECT_EQ(requestsTo("/resolve/"), fetched);
    const auto lines = log.messages("CanaryModels");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Canary models already present at: " + folder().string()), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Downloading Canary models (fp16) from HuggingFace..."), lines.end());

    // A bundle that cannot load: the error is thrown and nothing is deleted or fetched.
    fs::remove(folder() / "Decoder.mlmodelc" / "model.json");
    EXPECT_ANY_THROW(CanaryManager::load(CanaryPrecision::fp16));
    EXPECT_TRUE(CanaryModels::modelsExist(folder(), CanaryPrecision::fp16));
    EXPECT_EQ(requestsTo("/resolve/"), fetched);

    // A forced fetch that fails keeps the set; one that succeeds replaces it.
    fs::remove_all(repository());
    EXPECT_ANY_THROW(CanaryModels::download(CanaryPrecision::fp16, true));
    EXPECT_TRUE(CanaryModels::modelsExist(folder(), CanaryPrecision::fp16));
    writeRepository();
    EXPECT_EQ(CanaryModels::download(CanaryPrecision::fp16, true), folder());
    // This also shows that the folder was replaced: the stored decoder had lost its model.json
    // above, and only a fresh copy can load again.
    EXPECT_EQ(CanaryManager::load(CanaryPrecision::fp16)->transcribe(canarySpoken({13})), "w13");
}
