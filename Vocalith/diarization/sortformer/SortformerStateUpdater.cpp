#include "Vocalith/diarization/sortformer/SortformerStateUpdater.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "Vocalith/diarization/sortformer/SortformerError.h"

namespace vocalith {

namespace {

constexpr float negInf = -std::numeric_limits<float>::infinity();
constexpr float posInf = std::numeric_limits<float>::infinity();

std::string shortfall(const char* what, std::size_t needed, std::size_t available) {
    return std::string(what) + std::to_string(needed) + " > " + std::to_string(available);
}

struct Candidate {
    float score;
    int index;
};

// Higher score first; among equal scores the smaller index. A type, so that the heap calls inline.
struct Better {
    bool operator()(const Candidate& a, const Candidate& b) const {
        return a.score > b.score || (a.score == b.score && a.index < b.index);
    }
};
constexpr Better better{};

// The k best candidates offered, kept in a heap whose top is the worst kept one.
class TopList {
public:
    explicit TopList(std::size_t k) : k_(k) { items_.reserve(k + 1); }
    void offer(Candidate c) {
        if (k_ == 0) return;
        if (items_.size() < k_) {
            items_.push_back(c);
            std::push_heap(items_.begin(), items_.end(), better);
        } else if (better(c, items_.front())) {
            std::pop_heap(items_.begin(), items_.end(), better);
            items_.back() = c;
            std::push_heap(items_.begin(), items_.end(), better);
        }
    }
    const std::vector<Candidate>& items() const { return items_; }

private:
    std::size_t k_;
    std::vector<Candidate> items_;
};

}  // namespace

SortformerStreamingState::SortformerStreamingState(const SortformerConfig& config)
    : meanSilenceEmbedding(SortformerConfig::preEncoderDims, 0.0f) {
    const auto d = static_cast<std::size_t>(SortformerConfig::preEncoderDims);
    spkcache.reserve(static_cast<std::size_t>(std::max(0, config.spkcacheLen) + std::max(0, config.spkcacheUpdatePeriod)) * d);
    fifo.reserve(static_cast<std::size_t>(std::max(0, config.fifoLen) + std::max(0, config.chunkLen)) * d);
}

void SortformerStreamingState::cleanup() {
    spkcache.clear();
    fifo.clear();
    meanSilenceEmbedding.clear();
    spkcacheLength = 0;
    fifoLength = 0;
    spkcachePreds.reset();
    fifoPreds.reset();
    silenceFrameCount = 0;
}

SortformerStateUpdater::SortformerStateUpdater(SortformerConfig config) : config_(std::move(config)) {}

std::vector<float> SortformerStateUpdater::applySigmoid(std::span<const float> values) {
    std::vector<float> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = 1.0f / (std::exp(-values[i]) + 1.0f);
    return out;
}

StreamingUpdateResult SortformerStateUpdater::streamingUpdate(SortformerStreamingState& state,
                                                              std::span<const float> chunk,
                                                              std::span<const float> preds, int leftContext,
                                                              int rightContext) const {
    constexpr std::size_t N = SortformerConfig::numSpeakers;
    constexpr std::size_t D = SortformerConfig::preEncoderDims;
    const std::size_t S = static_cast<std::size_t>(state.spkcacheLength);
    const std::size_t F = static_cast<std::size_t>(state.fifoLength);
    if (leftContext < 0 || rightContext < 0) throw SortformerError::invalidState("negative chunk context");
    const std::size_t lc = static_cast<std::size_t>(leftContext);
    const std::size_t rc = static_cast<std::size_t>(rightContext);

    // Every check comes before the first change, so that a refused chunk can be run again.
    if (F > 0 && preds.size() < (S + F) * N)
        throw SortformerError::insufficientPredsLength(
            shortfall("Not enough predictions for FIFO in streaming update: ", (S + F) * N, preds.size()));
    const std::size_t frames = chunk.size() / D;
    // A chunk shorter than its two contexts has no core at all.
    if (frames < lc + rc)
        throw SortformerError::insufficientChunkLength(
            shortfall("Not enough chunk embeddings for streaming update: ", (lc + rc) * D, chunk.size()));
    const std::size_t core = frames - lc - rc;
    const std::size_t p0 = S + F + lc;
    const std::size_t p1 = p0 + core;
    if (preds.size() < p1 * N)
        throw SortformerError::insufficientPredsLength(
            shortfall("Not enough predictions for chunk in streaming update: ", p1 * N, preds.size()));
    if (preds.size() < (p1 + rc) * N)
        throw SortformerError::insufficientPredsLength(shortfall(
            "Not enough predictions for tentative predictions in streaming update: ", (p1 + rc) * N, preds.size()));

    if (F > 0) state.fifoPreds.emplace(preds.begin() + static_cast<std::ptrdiff_t>(S * N),
                                       preds.begin() + static_cast<std::ptrdiff_t>((S + F) * N));
    StreamingUpdateResult result;
    result.confirmed.assign(preds.begin() + static_cast<std::ptrdiff_t>(p0 * N),
                            preds.begin() + static_cast<std::ptrdiff_t>(p1 * N));
    result.tentative.assign(preds.begin() + static_cast<std::ptrdiff_t>(p1 * N),
                            preds.begin() + static_cast<std::ptrdiff_t>((p1 + rc) * N));

    state.fifo.insert(state.fifo.end(), chunk.begin() + static_cast<std::ptrdiff_t>(lc * D),
                      chunk.begin() + static_cast<std::ptrdiff_t>((lc + core) * D));
    state.fifoLength = static_cast<int>(F + core);
    if (!state.fifoPreds) state.fifoPreds.emplace();
    state.fifoPreds->insert(state.fifoPreds->end(), result.confirmed.begin(), result.confirmed.end());
    if (state.fifoLength <= config_.fifoLen) return result;

    // The FIFO overflows: its oldest frames move into the speaker cache.
    const int pop = std::min(std::max(state.fifoLength - config_.fifoLen, config_.spkcacheUpdatePeriod), state.fifoLength);
    const auto popEmb = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(pop) * D);
    const auto popPred = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(pop) * N);
    std::vector<float> poppedPreds(state.fifoPreds->begin(), state.fifoPreds->begin() + popPred);

    // Silence profile: a running mean of the popped frames whose predictions sum below the threshold.
    for (int f = 0; f < pop; ++f) {
        float sum = 0.0f;
        for (std::size_t s = 0; s < N; ++s) sum += poppedPreds[static_cast<std::size_t>(f) * N + s];
        if (!(sum < config_.silenceThreshold)) continue;
        const float n = static_cast<float>(state.silenceFrameCount);
        const float* frame = state.fifo.data() + static_cast<std::size_t>(f) * D;
        const std::size_t width = std::min(D, state.meanSilenceEmbedding.size());
        for (std::size_t d = 0; d < width; ++d)
            state.meanSilenceEmbedding[d] = (state.meanSilenceEmbedding[d] * n + frame[d]) / (n + 1.0f);
        ++state.silenceFrameCount;
    }

    state.spkcache.insert(state.spkcache.end(), state.fifo.begin(), state.fifo.begin() + popEmb);
    state.fifo.erase(state.fifo.begin(), state.fifo.begin() + popEmb);
    state.fifoPreds->erase(state.fifoPreds->begin(), state.fifoPreds->begin() + popPred);
    state.fifoLength -= pop;
    state.spkcacheLength += pop;
    if (state.spkcachePreds) state.spkcachePreds->insert(state.spkcachePreds->end(), poppedPreds.begin(), poppedPreds.end());
    if (state.spkcacheLength <= config_.spkcacheLen) return result;

    if (!state.spkcachePreds) {
        // First compression: the model's current view of the cached frames, then the popped ones.
        std::vector<float> cachePreds(preds.begin(), preds.begin() + static_cast<std::ptrdiff_t>(S * N));
        cachePreds.insert(cachePreds.end(), poppedPreds.begin(), poppedPreds.end());
        state.spkcachePreds = std::move(cachePreds);
    }
    compressSpkcache(state);
    return result;
}

