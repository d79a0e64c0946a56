// The long-audio driver: window plan and starts, the window phase, the merges, the seam-gap
// repair and the result; and the sequential path that probes three start plans first.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <limits>

#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/recognition/asr/chunking/ChunkFrame.h"
#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

namespace {
using chunking::frame;

// Turns a long recording into one transcript: process plans window starts, has the windows
// decoded, folds the token lists together from left to right and hands the result to assemble.
// With dual decoding configured for a V3-family model without mel context, process leaves the work
// to decodeChunkTask instead, which decodes up to three probe windows under three start plans and
// follows the plan dualDecodeVerdict picks. Both paths keep the lists in window order, because
// each merge takes the next window as its right-hand side. The dual path ends after the word
// merge, without seam-gap repair.
bool trimsTrailingSilence(const std::optional<AsrModels>& models) {
    return models && (models->version.isV3Family() || models->version == AsrModelVersion::tdtJa);
}

// Gives the fewest digits that read back to the same float. A whole number gets ".0" added, so 1
// prints as 1.0; the "e" and "n" in the search leave exponents and nan as they are.
std::string shortest(float value) {
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    std::string s(text, end);
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}
}  // namespace

char dualDecodeVerdict(std::int64_t nA, float confA, std::int64_t nB, float confB, std::int64_t nC, float confC,
                       float agreement) {
    // With no tokens in A the ratios become 1, which avoids dividing by zero and also rules B out,
    // since 1 lies above 0.9.
    const float ratioB = nA >= 1 ? float(nB) / float(nA) : 1.0f;
    const float ratioC = nA >= 1 ? float(nC) / float(nA) : 1.0f;
    if (nA >= 1 && ratioC >= 1.15f && agreement >= 0.75f && confC >= confA - 0.03f && confC <= confA + 0.03f) return 'C';
    if (ratioB <= 0.9f && ratioB >= 0.6f && confB > confA + 0.001f) return 'B';
    return 'A';
}

ASRResult ChunkProcessor::assemble(AsrManager& manager, const std::vector<DecodedToken>& merged,
                                   Clock::time_point startTime) const {
    std::vector<std::int64_t> ids, timestamps, durations;
    std::vector<float> confidences;
    for (const auto& t : merged) {
        ids.push_back(t.token);
        timestamps.push_back(t.timestamp);
        confidences.push_back(t.confidence);
        durations.push_back(t.duration);
    }
    ASRResult result;
    result.text = manager.convertTokensToText(ids);
    result.tokenTimings = manager.createTokenTimings(ids, timestamps, confidences, durations);
    const bool blank = result.text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
    result.confidence = manager.averageTokenConfidence(std::int64_t(ids.size()), blank, confidences);
    // Length of the whole recording, including trailing silence that the windows may have left
    // out.
    result.duration = double(totalSamples) / double(manager.config().sampleRate);
    result.processingTime = std::chrono::duration<double>(Clock::now() - startTime).count();
    return result;
}

