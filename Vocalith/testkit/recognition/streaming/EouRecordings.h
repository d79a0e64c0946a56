#pragma once
// Tone-coded recordings for the end-of-utterance stand-ins: tone k (250 Hz x k) speaks token k,
// the word "w<k>". A recording is a list of segments of 80 ms frames, so the transcript and each
// token's time are known in advance: a token is emitted where its tone starts, unless the last
// token emitted was the same one.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/recognition/streaming/StreamingAsrManager.h"
#include "Vocalith/testkit/recognition/asr/ToneCoded.h"
#include "platform/media/AudioFormat.h"

namespace vocalith::testkit {

struct EouRecording {
    std::vector<float> samples;
    std::vector<std::int64_t> tokens;
    std::vector<std::int64_t> tokenTimesMs;
    std::string text;
};

inline EouRecording speakTones(const std::vector<tonecoded::Segment>& segments) {
    EouRecording r;
    r.samples = tonecoded::synthesize(segments).samples;
    std::int64_t frame = 0;
    std::int64_t last = -1;
    for (const auto& s : segments) {
        if (s.token > 0 && s.token != last) {
            r.tokens.push_back(s.token);
            r.tokenTimesMs.push_back(frame * 80);
            r.text += (r.text.empty() ? "w" : " w") + std::to_string(s.token);
        }
        if (s.token > 0) last = s.token;
        frame += s.frames;
    }
    return r;
}

// A 16 kHz mono float buffer holding `samples`.
inline platform::media::PCMBuffer pcmBuffer(std::span<const float> samples) {
    platform::media::PCMBuffer buffer(platform::media::AudioFormat::standard(16000, 1),
                                      static_cast<std::uint32_t>(std::max<std::size_t>(samples.size(), 1)));
    buffer.setFrameLength(static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), buffer.floatChannelData(0));
    return buffer;
}

// Feeds the samples in buffers of the given sizes, in turn, decoding after each.
inline void feed(StreamingAsrManager& manager, std::span<const float> samples,
                 const std::vector<std::size_t>& sizes = {320, 517, 1999, 64, 4100}) {
    std::size_t at = 0;
    for (std::size_t i = 0; at < samples.size(); ++i) {
        const auto n = std::min(sizes[i % sizes.size()], samples.size() - at);
        manager.appendAudio(pcmBuffer(samples.subspan(at, n)));
        manager.processBufferedAudio();
        at += n;
    }
}

}  // namespace vocalith::testkit
