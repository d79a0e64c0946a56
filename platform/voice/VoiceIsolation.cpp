/*
 * Wraps a WebRTC audio processor whose noise suppressor is configured once, at construction, and
 * then applied to each block in place.
 */
#include "platform/voice/VoiceIsolation.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "platform/core/Error.h"

namespace platform::voice {

struct VoiceIsolation::Impl {
    std::unique_ptr<webrtc::AudioProcessing> processor;
    webrtc::StreamConfig stream{sampleRate, 1, false};
};

VoiceIsolation::VoiceIsolation(bool highQuality) : impl_(std::make_unique<Impl>()) {
    impl_->processor.reset(webrtc::AudioProcessing::Create());
    // The suppressor belongs to the processor, so it is not released here. A null processor gives
    // a null suppressor, and one check covers both failures.
    auto* suppression = impl_->processor ? impl_->processor->noise_suppression() : nullptr;
    if (!suppression ||
        suppression->set_level(highQuality ? webrtc::NoiseSuppression::kVeryHigh : webrtc::NoiseSuppression::kHigh) !=
            webrtc::AudioProcessing::kNoError ||
        suppression->Enable(true) != webrtc::AudioProcessing::kNoError)
        throw Error("VoiceIsolation", 1, "The noise suppressor could not be set up.");
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
VoiceIsolation::~VoiceIsolation() = default;

void VoiceIsolation::process(float* block) {
    float* channels[] = {block};
    // A block it refuses stays as it was: the audio goes on uncleaned rather than stopping.
    impl_->processor->ProcessStream(channels, impl_->stream, impl_->stream, channels);
}

}  // namespace platform::voice