ASRResult ChunkProcessor::process(AsrManager& manager, Clock::time_point startTime, const ProgressCallback& progress,
                                  std::optional<Language> language, std::stop_token stop) const {
    const auto& config = manager.config();
    const auto models = manager.models();
    // At least one worker is asked for; if no pool comes back, the manager itself serves as the
    // pool.
    auto pool = makeWorkerPool(manager, std::max<std::int64_t>(config.parallelChunkConcurrency, 1));
    const WorkerPool workers = pool ? std::move(*pool) : WorkerPool(manager);

    const std::optional<AsrModelVersion> version =
        models ? std::optional<AsrModelVersion>(models->version) : std::nullopt;
    const bool usesMelContext = manager.usesMelContext();
    const bool v3Family = version && version->isV3Family();
    const DecodeSettings settings{manager.decoderLayerCount(), modelInputSamples, language};
    if (config.dualDecodeArbitration && !usesMelContext && v3Family)
        return decodeChunkTask(manager, workers, settings, startTime, progress, stop);

    const auto plan = windowPlan(usesMelContext, version);
    const auto starts = (!usesMelContext && v3Family)
                            ? quietChunkStarts(plan.chunkSamples, plan.strideSamples, plan.warmupPrefixSamples > 0)
                            : uniformChunkStarts(plan.strideSamples);
    const bool trimming = trimsTrailingSilence(models);
    const auto effectiveEnd = trimming ? trailingSpeechEnd() : totalSamples;

    // The seam-gap repair's speech threshold reads the whole recording and needs no window's
    // result: it is measured beside the window phase rather than after it.
    std::future<float> threshold;
    // If the window phase throws, the future's destructor waits for this task, so the captured
    // object is still alive while it is being read. A single start has no seam, hence no
    // measurement.
    if (config.seamGapRepair && starts.size() > 1)
        threshold = std::async(std::launch::async, [this] { return speechRmsThreshold(); });
    auto phase = runWindowTask(workers, plan, starts, effectiveEnd, trimming, settings, progress, stop);

    std::vector<DecodedToken> merged;
    if (phase.tokens.size() == 1) {
        merged = enforceMonotonicTimestamps(std::move(phase.tokens.front()));
    } else if (phase.tokens.size() > 1) {
        const auto& vocabulary = models ? models->vocabulary : AsrVocabulary{};
        const auto boundary = punctuationTokenIds(vocabulary);
        const auto caseFold = caseFoldedTokenMap(vocabulary);
        merged = std::move(phase.tokens.front());
        for (std::size_t k = 1; k < phase.tokens.size(); ++k)
            merged = mergeChunks(merged, phase.tokens[k], boundary ? &*boundary : nullptr,
                                 caseFold ? &*caseFold : nullptr);
        merged = enforceMonotonicTimestamps(std::move(merged));
        merged = mergeChunksByWords(merged, vocabulary, phase.seams);
        // A gap needs a token on either side, so a shorter list has nothing to repair. The repair
        // comes after the word merge because that merge can still change which tokens border a
        // gap.
        if (merged.size() >= 2 && config.seamGapRepair) {
            merged = repairSeamGaps(merged, workers[0], settings, boundary ? &*boundary : nullptr, vocabulary,
                                    config.seamGapRepairMinGapSeconds,
                                    threshold.valid() ? threshold.get() : speechRmsThreshold(), stop);
        }
    }
    return assemble(manager, merged, startTime);
}