void SortformerStateUpdater::compressSpkcache(SortformerStreamingState& state) const {
    constexpr int N = SortformerConfig::numSpeakers;
    constexpr std::size_t D = SortformerConfig::preEncoderDims;
    const int n = state.spkcacheLength;
    const int K = config_.spkcacheLen;
    const int sil = std::max(0, config_.spkcacheSilFramesPerSpk);
    const std::vector<float>& p = *state.spkcachePreds;

    const int perSpeaker = K / N - sil;
    const int strong = static_cast<int>(static_cast<float>(perSpeaker) * config_.strongBoostRate);
    const int weak = static_cast<int>(static_cast<float>(perSpeaker) * config_.weakBoostRate);
    const int minPositive = static_cast<int>(static_cast<float>(perSpeaker) * config_.minPosScoresRate);

    // Log-likelihood gain of each speaker speaking alone in each frame; scores[s][f].
    const float t = config_.predScoreThreshold;
    const float ln2 = std::log(2.0f);
    std::vector<float> scores(static_cast<std::size_t>(N) * static_cast<std::size_t>(n + sil));
    const auto at = [&](int s, int f) -> float& {
        return scores[static_cast<std::size_t>(s) * static_cast<std::size_t>(n + sil) + static_cast<std::size_t>(f)];
    };
    const auto pred = [&](int f, int s) { return p[static_cast<std::size_t>(f) * N + static_cast<std::size_t>(s)]; };
    std::vector<int> positives(N, 0);
    for (int f = 0; f < n; ++f) {
        float absent = 0.0f;
        float oneMinus[N];
        for (int s = 0; s < N; ++s) {
            oneMinus[s] = std::log(1.0f - std::clamp(pred(f, s), 0.0f, 1.0f - t));
            absent += oneMinus[s];
        }
        for (int s = 0; s < N; ++s) {
            float score = std::log(std::max(pred(f, s), t)) - oneMinus[s] + absent + ln2;
            // A NaN prediction has no order: it can never be picked.
            if (std::isnan(score)) score = negInf;
            at(s, f) = score;
            if (pred(f, s) > 0.5f && score > 0.0f) ++positives[static_cast<std::size_t>(s)];
        }
    }
    for (int s = 0; s < N; ++s) {
        for (int f = 0; f < n; ++f) {
            float& score = at(s, f);
            if (!(pred(f, s) > 0.5f)) score = negInf;
            else if (score <= 0.0f && positives[static_cast<std::size_t>(s)] >= minPositive) score = negInf;
        }
        for (int f = K; f < n; ++f) at(s, f) += config_.scoresBoostLatest;
    }
    const auto boost = [&](int count, float amount) {
        if (count < 1) return;
        const auto k = static_cast<std::size_t>(std::min(n, count));
        for (int s = 0; s < N; ++s) {
            TopList top(k);
            for (int f = 0; f < n; ++f)
                if (at(s, f) != negInf) top.offer({at(s, f), f});
            for (const auto& c : top.items()) at(s, c.index) += amount;
        }
    };
    boost(strong, std::log(4.0f));
    boost(weak, ln2);
    for (int s = 0; s < N; ++s)
        for (int f = n; f < n + sil; ++f) at(s, f) = posInf;

    // The K best (speaker, frame) pairs, numbered speaker-major; −∞ picks and missing ones are empty.
    TopList top(static_cast<std::size_t>(std::max(K, 0)));
    for (std::size_t i = 0; i < scores.size(); ++i) top.offer({scores[i], static_cast<int>(i)});
    std::vector<int> picks(static_cast<std::size_t>(std::max(K, 0)), SortformerConfig::maxIndex);
    std::size_t next = 0;
    for (const auto& c : top.items()) picks[next++] = c.score == negInf ? SortformerConfig::maxIndex : c.index;
    std::sort(picks.begin(), picks.end());

    // The gathered cache goes into a buffer kept per thread and swapped with the old one: a fresh
    // buffer of this size per compression would cost a mapping and its page faults every time.
    thread_local std::vector<float> cache;
    cache.clear();
    cache.reserve(std::max(state.spkcache.capacity(), static_cast<std::size_t>(std::max(K, 0)) * D));
    std::vector<float> cachePreds;
    cachePreds.reserve(static_cast<std::size_t>(std::max(K, 0)) * N);
    for (const int index : picks) {
        const int frame = index % (n + sil);
        if (index == SortformerConfig::maxIndex || frame >= n) {
            cache.insert(cache.end(), state.meanSilenceEmbedding.begin(), state.meanSilenceEmbedding.end());
            // A cleaned-up silence mean would leave the slot short: keep every slot D wide.
            cache.resize(cache.size() + D - std::min(D, state.meanSilenceEmbedding.size()), 0.0f);
            cachePreds.insert(cachePreds.end(), N, 0.0f);
        } else {
            const auto e = state.spkcache.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(frame) * D);
            cache.insert(cache.end(), e, e + static_cast<std::ptrdiff_t>(D));
            const auto q = p.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(frame) * N);
            cachePreds.insert(cachePreds.end(), q, q + N);
        }
    }
    std::swap(state.spkcache, cache);
    state.spkcachePreds = std::move(cachePreds);
    state.spkcacheLength = K;
}

}  // namespace vocalith
