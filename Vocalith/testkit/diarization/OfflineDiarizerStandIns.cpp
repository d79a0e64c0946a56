/*
 * Answers the offline diarizer's model calls with scripts that compute plausible tensors by plain
 * signal processing or by fixed rules. Audio goes one way into segment scores and another way
 * through filterbank features, which with a mask become a 256-value embedding and then a 128-value
 * rho row. The behaviour chosen in the struct has to be the same for the filterbank and the
 * embedding, because the second reads what the first wrote. Registration captures a copy of the
 * settings, while the call counters stay shared between copies. Writing or loading the folder does
 * not register the scripts, so registerAll has to be called as well.
 */
#include "Vocalith/testkit/diarization/OfflineDiarizerStandIns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vocalith/audio/LogMel.h"
#include "Vocalith/diarization/offline/MaskResampling.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

namespace fs = std::filesystem;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;

namespace {

constexpr auto f32 = MLMultiArrayDataType::float32;
// kRho is half of kEmbedding because pldaScript folds neighbouring pairs of embedding values into
// one.
constexpr int kSampleRate = 16000, kClasses = 7, kEmbedding = 256, kRho = 128;
constexpr int kMels = 128, kFFT = 1024, kHop = 160;

}  // namespace

// The shortest lag within 85 % of the best avoids octave errors.
StandInFrameVoice standInFrameVoice(const float* audio, int length, int centre, float energyThreshold) {
    // At 8 kHz, half = 320 samples cover 40 ms, and lags 16 to 134 stand for 500 Hz down to about
    // 60 Hz.
    constexpr int half = 320, minLag = 16, maxLag = 134;
    float x[half];
    double energy = 0;
    for (int i = 0; i < half; ++i) {
        // Averaging each pair of 16 kHz samples brings the signal to 8 kHz. Positions outside the
        // audio count as zero, so a centre near either edge is allowed.
        const int s = centre - half + 2 * i;
        const float a = s >= 0 && s < length ? audio[s] : 0.0f;
        const float b = s + 1 >= 0 && s + 1 < length ? audio[s + 1] : 0.0f;
        x[i] = 0.5f * (a + b);
        energy += static_cast<double>(a) * a + static_cast<double>(b) * b;
    }
    // The RMS is taken over the 640 original samples, not the averaged pairs. Both early returns
    // below keep it with pitch 0, since segmentationScript still needs the loudness of unvoiced
    // frames.
    StandInFrameVoice v{0, std::sqrt(energy / (2 * half))};
    if (v.rms < energyThreshold) return v;
    double r[maxLag + 1] = {};
    double best = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        // The overlap shrinks from 304 products at lag 16 to 186 at lag 134, so each lag is
        // normalised by the energy of its own two stretches. Otherwise long lags would score lower
        // just for having fewer terms.
        double xy = 0, xx = 0, yy = 0;
        for (int i = 0; i + lag < half; ++i) {
            xy += x[i] * x[i + lag];
            xx += x[i] * x[i];
            yy += x[i + lag] * x[i + lag];
        }
        r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        best = std::max(best, r[lag]);
    }
    if (best < 0.5) return v;
    // The end lags are left out because a peak needs both neighbours, and r[maxLag + 1] does not
    // exist. A 200 Hz voice scores almost equally at lags 40, 80 and 120; taking the first gives
    // 8000 / 40 = 200 Hz instead of 100 or 67.
    for (int lag = minLag + 1; lag < maxLag; ++lag)
        if (r[lag] >= 0.85 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            v.pitch = 8000.0 / lag;
            break;
        }
    return v;
}