// Runs on pool[0] alone, one window after another. The plans hold one start for each multiple of
// the stride below totalSamples, so they are equally long and index k means the same nominal
// window in all three. That is what lets the probes be compared pair by pair.
ASRResult ChunkProcessor::decodeChunkTask(AsrManager& manager, const WorkerPool& pool, const DecodeSettings& settings,
                                          Clock::time_point startTime, const ProgressCallback& progress,
                                          std::stop_token stop) const {
    constexpr std::int64_t window = 239360, prefixCap = 8960;
    const auto overlap = overlapSamples(window);
    const auto stride = std::max(window - overlap, frame) / frame * frame;
    const auto effectiveEnd = trailingSpeechEnd();
    // A and B share the quiet-start search, but B may mark starts for a warm-up prefix, and that
    // option can also move a start, so the two plans can differ in position.
    const auto planA = quietChunkStarts(window, stride, false);
    const auto planB = quietChunkStarts(window, stride, true);
    const auto planC = uniformChunkStarts(stride);
    AsrManager& worker = pool[0];
    auto decode = [&](std::int64_t start, std::int64_t prefix) {
        return transcribeWindow(start, window, prefix, effectiveEnd, worker, settings, stop);
    };
    const auto countA = double(planA.size());
    auto report = [&](double done) {
        if (progress) progress(std::min(done / countA, 1.0));
    };

    std::vector<std::vector<DecodedToken>> results;
    // The three plans open with start 0 and no prefix, so one decode serves them all.
    results.push_back(decode(planA[0].start, 0));
    report(1);

    // planA has at least one entry, so the subtraction cannot wrap. Ten windows give 3 probes,
    // three give 2, and a single window gives none, which makes A the winner.
    const std::size_t probes = planA.size() > 3 ? 3 : planA.size() - 1;
    struct Candidate {
        std::vector<std::vector<DecodedToken>> lists;
        std::int64_t n = 0;
        float sum = 0;
        void add(std::vector<DecodedToken> list) {
            n += std::int64_t(list.size());
            for (const auto& t : list) sum += t.confidence;
            lists.push_back(std::move(list));
        }
        // Mean over tokens, not over windows. A plan without tokens gets minus infinity and so
        // cannot beat one that has some.
        float confidence() const { return n == 0 ? -std::numeric_limits<float>::infinity() : sum / float(n); }
    } a, b, c;
    for (std::size_t k = 1; k <= probes; ++k) {
        platform::checkCancellation(stop);
        auto listA = decode(planA[k].start, 0);
        std::vector<DecodedToken> listB, listC;
        // The same start without a prefix would repeat A's decode, so its list is reused. Capping
        // the prefix at the start itself keeps it from reaching back before sample 0.
        if (k >= planB.size()) listB = listA;
        else if (planB[k].useWarmupPrefix)
            listB = (planB[k].start == 0 && planA[k].start == 0) ? listA
                                                                  : decode(planB[k].start, std::min(planB[k].start, prefixCap));
        else listB = planB[k].start != planA[k].start ? decode(planB[k].start, 0) : listA;
        listC = (k >= planC.size() || planC[k].start == planA[k].start) ? listA : decode(planC[k].start, 0);
        a.add(std::move(listA));
        b.add(std::move(listB));
        c.add(std::move(listC));
    }

    const float confA = a.confidence(), confB = b.confidence(), confC = c.confidence();
    float ratioB = 1, ratioC = 1, agreement = 1;
    if (a.n >= 1) {
        ratioB = float(b.n) / float(a.n);
        ratioC = float(c.n) / float(a.n);
        // Half the overlap, in frames of 0.08 s, with both steps rounding down: an overlap of 2.0
        // s would give 25 frames and a tolerance of 12.
        const auto tolerance = static_cast<std::int64_t>(overlapSeconds / 0.08) / 2;
        std::int64_t agreeing = 0;
        // Counts the tokens of A that have the same id in C's list for the same probe, close
        // enough in time. One token of C may confirm several of A, so the share is relative to A
        // and stays at or below 1.
        for (std::size_t j = 0; j < a.lists.size(); ++j)
            for (const auto& x : a.lists[j])
                agreeing += std::any_of(c.lists[j].begin(), c.lists[j].end(), [&](const DecodedToken& y) {
                    return y.token == x.token && std::abs(y.timestamp - x.timestamp) <= tolerance;
                });
        agreement = float(agreeing) / float(a.n);
    }
    const char verdict = dualDecodeVerdict(a.n, confA, b.n, confB, c.n, confC, agreement);
    logger.debug("[dual-decode probe] A=(n=" + std::to_string(a.n) + ", conf=" + shortest(confA) + ") B=(n=" +
                 std::to_string(b.n) + ", conf=" + shortest(confB) + ") C=(n=" + std::to_string(c.n) + ", conf=" +
                 shortest(confC) + ") B/A=" + shortest(ratioB) + " C/A=" + shortest(ratioC) +
                 " C-agree=" + shortest(agreement) + " -> " + verdict);

    auto& winner = verdict == 'A' ? a : verdict == 'B' ? b : c;
    for (auto& list : winner.lists) results.push_back(std::move(list));
    if (probes >= 1) report(double(probes + 1));
    const auto& chosen = verdict == 'A' ? planA : verdict == 'B' ? planB : planC;
    // Continues behind the probes, so the winning plan's first windows are not decoded again.
    for (std::size_t i = probes + 1; i < chosen.size(); ++i) {
        platform::checkCancellation(stop);
        const auto& entry = chosen[i];
        const auto prefix = (verdict == 'B' && entry.useWarmupPrefix) ? std::min(entry.start, prefixCap) : 0;
        results.push_back(decode(entry.start, prefix));
        report(double(i + 1));
    }

    std::vector<DecodedToken> merged;
    if (results.size() == 1) {
        merged = std::move(results.front());
        sortTimedTokens(merged);
    } else {
        const auto models = manager.models();
        const auto& vocabulary = models ? models->vocabulary : AsrVocabulary{};
        const auto boundary = punctuationTokenIds(vocabulary);
        const auto caseFold = caseFoldedTokenMap(vocabulary);
        merged = std::move(results.front());
        for (std::size_t k = 1; k < results.size(); ++k)
            merged = mergeChunks(merged, results[k], boundary ? &*boundary : nullptr, caseFold ? &*caseFold : nullptr);
        sortTimedTokens(merged);
        // Seams: where consecutive windows overlap; the probe may mix windows of all three plans.
        std::vector<SeamSpan> seams;
        for (const auto* plan : {&planA, &planB, &planC}) {
            for (std::size_t k = 1; k < plan->size(); ++k) {
                const auto previousEnd = std::min((*plan)[k - 1].start + window, totalSamples);
                const auto from = std::max<std::int64_t>((*plan)[k].start - prefixCap, 0);
                // Rounds the start down and the end up, so the span covers the overlap fully. With
                // a previous window at 0 ending at 239360 and the next starting at 209920, the
                // prefix allowance moves the start to 200960, and the span runs from frame 157 to
                // 187.
                seams.push_back({from / frame, (previousEnd + frame - 1) / frame});
            }
        }
        merged = mergeChunksByWords(merged, vocabulary, seams);
    }
    return assemble(manager, merged, startTime);
}

}  // namespace vocalith
