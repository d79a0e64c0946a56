/*
 * Computes the diarization error rate by comparing reference and hypothesis speakers on a grid of
 * equal time frames. Segments become per-speaker activity flags, whose overlap counts drive a
 * one-to-one matching of hypothesis to reference speakers. Frames near reference boundaries are
 * then excluded, and the rest are counted as missed, false alarm or confused. The matching uses
 * every frame, so it must not depend on the exclusion.
 */
#include "Vocalith/diarization/DiarizationDER.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

#include "Vocalith/diarization/MinimumCostAssignment.h"
#include "Vocalith/foundation/DecimalText.h"

namespace vocalith {

namespace {

// Labels in order of first appearance.
struct Labels {
    std::vector<std::string> names;
    // Parallel to the segments: speakers A, B, A give names {A, B} and indexes {0, 1, 0}.
    std::vector<int> ofSegment;
    explicit Labels(const std::vector<DERSpeakerSegment>& segments) {
        std::unordered_map<std::string, int> index;
        for (const auto& s : segments) {
            // For a known speaker emplace changes nothing and returns the existing index.
            const auto [it, added] = index.emplace(s.speaker, static_cast<int>(names.size()));
            if (added) names.push_back(s.speaker);
            ofSegment.push_back(it->second);
        }
    }
};

// A frame position (already rounded) clamped to the grid [0, frames]: far-off times stay exact
// without converting a value beyond 64 bits.
std::int64_t onGrid(double position, std::int64_t frames) {
    if (!(position > 0)) return 0;
    if (position >= static_cast<double>(frames)) return frames;
    return static_cast<std::int64_t>(position);
}

// Flags of frames × speakers, row-major.
void markActivity(const std::vector<DERSpeakerSegment>& segments, const Labels& labels, double step, std::int64_t frames,
                  std::vector<std::uint8_t>& active) {
    const auto n = static_cast<std::int64_t>(labels.names.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        if (!(s.start < s.end)) continue;
        // A frame is active when its centre lies in [start, end). With a step of 0.5, a segment
        // from 0.25 to 1.0 gives a = 0 and b = 2, covering the centres 0.25 and 0.75.
        const std::int64_t a = onGrid(std::ceil(s.start / step - 0.5), frames);
        const std::int64_t b = onGrid(std::ceil(s.end / step - 0.5), frames);
        // Setting a flag rather than adding means overlapping segments of one speaker count once.
        for (std::int64_t f = a; f < b; ++f) active[static_cast<std::size_t>(f * n + labels.ofSegment[i])] = 1;
    }
}

}  // namespace

DERResult DiarizationDER::compute(const std::vector<DERSpeakerSegment>& ref, const std::vector<DERSpeakerSegment>& hyp,
                                  double s, double c) {
    if (!std::isfinite(s) || !(s > 0)) throw std::invalid_argument("Frame step must be a positive number, not " + decimalText(s));
    if (!std::isfinite(c) || c < 0) throw std::invalid_argument("Collar must be 0 or more, not " + decimalText(c));
    double maxEnd = 0;
    for (const auto* list : {&ref, &hyp})
        for (const auto& seg : *list) {
            if (!std::isfinite(seg.start) || !std::isfinite(seg.end))
                throw std::invalid_argument("Segment of " + seg.speaker + " has a time that is not finite");
            maxEnd = std::max(maxEnd, seg.end);
        }
    const Labels R(ref), H(hyp);
    const auto nR = static_cast<std::int64_t>(R.names.size()), nH = static_cast<std::int64_t>(H.names.size());
    if (nR == 0 && nH == 0) return {};

    const double framesNeeded = std::ceil(maxEnd / s) + 1;
    // Checked in floating point before any conversion to integer. The negated form also rejects an
    // infinite frame count, which a tiny step can produce.
    if (!(framesNeeded * static_cast<double>(std::max<std::int64_t>(nR + nH, 1)) <= static_cast<double>(maxGridCells)))
        throw std::invalid_argument("The frame grid of " + decimalText(framesNeeded) + " frames is too large");
    const auto N = static_cast<std::int64_t>(framesNeeded);

    std::vector<std::uint8_t> refActive(static_cast<std::size_t>(N * nR)), hypActive(static_cast<std::size_t>(N * nH));
    markActivity(ref, R, s, N, refActive);
    markActivity(hyp, H, s, N, hypActive);

    // Overlap counts over every frame, the collar included.
    std::vector<std::int64_t> overlap(static_cast<std::size_t>(nH * nR), 0);
    for (std::int64_t f = 0; f < N; ++f)
        for (std::int64_t h = 0; h < nH; ++h) {
            if (!hypActive[static_cast<std::size_t>(f * nH + h)]) continue;
            for (std::int64_t r = 0; r < nR; ++r) overlap[static_cast<std::size_t>(h * nR + r)] += refActive[static_cast<std::size_t>(f * nR + r)];
        }

    // Most shared frames = least cost m - overlap; padding rows or columns share nothing.
    std::vector<int> mappedTo(static_cast<std::size_t>(nH), -1);
    const std::int64_t n = std::max(nH, nR);
    // Subtracting from the largest overlap keeps costs non-negative. If two hypothesis speakers
    // share 30 and 50 frames with a single reference speaker, the rows are {20, 50} and {0, 50};
    // matching the second costs 50 in total against 70, so it wins.
    const std::int64_t m = overlap.empty() ? 0 : *std::max_element(overlap.begin(), overlap.end());
    std::vector<std::int64_t> cost(static_cast<std::size_t>(n * n), m);
    for (std::int64_t h = 0; h < nH; ++h)
        for (std::int64_t r = 0; r < nR; ++r) cost[static_cast<std::size_t>(h * n + r)] = m - overlap[static_cast<std::size_t>(h * nR + r)];
    const auto columns = minimumCostAssignment(cost, static_cast<int>(n));
    DERResult result;
    for (std::int64_t h = 0; h < nH; ++h) {
        const int r = columns[static_cast<std::size_t>(h)];
        // The assignment gives every row a column, so pairs that fall in the padding or share no
        // frame are left unmapped here.
        if (r < nR && overlap[static_cast<std::size_t>(h * nR + r)] > 0) {
            mappedTo[static_cast<std::size_t>(h)] = r;
            result.mapping[H.names[static_cast<std::size_t>(h)]] = R.names[static_cast<std::size_t>(r)];
        }
    }

    std::vector<std::uint8_t> scored(static_cast<std::size_t>(N), 1);
    if (c > 0)
        for (const auto& seg : ref) {
            if (!(seg.start < seg.end)) continue;
            for (const double t : {seg.start, seg.end}) {
                // The collar is a total width, half on each side, rounded outwards. With c = 0.5,
                // s = 0.25 and a boundary at 1.0, frames 3 and 4 are excluded.
                const std::int64_t from = onGrid(std::floor((t - c / 2) / s), N);
                const std::int64_t to = onGrid(std::ceil((t + c / 2) / s), N);
                for (std::int64_t f = from; f < to; ++f) scored[static_cast<std::size_t>(f)] = 0;
            }
        }

    std::int64_t missFrames = 0, falseAlarmFrames = 0, confusionFrames = 0, totalFrames = 0;
    for (std::int64_t f = 0; f < N; ++f) {
        if (!scored[static_cast<std::size_t>(f)]) continue;
        std::int64_t nr = 0, nh = 0, correct = 0;
        for (std::int64_t r = 0; r < nR; ++r) nr += refActive[static_cast<std::size_t>(f * nR + r)];
        for (std::int64_t h = 0; h < nH; ++h) {
            if (!hypActive[static_cast<std::size_t>(f * nH + h)]) continue;
            ++nh;
            const int r = mappedTo[static_cast<std::size_t>(h)];
            // The mapping is one-to-one, so correct cannot exceed min(nh, nr) and confusion stays
            // non-negative.
            correct += r >= 0 && refActive[static_cast<std::size_t>(f * nR + r)];
        }
        // With two reference speakers, one hypothesis speaker and no correct match, the frame adds
        // one miss, one confusion and two frames of reference speech.
        missFrames += std::max<std::int64_t>(nr - nh, 0);
        falseAlarmFrames += std::max<std::int64_t>(nh - nr, 0);
        confusionFrames += std::min(nh, nr) - correct;
        totalFrames += nr;
    }
    result.miss = static_cast<double>(missFrames) * s;
    result.falseAlarm = static_cast<double>(falseAlarmFrames) * s;
    result.confusion = static_cast<double>(confusionFrames) * s;
    result.totalRefSpeech = static_cast<double>(totalFrames) * s;
    // Without scored reference speech the rate is 0, even if there were false alarms; these can
    // also push it above 1 otherwise.
    result.der = result.totalRefSpeech > 0 ? (result.confusion + result.falseAlarm + result.miss) / result.totalRefSpeech : 0;
    return result;
}

}  // namespace vocalith