namespace {

// Labels every frame with one class, then smooths the labels in passes whose order matters: vote
// on octave slips, spread voices onto unvoiced neighbours, close short pauses. The scores are
// written last, from the finished labels.
void segmentationScript(const OfflineDiarizerStandIns& s, ScriptedCall& call) {
    ++s.calls->segmentation;
    const auto& audio = call.input("audio");
    const std::int64_t batch = audio.shape()[0], W = audio.shape()[2];
    const int frames = s.segmentationFrames;
    auto out = call.output("segments", {batch, frames, kClasses});
    float* scores = out->data<float>();
    // Every class starts at -8 and the chosen class of each frame is raised to 0 at the end, so
    // exactly one class per frame wins.
    std::fill_n(scores, batch * frames * kClasses, -8.0f);
    const float* samples = audio.data<float>();
    // For 589 frames over 160000 samples this is 58.9 frames per second. The default hold is then
    // 23 frames, the vote reaches 11 frames to each side and the spread 17.
    const double framesPerSecond = frames * kSampleRate / static_cast<double>(W);
    const int hold = static_cast<int>(s.holdSeconds * framesPerSecond);
    const int vote = static_cast<int>(0.2 * framesPerSecond), spread = static_cast<int>(0.3 * framesPerSecond);
    std::vector<int> raw(static_cast<std::size_t>(frames)), label(raw.size());
    std::vector<double> rms(raw.size());
    for (std::int64_t b = 0; b < batch; ++b) {
        const float* window = samples + b * W;
        for (int f = 0; f < frames; ++f) {
            int slot = -1;
            if (s.behaviour != OfflineDiarizerStandIns::Behaviour::pitch) {
                slot = f < frames / 2 ? 0 : 1;
            } else {
                // The middle of frame f in samples: with the default sizes frame 0 lies at 135, so
                // its 640-sample stretch begins before the window and is padded with zeros.
                const int centre = static_cast<int>((f + 0.5) * static_cast<double>(W) / frames);
                const auto v = standInFrameVoice(window, static_cast<int>(W), centre, s.energyThreshold);
                rms[f] = v.rms;
                // The first bound above the pitch wins, and the comparison is strict: with the
                // default bands 127 Hz is slot 0 and 128 Hz is slot 1. A pitch at or above the
                // last bound leaves slot at -1, which becomes class 0, silence.
                if (v.pitch > 0)
                    for (std::size_t i = 0; i < s.pitchBands.size() && i < 3; ++i)
                        if (v.pitch < s.pitchBands[i]) {
                            slot = static_cast<int>(i);
                            break;
                        }
            }
            raw[f] = slot + 1;  // powerset classes 1..3 are the single slots 0..2
        }
        label = raw;
        if (s.behaviour == OfflineDiarizerStandIns::Behaviour::pitch) {
            // A voiced frame takes the band most of its voiced neighbours have (octave slips).
            for (int f = 0; f < frames; ++f) {
                if (!raw[f]) continue;
                int counts[4] = {};
                // Votes are read from raw, so frames already relabelled do not influence later
                // ones. Silent neighbours land in counts[0], which the maximum skips, and a tie
                // goes to the lower slot.
                for (int g = std::max(0, f - vote); g <= std::min(frames - 1, f + vote); ++g) ++counts[raw[g]];
                label[f] = static_cast<int>(std::max_element(counts + 1, counts + 4) - counts);
            }
            // Unvoiced sounds next to a voice, loud enough to be speech, belong to it.
            const auto voiced = label;
            // Reads the copy `voiced` and writes `label`, so a voice reaches at most `spread`
            // frames. Reading label instead would let each filled frame pass the voice on without
            // limit.
            for (int f = 0; f < frames; ++f) {
                if (voiced[f]) continue;
                if (rms[f] < 0.5 * s.energyThreshold) continue;
                // Searches outwards, so the nearest voice takes the frame; at equal distance the
                // earlier one does.
                for (int d = 1; d <= spread; ++d) {
                    if (f - d >= 0 && voiced[f - d]) {
                        label[f] = voiced[f - d];
                        break;
                    }
                    if (f + d < frames && voiced[f + d]) {
                        label[f] = voiced[f + d];
                        break;
                    }
                }
            }
        }
        // Short pauses inside one voice's speech keep the voice.
        for (int f = 0; f < frames;) {
            if (label[f] != 0) {
                ++f;
                continue;
            }
            // Finds the end of the silent run. It is filled only when the same slot speaks on both
            // sides, so silence at the start or end of the window stays, and so does a gap between
            // two different voices.
            int end = f;
            while (end < frames && label[end] == 0) ++end;
            if (f > 0 && end < frames && end - f <= hold && label[f - 1] == label[end])
                std::fill(label.begin() + f, label.begin() + end, label[end]);
            f = end;
        }
        for (int f = 0; f < frames; ++f) scores[(b * frames + f) * kClasses + label[f]] = 0.0f;
    }
}

AudioMelSpectrogram::Options melOptions() {
    AudioMelSpectrogram::Options o;
    o.sampleRate = kSampleRate, o.nMels = kMels, o.nFFT = kFFT, o.hopLength = kHop, o.winLength = kFFT;
    o.preemph = 0.0f;
    return o;
}

// Keeps the filterbank together with the frequency at which each band peaks, found as FFT bin
// times 15.625 Hz. combPitch needs these centres to turn a frequency into a band position, so they
// must come from the same options as the features.
struct MelFrontEnd {
    AudioMelSpectrogram mel{melOptions()};
    std::vector<double> centres;  // Hz of each band's peak
    MelFrontEnd() {
        for (const auto& row : mel.getFilterbank())
            centres.push_back(static_cast<double>(std::max_element(row.begin(), row.end()) - row.begin()) * kSampleRate / kFFT);
    }
};

// Each thread builds its own front end on first use, so calls on different threads never share
// one. fbankScript uses its mel and embeddingScript only its centres.
MelFrontEnd& frontEnd() {
    thread_local MelFrontEnd f;
    return f;
}

void fbankScript(const OfflineDiarizerStandIns& s, ScriptedCall& call) {
    ++s.calls->fbank;
    const auto& audio = call.input("audio");
    const std::int64_t W = audio.count();
    // A 160000-sample window gives 1 + 159600 / 160 = 998 frames here.
    if (s.behaviour == OfflineDiarizerStandIns::Behaviour::zeroCost) {
        call.output("fbank_features", {1, 1, 1, 1 + (W - 400) / kHop});
        return;
    }
    if (s.behaviour == OfflineDiarizerStandIns::Behaviour::zeroCostSpeakers) {
        const std::int64_t T = 1 + (W - 400) / kHop;
        auto out = call.output("fbank_features", {1, 1, 1, T});
        const float* samples = audio.data<float>();
        float* x = out->data<float>();
        // The sample is passed on bit for bit: spreadEmbedding decodes the speaker from its value
        // and seeds the noise from its bits. The last index read is at most W - 400.
        for (std::int64_t t = 0; t < T; ++t) x[t] = samples[t * kHop];
        return;
    }
    auto& f = frontEnd();
    const auto result = f.mel.compute(std::span<const float>(audio.data<float>(), static_cast<std::size_t>(W)));
    const auto& bands = result.mel.front();
    const std::int64_t T = bands.empty() ? 0 : static_cast<std::int64_t>(bands.front().size());
    // T is taken from the computed spectrogram, not from W. The tensor holds one row per band with
    // time running along it.
    auto out = call.output("fbank_features", {1, 1, kMels, T});
    float* x = out->data<float>();
    for (int m = 0; m < kMels; ++m) std::copy(bands[m].begin(), bands[m].end(), x + m * T);
}

// Pitch of one log-mel frame by a harmonic comb: the mean of the log energy at the harmonics
// minus that half-way between them, over the harmonics up to 1.2 kHz (at least three). An
// octave too high puts troughs on harmonics, an octave too low puts peaks between them, so the
// true pitch scores best. 0 when no candidate stands out.
double combPitch(const float* x, std::int64_t stride, const std::vector<double>& centres) {
    // Reads the frame at any frequency by interpolating between the two band centres around it.
    // Outside the range of the centres it returns the first band's value, and the 1e-9 floor keeps
    // two equal centres from dividing by zero.
    auto at = [&](double hz) {
        const auto hi = std::upper_bound(centres.begin(), centres.end(), hz);
        if (hi == centres.begin() || hi == centres.end()) return static_cast<double>(x[0]);
        const std::size_t j = static_cast<std::size_t>(hi - centres.begin());
        const double t = (hz - centres[j - 1]) / std::max(centres[j] - centres[j - 1], 1e-9);
        return (1 - t) * x[(j - 1) * stride] + t * x[j * stride];
    };
    double bestScore = 0, bestPitch = 0;
    // Candidates rise in steps of 1.5 %, so the pitch found is only that fine.
    for (double f0 = 60; f0 <= 450; f0 *= 1.015) {
        double peaks = 0, troughs = 0;
        int k = 1;
        for (; k * f0 <= 1200; ++k) {
            peaks += at(k * f0);
            troughs += at((k - 0.5) * f0);
        }
        // k ends one past the last harmonic used. Above 400 Hz the third harmonic exceeds 1200 Hz,
        // and higher candidates only have fewer, so the search can stop instead of skipping.
        if (k - 1 < 3) break;
        const double score = (peaks - troughs) / (k - 1);
        if (score > bestScore) {
            bestScore = score;
            bestPitch = f0;
        }
    }
    return bestScore > 1.0 ? bestPitch : 0;
}

// Fixed random unit directions, one per speaker.
const std::vector<std::vector<double>>& speakerDirections() {
    // Built once and then only read. The fixed seed gives the same directions on every run with
    // the same standard library, so embeddings can be compared between calls.
    static const auto directions = [] {
        std::mt19937_64 engine(2024);
        std::normal_distribution<double> normal;
        std::vector<std::vector<double>> d(OfflineDiarizerStandIns::kSpreadSpeakers, std::vector<double>(kEmbedding));
        for (auto& row : d) {
            double norm = 0;
            for (double& v : row) {
                v = normal(engine);
                norm += v * v;
            }
            for (double& v : row) v /= std::sqrt(norm);
        }
        return d;
    }();
    return directions;
}

// The speaker most masked frames carry, its direction and noise seeded from those frames' values.
void spreadEmbedding(const float* frames, std::int64_t T, const float* weights, int K, float* e) {
    std::vector<double> votes(OfflineDiarizerStandIns::kSpreadSpeakers, 0.0);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (std::int64_t t = 0; t < T; ++t) {
        // Maps feature frame t to its mask frame by proportion: with T = 998 and K = 589, frame
        // 500 uses weight 500 * 589 / 998 = 295.
        const float w = weights[std::min<std::int64_t>(K - 1, t * K / std::max<std::int64_t>(T, 1))];
        if (w <= 0) continue;
        // Undoes speakerSample: speaker 3 with jitter 0.9 is 0.0827, which gives 3.27 and rounds
        // to 3. The jitter adds less than 0.3, so it cannot change the speaker. A zero sample
        // gives -5 and casts no vote.
        const long speaker = std::lround((frames[t] - 0.05) / 0.01);
        if (speaker < 0 || speaker >= OfflineDiarizerStandIns::kSpreadSpeakers) continue;
        votes[static_cast<std::size_t>(speaker)] += w;
        std::uint32_t bits;
        std::memcpy(&bits, &frames[t], sizeof bits);
        // Mixes in the value's bits in frame order, so the same masked frames always give the same
        // noise and different jitter gives different noise.
        seed = (seed ^ bits) * 0x100000001B3ull;
    }
    // With no votes at all the first entry is the maximum, so an empty mask yields speaker 0's
    // direction with noise from the starting seed.
    const auto best = static_cast<std::size_t>(std::max_element(votes.begin(), votes.end()) - votes.begin());
    const auto& direction = speakerDirections()[best];
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal(0.0, OfflineDiarizerStandIns::kSpreadNoise);
    for (int i = 0; i < kEmbedding; ++i) e[i] = static_cast<float>(direction[static_cast<std::size_t>(i)] + normal(engine));
}

void embeddingScript(const OfflineDiarizerStandIns& s, ScriptedCall& call) {
    // The counter moves on before the throw, so the failing call counts too and the next one goes
    // through. With -1 nothing matches, as counting starts at 0.
    if (s.calls->embedding++ == s.failEmbeddingAtCall) throw std::runtime_error("embedding stand-in fails as asked");
    const auto& features = call.input("fbank_features");
    const auto& weights = call.input("weights");
    auto out = call.output("embedding", {1, kEmbedding});
    float* e = out->data<float>();
    const std::int64_t bins = features.shape()[2], T = features.shape()[3];
    const float* w = weights.data<float>();
    const int K = static_cast<int>(weights.count());
    if (s.behaviour == OfflineDiarizerStandIns::Behaviour::zeroCost) {
        double sum = 0, centre = 0;
        for (int i = 0; i < K; ++i) {
            sum += w[i];
            centre += w[i] * i;
        }
        // Compares the mask's centre of mass with the middle of the window. With 589 weights, a
        // mask over frames 0 to 293 centres at 146.5, below 294.5, and picks coordinate 0; one
        // over the rest centres at 441 and picks 1. An empty mask picks 0.
        e[sum > 0 && centre / sum >= K / 2.0 ? 1 : 0] = 1.0f;
        return;
    }
    if (s.behaviour == OfflineDiarizerStandIns::Behaviour::zeroCostSpeakers) {
        spreadEmbedding(features.data<float>(), T, w, K, e);
        return;
    }
    // The mask has one weight per segmentation frame and the features one column per 10 ms, so it
    // is resampled to T unless the lengths agree.
    const auto mask = T == K ? std::vector<float>(w, w + K) : MaskResamplePlan(K, static_cast<int>(T)).apply({w, static_cast<std::size_t>(K)});
    const auto& centres = frontEnd().centres;
    const float* x = features.data<float>();
    // Bands and frames are stepped by the tensor's own strides, so the features need not be
    // densely packed.
    const std::int64_t s2 = features.strides()[2], s3 = features.strides()[3];
    std::vector<double> histogram(kEmbedding, 0.0);
    const double lo = std::log(50.0), hi = std::log(500.0);
    // If the features do not have one row per band centre, the loop does not run and the flat
    // embedding below results.
    for (std::int64_t t = 0; t < T && bins == static_cast<std::int64_t>(centres.size()); ++t) {
        if (mask[t] < 0.5f) continue;
        const double pitch = combPitch(x + t * s3, s2, centres);
        if (pitch <= 0) continue;
        // Places 50 Hz at 0 and 500 Hz at 255 on a log scale: 100 Hz falls at 76.8 and 200 Hz at
        // 153.5. The bump added around it has a deviation of 4 bins, about 3.7 % in pitch, so
        // small errors still overlap while an octave does not.
        const double position = (std::log(pitch) - lo) / (hi - lo) * (kEmbedding - 1);
        for (int i = 0; i < kEmbedding; ++i) histogram[i] += mask[t] * std::exp(-0.5 * std::pow((i - position) / 4.0, 2));
    }
    double norm = 0;
    for (double v : histogram) norm += v * v;
    norm = std::sqrt(norm);
    // Scales to unit length. Without any pitched frame all 256 values are 1/16, which also has
    // length 1, so the result is never a zero vector.
    for (int i = 0; i < kEmbedding; ++i) e[i] = norm > 0 ? static_cast<float>(histogram[i] / norm) : 1.0f / 16;
}

void pldaScript(const OfflineDiarizerStandIns& s, ScriptedCall& call) {
    ++s.calls->plda;
    const auto& in = call.input("embeddings");
    const std::int64_t n = in.shape()[0];
    auto out = call.output("rho", {n, kRho});
    const float* e = in.data<float>();
    float* r = out->data<float>();
    // Value j sums coordinates 2j and 2j + 1, so the last one uses 254 and 255. The flat embedding
    // gives 10 * (1/16 + 1/16) = 1.25 throughout.
    for (std::int64_t i = 0; i < n; ++i)
        for (int j = 0; j < kRho; ++j) r[i * kRho + j] = 10.0f * (e[i * kEmbedding + 2 * j] + e[i * kEmbedding + 2 * j + 1]);
}

}  // namespace

