#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LSEENDFixtures.h"
#include "Vocalith/audio/LogMel.h"
#include "Vocalith/diarization/lseend/LSEENDError.h"
#include "Vocalith/diarization/lseend/LSEENDFeatureProvider.h"
#include "Vocalith/diarization/lseend/LSEENDMetadata.h"
#include "Vocalith/diarization/lseend/StreamingChunkQueue.h"
#include "platform/core/Error.h"

namespace vocalith {
namespace {

// Returns a fresh value each time, so a test can spoil one field without affecting the others.
LSEENDMetadata small() { return testkit::LSEENDStandIns().metadata(); }

// Writes the fields under snake_case keys. toJson writes the field names themselves, such as
// chunkSize, so decoding both texts to equal metadata covers the two accepted spellings.
std::string snakeCase(const LSEENDMetadata& m) {
    return nlohmann::json{{"chunk_size", m.chunkSize},      {"frame_duration_seconds", m.frameDurationSeconds},
                          {"max_speakers", m.maxSpeakers},  {"sample_rate", m.sampleRate},
                          {"max_nspks", m.maxNspks},        {"hop_length", m.hopLength},
                          {"win_length", m.winLength},      {"n_mels", m.nMels},
                          {"context_size", m.contextSize},  {"subsampling", m.subsampling},
                          {"conv_delay", m.convDelay},      {"n_units", m.nUnits},
                          {"n_heads", m.nHeads},            {"enc_n_layers", m.encNLayers},
                          {"dec_n_layers", m.decNLayers},   {"conv_kernel_size", m.convKernelSize}}
        .dump();
}

TEST(LSEENDMetadataTest, DecodesSnakeCaseAndFieldNames) {
    const auto m = small();
    EXPECT_EQ(LSEENDMetadata::decode(snakeCase(m)), m);
    EXPECT_EQ(LSEENDMetadata::decode(m.toJson().dump()), m);
    EXPECT_EQ(m.toJson().at("chunkSize"), m.chunkSize);
}

// A missing key has its own code, 4865; everything else that cannot be decoded gives 4864. That
// covers a string in place of a number, a fraction for an integer field, cut-off JSON and JSON
// that is not an object.
TEST(LSEENDMetadataTest, DecodingFailuresAreDecodingErrors) {
    auto missing = small().toJson();
    missing.erase("convKernelSize");
    auto wrongType = small().toJson();
    wrongType["nMels"] = "16";
    auto fraction = small().toJson();
    fraction["chunkSize"] = 2.5;
    auto huge = small().toJson();
    // A whole number, but too large for a 32-bit int, so it must be refused and not wrapped or
    // clipped.
    huge["hopLength"] = 1e12;
    for (const auto& [text, code] : std::vector<std::pair<std::string, std::int64_t>>{
             {missing.dump(), 4865}, {wrongType.dump(), 4864}, {fraction.dump(), 4864}, {"{", 4864}, {"[1]", 4864},
             {huge.dump(), 4864}}) {
        try {
            LSEENDMetadata::decode(text);
            // ADD_FAILURE records the problem and goes on, so one bad text does not hide the
            // results for the rest.
            ADD_FAILURE() << text;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.domain(), platform::domains::cocoa) << text;
            EXPECT_EQ(e.code(), code) << text;
            EXPECT_FALSE(e.description().empty());
        }
    }
}

TEST(LSEENDMetadataTest, DerivedSizes) {
    LSEENDMetadata m;
    // The FFT size is the window length rounded up to a power of two: 400 becomes 512, 512 stays,
    // and 513 jumps to 1024.
    for (const auto& [win, fft] : std::vector<std::pair<int, int>>{{400, 512}, {512, 512}, {513, 1024}, {1, 1}}) {
        m.winLength = win;
        EXPECT_EQ(m.nFFT(), fft) << win;
    }
    m.chunkSize = 5;
    m.subsampling = 10;
    m.contextSize = 7;
    // (chunkSize - 1) * subsampling + 2 * contextSize + 1 = 4 * 10 + 14 + 1 = 55. With a chunk of
    // one frame just the context and the centre row remain: 14 + 1 = 15.
    EXPECT_EQ(m.melFrames(), 55);
    m.chunkSize = 1;
    EXPECT_EQ(m.melFrames(), 15);
    m.nUnits = 256;
    m.nHeads = 4;
    EXPECT_EQ(m.headDim(), 64);
}

// Each case starts from a valid geometry and breaks one thing, and the error must contain the name
// of what was broken. More heads than units would leave a head size of 0. NaN needs its own case
// because a plain "less than or equal to zero" test is false for it. A subsampling of contextSize
// + 2 would leave contextSize + 1 - subsampling = -1 mel rows after the chunk's own.
TEST(LSEENDMetadataTest, UnsupportedGeometriesAreRefusedNamingTheField) {
    struct Case {
        const char* field;
        std::function<void(LSEENDMetadata&)> change;
    };
    const std::vector<Case> cases{
        {"chunkSize", [](auto& m) { m.chunkSize = 0; }},
        {"winLength", [](auto& m) { m.winLength = 0; }},
        {"nHeads", [](auto& m) { m.nHeads = 0; }},
        {"nHeads", [](auto& m) { m.nHeads = m.nUnits + 1; }},
        {"contextSize", [](auto& m) { m.contextSize = -1; }},
        {"convDelay", [](auto& m) { m.convDelay = -3; }},
        {"subsampling", [](auto& m) { m.subsampling = m.contextSize + 2; }},
        {"maxSpeakers", [](auto& m) { m.maxSpeakers = 0; }},
        {"frameDurationSeconds", [](auto& m) { m.frameDurationSeconds = 0.0f; }},
        {"frameDurationSeconds", [](auto& m) { m.frameDurationSeconds = NAN; }},
        {"nUnits", [](auto& m) { m.nUnits = 1 << 20; }},
        {"enc_kv", [](auto& m) {
             // Here the refusal names the enc_kv tensor and not a field: it is the combination of
             // 4096 units in a single head that makes the tensor too big.
             m.nUnits = 4096;
             m.nHeads = 1;
         }},
    };
    // Shows that the starting geometry is accepted, so the refusals below come from the changes.
    EXPECT_NO_THROW(small().validate());
    for (const auto& c : cases) {
        auto m = small();
        c.change(m);
        try {
            m.validate();
            ADD_FAILURE() << c.field;
        } catch (const LSEENDError& e) {
            EXPECT_EQ(e.errorCase(), LSEENDError::Case::initializationFailed);
            EXPECT_NE(e.description().find(c.field), std::string::npos) << e.description();
        }
    }
}

TEST(LSEENDErrorTest, EveryCaseDescribesItself) {
    EXPECT_STREQ(LSEENDError::initializationFailed("No `config` found in model metadata").what(),
                 "No `config` found in model metadata");
    EXPECT_STREQ(LSEENDError::inferenceFailed("x").what(), "x");
    EXPECT_STREQ(LSEENDError::invalidInputSize("y").what(), "y");
    EXPECT_FALSE(LSEENDError::notInitialized().description().empty());
}

// The arguments are chunk, left context, right context and floats per item. A window here is 2 + 1
// + 1 = 4 floats and moves on by 2, so neighbouring windows share 2. The left context of the first
// window is filled with zeros.
TEST(StreamingChunkQueueTest, ChunksOverlapByTheirContext) {
    StreamingChunkQueue q(2, 1, 1, 1);
    EXPECT_EQ(q.buffer, std::vector<float>{0.0f});
    // The padding counts as content, so a fresh queue is not empty.
    EXPECT_FALSE(q.isEmpty());
    q.append(std::vector<float>{1, 2, 3});
    const auto chunk = q.popNextChunk();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(std::vector<float>(chunk->begin(), chunk->end()), (std::vector<float>{0, 1, 2, 3}));
    // The head moves by the chunk alone. The values 2 and 3 stay unread as context for the next
    // window, too few for another one.
    EXPECT_EQ(q.head, 2);
    EXPECT_EQ(q.readyChunks(), 0);
    EXPECT_FALSE(q.popNextChunk());

    StreamingChunkQueue all(2, 1, 1, 1);
    all.append(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(all.unreadFloats(), 10);
    EXPECT_EQ(all.readyChunks(), 4);
    const auto span = all.popAllChunks();
    ASSERT_TRUE(span);
    // The four windows come as one stretch without repeating their overlap: 4 * 2 + 2 = 10 floats.
    // Afterwards the 2 floats of context are still unread.
    EXPECT_EQ(span->size(), 10u);
    EXPECT_EQ(all.unreadFloats(), 2);
    all.reset();
    EXPECT_EQ(all.buffer, std::vector<float>{0.0f});
    EXPECT_EQ(all.head, 0);
}

// Compares every window with the same stretch of an uncompacted copy of the stream, so a
// compaction that moved data wrongly would show at once.
TEST(StreamingChunkQueueTest, CompactsOnlyWhenStorageRunsOut) {
    StreamingChunkQueue q(4, 2, 1, 2);  // chunks of 14 floats advancing by 8, storage for 28
    // Starts with the queue's own padding: 2 items of left context with 2 floats each.
    std::vector<float> stream(4, 0.0f);
    std::size_t consumed = 0;
    int chunks = 0;
    for (int i = 0; i < 200; ++i) {
        const std::vector<float> item{static_cast<float>(i), -static_cast<float>(i)};
        q.append(item);
        stream.insert(stream.end(), item.begin(), item.end());
        while (const auto chunk = q.popNextChunk()) {
            EXPECT_EQ(std::vector<float>(chunk->begin(), chunk->end()),
                      std::vector<float>(stream.begin() + static_cast<std::ptrdiff_t>(consumed),
                                         stream.begin() + static_cast<std::ptrdiff_t>(consumed + 14)));
            consumed += 8;
            ++chunks;
        }
    }
    // 4 padding floats and 200 * 2 appended make 404. A window needs 6 floats of context beyond
    // its 8, so (404 - 6) / 8 = 49 windows after integer division.
    EXPECT_EQ(chunks, (404 - 6) / 8);
    // 404 floats pass through, so this bound holds only if consumed space is reused and the buffer
    // does not keep growing.
    EXPECT_LE(q.buffer.capacity(), 64u);
}

// The input answers for the model's eight inputs and not for its outputs. Those have backing
// arrays instead: the very arrays held by the state and by outputProbs, so a prediction writes its
// results where the other code reads them.
TEST(LSEENDInputTest, AnswersExactlyTheEightInputs) {
    const auto m = small();
    LSEENDInput input(m, std::nullopt);
    EXPECT_EQ(input.featureNames(), (std::set<std::string>{"features", "valid_mask", "enc_kv", "enc_scale",
                                                            "enc_conv_cache", "cnn_window", "dec_kv", "dec_scale"}));
    for (const auto& name : input.featureNames()) EXPECT_TRUE(input.featureValue(name)) << name;
    EXPECT_FALSE(input.featureValue("probs"));
    EXPECT_FALSE(input.featureValue("enc_kv_new"));
    EXPECT_EQ(input.predictionOptions().outputBackings.size(), 7u);
    EXPECT_EQ(input.predictionOptions().outputBackings.at("enc_kv_new"), input.state().encRetKv);
    EXPECT_EQ(input.predictionOptions().outputBackings.at("probs"), input.outputProbs());
    EXPECT_EQ(input.state().cnnWindow->shape(), (std::vector<std::int64_t>{1, m.nUnits, 2 * m.convDelay}));

    const std::vector<float> mel(static_cast<std::size_t>(m.melFrames() * m.nMels), 0.5f);
    // Warm-up frames are the zeros at the start of the mask. Negative zero equals zero in a
    // comparison and must count as well, giving 2.
    input.loadInputs(mel, std::vector<float>{0, -0.0f, 1, 1, 1});
    EXPECT_EQ(input.warmupFrames(), 2);
    try {
        input.loadInputs(std::vector<float>(3), std::vector<float>{1, 1, 1, 1, 1});
        FAIL();
    } catch (const LSEENDError& e) {
        EXPECT_EQ(e.errorCase(), LSEENDError::Case::invalidInputSize);
        EXPECT_EQ(e.description(), "Input size mismatch: new=3 expected=" + std::to_string(mel.size()));
    }
    // The refused call had a valid mask starting with 1. Finding 0 here shows that sizes are
    // checked before either array is written.
    EXPECT_EQ((*input.decoderMask())[0], 0.0);  // nothing was copied from the refused pair
    EXPECT_THROW(input.loadInputs(mel, std::vector<float>{1, 1}), LSEENDError);
}

// Plain assignment shares the arrays, while copy() allocates its own. So the write of 4 shows
// through `shared` but not through `copy`, which still holds 3. reset() and copyTo() write into
// the existing arrays, and holders of the same state see the change.
TEST(LSEENDStateTest, CopyIsIndependentAndResetZeroes) {
    LSEENDState state(small());
    state.encRetScale->setValue(1, 3.0);
    const auto shared = state;
    const auto copy = state.copy();
    state.encRetScale->setValue(1, 4.0);
    EXPECT_EQ((*shared.encRetScale)[1], 4.0);
    EXPECT_EQ((*copy.encRetScale)[1], 3.0);
    state.reset();
    EXPECT_EQ((*shared.encRetScale)[1], 0.0);
    copy.copyTo(state);
    EXPECT_EQ((*state.encRetScale)[1], 3.0);
}

class FeatureStreamTest : public ::testing::Test {
protected:
    // Reads one mel row of the input tensor, whose indices are batch, row and mel bin.
    std::vector<float> rowOf(const LSEENDInput& input, int row) const {
        std::vector<float> out;
        for (int b = 0; b < m.nMels; ++b) out.push_back(static_cast<float>(input.melFeatures()->value({0, row, b})));
        return out;
    }
    LSEENDMetadata m = small();
};

// The mean subtracted from a frame already includes that frame. The first real frame therefore
// becomes exactly 0, and the second becomes x2 - (x1 + x2) / 2 = (x2 - x1) / 2, which is what the
// comparison at the end expects. The rows before them are left context, filled with zeros.
TEST_F(FeatureStreamTest, FramesAreLog10MelLessTheirRunningMean) {
    test::StandInModel model;
    LSEENDFeatureProvider stream(m);
    const auto audio = test::testAudio(static_cast<std::size_t>(model.samplesFor(1)));
    stream.enqueueAudio(audio, std::nullopt, true);
    const auto input = stream.emitNextChunk();
    ASSERT_TRUE(input);
    for (int row = 0; row < m.contextSize; ++row) EXPECT_EQ(rowOf(*input, row), std::vector<float>(16, 0.0f));
    EXPECT_EQ(rowOf(*input, m.contextSize), std::vector<float>(16, 0.0f));

    // The same recipe by hand: centred frames of the stream, natural log of clamped energies.
    AudioMelSpectrogram::Options o;
    o.sampleRate = 16000;
    o.nMels = 16;
    o.nFFT = 512;
    o.hopLength = 160;
    o.winLength = 400;
    o.preemph = 0;
    o.logFloor = 1e-10f;
    o.logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped;
    o.windowPeriodic = true;
    AudioMelSpectrogram mel(o);
    // Half an FFT of zeros centres the first frame on sample 0. With a hop of 160 the second frame
    // ends at 160 + 512 = 672, so 1000 audio samples are plenty for both.
    std::vector<float> padded(256, 0.0f);
    padded.insert(padded.end(), audio.begin(), audio.begin() + 1000);
    const auto reference = mel.computeFlatTransposed(padded, 0, AudioMelSpectrogram::PaddingMode::prePadded);
    const auto second = rowOf(*input, m.contextSize + 1);
    for (int b = 0; b < 16; ++b) {
        const float x1 = reference.mel[static_cast<std::size_t>(b)] * LSEENDFeatureProvider::log10Scale;
        // The reference stores frame after frame with 16 bins each, so the second frame starts at
        // index 16. The scale turns natural logarithms into base 10.
        const float x2 = reference.mel[static_cast<std::size_t>(16 + b)] * LSEENDFeatureProvider::log10Scale;
        EXPECT_NEAR(second[static_cast<std::size_t>(b)], (x2 - x1) / 2, 1e-4f) << b;
    }
}

TEST_F(FeatureStreamTest, ShortStreamsEmitNothingUntilDrained) {
    LSEENDFeatureProvider stream(m);
    // 8095 samples. The 50th centred frame reaches to 49 * 160 + 256 = 8096, so the first 50 mel
    // frames are one sample from complete. Draining adds the silence that lets the step out.
    stream.enqueueAudio(test::testAudio(8000 + 256 - 160 - 1), std::nullopt, true);
    EXPECT_EQ(stream.readyChunks(), 0);
    EXPECT_FALSE(stream.emitNextChunk());
    stream.drainRightContextWithSilence(true);
    EXPECT_TRUE(stream.emitNextChunk());
}

// A mask entry is 0 while the absolute frame number is below the delay. With a delay of 7, step 0
// covers frames 0 to 4 and is all warm-up, and step 1 covers 5 to 9 and has two more. The warm-up
// count has to carry over from one step to the next.
TEST_F(FeatureStreamTest, WarmUpMasks) {
    struct Case {
        int delay;
        std::vector<std::vector<float>> masks;
        std::vector<int> warm;
    };
    for (const auto& c : {Case{2, {{0, 0, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}, {2, 0, 0}},
                          Case{7, {{0, 0, 0, 0, 0}, {0, 0, 1, 1, 1}, {1, 1, 1, 1, 1}}, {5, 2, 0}}}) {
        auto meta = m;
        meta.convDelay = c.delay;
        test::StandInModel model(c.delay);
        LSEENDFeatureProvider stream(meta);
        stream.enqueueAudio(test::testAudio(static_cast<std::size_t>(model.samplesFor(3))), std::nullopt, true);
        for (std::size_t step = 0; step < 3; ++step) {
            const auto input = stream.emitNextChunk();
            ASSERT_TRUE(input);
            std::vector<float> mask;
            for (int i = 0; i < 5; ++i) mask.push_back(static_cast<float>((*input->decoderMask())[i]));
            EXPECT_EQ(mask, c.masks[step]) << c.delay << " step " << step;
            EXPECT_EQ(input->warmupFrames(), c.warm[step]);
        }
        EXPECT_FALSE(stream.emitNextChunk());
    }
}

// Giving the model's own rate must act like giving none, down to the exact bits; even a resampling
// pass at ratio 1 could change the values slightly.
TEST_F(FeatureStreamTest, ModelRateAudioIsNeverResampled) {
    const auto audio = test::testAudio(20000);
    LSEENDFeatureProvider plain(m);
    LSEENDFeatureProvider atRate(m);
    plain.enqueueAudio(audio, std::nullopt, true);
    atRate.enqueueAudio(audio, 16000.0, true);
    const auto a = plain.emitNextChunk();
    const auto b = atRate.emitNextChunk();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(rowOf(*a, 40), rowOf(*b, 40));
    LSEENDFeatureProvider resampled(m);
    resampled.enqueueAudio(std::vector<float>(audio.begin(), audio.begin() + 10000), 8000.0, false);
    // The last argument, false, puts off the conversion, so nothing is counted as ready yet.
    // emitNextChunk then does the pending work, and 20000 samples are more than the 16096 a first
    // step needs.
    EXPECT_EQ(resampled.readyChunks(), 0);  // not converted yet
    EXPECT_TRUE(resampled.emitNextChunk());  // 20000 samples at the model's rate
}

// The snapshot is taken after one step and has to cover queued audio, mel frames, running mean and
// model state; anything left out would change the replayed steps.
TEST_F(FeatureStreamTest, RollbackGivesTheSameNextSteps) {
    test::StandInModel model;
    LSEENDFeatureProvider stream(m);
    const auto audio = test::testAudio(static_cast<std::size_t>(model.samplesFor(4)));
    const auto half = audio.begin() + model.samplesFor(1);
    stream.enqueueAudio(std::vector<float>(audio.begin(), half), std::nullopt, true);
    model.model->predict(*stream.emitNextChunk());
    const auto snapshot = stream.takeSnapshot();
    // Feeds the other 24000 samples and predicts until no step is ready. That gives three steps of
    // five frames with three values each.
    const auto run = [&] {
        std::vector<float> out;
        stream.enqueueAudio(std::vector<float>(half, audio.end()), std::nullopt, true);
        while (const auto input = stream.emitNextChunk()) {
            const auto probs = model.model->predict(*input);
            out.insert(out.end(), probs.begin(), probs.end());
        }
        return out;
    };
    const auto first = run();
    ASSERT_EQ(first.size(), 3u * 5u * 3u);
    EXPECT_EQ(first[0], 5.0f);  // step 2 starts at absolute frame 5
    // With false the model state goes back as well, so the same three steps come out again.
    stream.rollback(snapshot, false);
    EXPECT_EQ(run(), first);
    // With true the audio side goes back but the model state does not. After four steps the frame
    // numbers go on from 4 * 5 = 20 and not from 5, so the outputs must differ.
    stream.rollback(snapshot, true);  // the live state keeps its four steps
    EXPECT_NE(run(), first);
}

}  // namespace
}  // namespace vocalith
