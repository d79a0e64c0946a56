#pragma once
// The three-voice meeting of the diarizers' end-to-end tests and the check of a diarization of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/diarization/DiarizationDER.h"
#include "Vocalith/diarization/DiarizationResult.h"
#include "Vocalith/testkit/diarization/ThreeVoiceMeeting.h"
#include "platform/testsupport/Media.h"

namespace vocalith::test {

using testkit::ThreeVoiceMeeting;
using testkit::makeThreeVoiceMeeting;

// Three speakers found, an error rate of at most 10 % (10 ms frames, 0.5 s collar), and every
// turn's edges within half a second of its speaker's segments.
inline void expectFaithfulDiarization(const std::vector<TimedSpeakerSegment>& segments, const ThreeVoiceMeeting& meeting) {
    std::vector<DERSpeakerSegment> ref, hyp;
    const char* names[] = {"A", "B", "C"};
    for (const auto& t : meeting.turns) ref.push_back({names[t.speaker], t.start, t.end});
    std::set<std::string> speakers;
    for (const auto& s : segments) {
        hyp.push_back({s.speakerId(), s.startTimeSeconds(), s.endTimeSeconds()});
        speakers.insert(s.speakerId());
    }
    EXPECT_EQ(speakers.size(), 3u);
    const auto der = DiarizationDER::compute(ref, hyp, 0.01, 0.5);
    ::testing::Test::RecordProperty("diarizationErrorRate", std::to_string(der.der));
    EXPECT_LE(der.der, 0.10) << "miss " << der.miss << " s, false alarm " << der.falseAlarm << " s, confusion "
                             << der.confusion << " s of " << der.totalRefSpeech << " s";
    std::map<std::string, std::string> idOf;  // reference label -> hypothesis id
    for (const auto& [h, r] : der.mapping) idOf[r] = h;
    for (const auto& t : meeting.turns) {
        double start = 1e9, end = -1e9;
        for (const auto& s : hyp)
            if (s.speaker == idOf[names[t.speaker]] && s.end > t.start - 0.5 && s.start < t.end + 0.5) {
                start = std::min(start, s.start);
                end = std::max(end, s.end);
            }
        EXPECT_NEAR(start, t.start, 0.5) << "turn of " << names[t.speaker] << " at " << t.start;
        EXPECT_NEAR(end, t.end, 0.5) << "turn of " << names[t.speaker] << " at " << t.start;
    }
}

}  // namespace vocalith::test
