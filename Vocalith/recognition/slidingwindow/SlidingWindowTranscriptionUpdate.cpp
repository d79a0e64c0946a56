/*
 * Copies the token texts out of an update's timings, so the returned list outlives the update.
 */
#include "Vocalith/recognition/slidingwindow/SlidingWindowTranscriptionUpdate.h"

namespace vocalith {

std::vector<std::string> SlidingWindowTranscriptionUpdate::tokens() const {
    std::vector<std::string> out;
    out.reserve(tokenTimings.size());
    for (const auto& t : tokenTimings) out.push_back(t.token);
    return out;
}

}  // namespace vocalith
