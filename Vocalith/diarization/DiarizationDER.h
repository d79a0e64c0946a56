#pragma once
// The diarization error rate of any diarizer against a reference: both are lists of labelled
// time spans laid on one frame grid; hypothesis speakers are paired one-to-one with reference
// speakers for the most shared frames, then missed speech, false alarms and confusion are counted
// outside the collar around reference boundaries.

#include <bit>
#include <map>
#include <string>
#include <vector>

namespace vocalith {

struct DERSpeakerSegment {
    std::string speaker;
    double start = 0;  // seconds
    double end = 0;    // seconds; a segment with end <= start marks no frame

    bool operator==(const DERSpeakerSegment&) const = default;
};

struct DERResult {
    double der = 0;
    double confusion = 0;       // seconds
    double falseAlarm = 0;      // seconds
    double miss = 0;            // seconds
    double totalRefSpeech = 0;  // scored reference speaker-seconds
    std::map<std::string, std::string> mapping;  // hypothesis label -> reference label
};

struct DiarizationDER {
    DiarizationDER() = delete;

    // The grid may hold at most this many frame × speaker cells (256 MiB of flags per side):
    // about three days of 10 ms frames with ten speakers.
    static constexpr long long maxGridCells = 1LL << 28;

    // Throws std::invalid_argument for a frame step that is not a positive finite number, a
    // collar that is negative or not finite, a segment time that is not finite, or a grid beyond
    // maxGridCells (which also keeps every frame index within 64 bits). Times before 0 and
    // collars reaching past either end are cut at the grid.
    static DERResult compute(const std::vector<DERSpeakerSegment>& ref, const std::vector<DERSpeakerSegment>& hyp,
                             double frameStep, double collar);
};

}  // namespace vocalith

template <>
struct std::hash<vocalith::DERSpeakerSegment> {
    std::size_t operator()(const vocalith::DERSpeakerSegment& s) const noexcept {
        // + 0.0 folds -0.0 into 0.0, which compare equal.
        const std::size_t h = std::hash<std::string>{}(s.speaker);
        const std::size_t a = std::hash<double>{}(s.start + 0.0), b = std::hash<double>{}(s.end + 0.0);
        return h ^ std::rotl(a, 1) ^ std::rotl(b, 2);
    }
};