void OfflineDiarizerStandIns::registerAll() const {
    // The scripts own this copy, so the original may go away, and later changes to its fields do
    // not reach them. Only `calls` is shared, which lets a test read the counts from its own
    // object.
    const auto self = std::make_shared<OfflineDiarizerStandIns>(*this);
    platform::ml::registerScriptedModel(prefix + "-segmentation", [self](ScriptedCall& c) { segmentationScript(*self, c); });
    platform::ml::registerScriptedModel(prefix + "-fbank", [self](ScriptedCall& c) { fbankScript(*self, c); });
    platform::ml::registerScriptedModel(prefix + "-embedding", [self](ScriptedCall& c) { embeddingScript(*self, c); });
    platform::ml::registerScriptedModel(prefix + "-plda", [self](ScriptedCall& c) { pldaScript(*self, c); });
}

std::string OfflineDiarizerStandIns::pldaParametersJson(const std::vector<double>& psi) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (double v : psi) {
        const float f = static_cast<float>(v);
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        // Emits the low byte first whatever the machine's byte order: 1.0f is 0x3F800000 and
        // becomes 00 00 80 3F.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    std::string text;
    // Base64 turns three bytes into four characters, with '=' for each byte lacking at the end.
    // The default 128 values are 512 bytes, 170 full groups and two bytes over, so the text ends
    // in one '='.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t b0 = static_cast<unsigned char>(bytes[i]);
        const std::uint32_t b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const std::uint32_t b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        const std::uint32_t v = b0 << 16 | b1 << 8 | b2;
        text += alphabet[v >> 18];
        text += alphabet[(v >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    // The JSON library reads a brace list of string-led pairs as an object, while {psi.size()}
    // becomes an array with one element, the shape.
    nlohmann::json document = {{"tensors", {{"psi", {{"dtype", "float32"}, {"shape", {psi.size()}}, {"data_base64", text}}}}}};
    return document.dump();
}

void OfflineDiarizerStandIns::writeRepository(const fs::path& folder) const {
    fs::create_directories(folder);
    // Has to agree with fbankScript, which writes 128 bands for pitch and a single one for the
    // other behaviours. Register and write with the same behaviour.
    const std::int64_t fbankBins = behaviour == Behaviour::pitch ? kMels : 1;
    writeScriptedModelFolder(folder / "Segmentation.mlmodelc", prefix + "-segmentation", {{"audio", f32, {-1, 1, -1}}},
                             {{"segments", f32, {-1, segmentationFrames, kClasses}}});
    writeScriptedModelFolder(folder / "FBank.mlmodelc", prefix + "-fbank", {{"audio", f32, {1, 1, windowSamples}}},
                             {{"fbank_features", f32, {1, 1, fbankBins, -1}}});
    writeScriptedModelFolder(folder / "Embedding.mlmodelc", prefix + "-embedding",
                             {{"fbank_features", f32, {1, 1, fbankBins, -1}}, {"weights", f32, {1, weightFrames}}},
                             {{"embedding", f32, {1, kEmbedding}}});
    writeScriptedModelFolder(folder / "PldaRho.mlmodelc", prefix + "-plda", {{"embeddings", f32, {-1, kEmbedding}}},
                             {{"rho", f32, {-1, kRho}}});
    // The temporary stream closes at the end of the statement, so load can read the file straight
    // afterwards.
    std::ofstream(folder / "plda-parameters.json") << pldaParametersJson(psi);
}

OfflineDiarizerModels OfflineDiarizerStandIns::load(const fs::path& folder) const {
    writeRepository(folder);
    OfflineDiarizerModels models;
    models.segmentationModel = platform::ml::MLModel::load(folder / "Segmentation.mlmodelc");
    models.fbankModel = platform::ml::MLModel::load(folder / "FBank.mlmodelc");
    models.embeddingModel = platform::ml::MLModel::load(folder / "Embedding.mlmodelc");
    models.pldaRhoModel = platform::ml::MLModel::load(folder / "PldaRho.mlmodelc");
    models.pldaPsi = OfflineDiarizerModels::loadPldaPsi(folder);
    return models;
}

}  // namespace vocalith::testkit
