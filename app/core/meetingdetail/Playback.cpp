/*
 * Chooses what to play for a meeting and mixes separate audio tracks into one stream of mono
 * samples. Each track decodes its file block by block, converts it to the mix's rate and keeps the
 * surplus for the next read. The mix holds one position in frames; a seek moves it and all tracks
 * together, and a read zeroes the output, lets each track add its part and moves on. Positions and
 * lengths are counted at the mix's rate, not the file's.
 */
#include "app/core/meetingdetail/Playback.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/media/AudioFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/MonoConverter.h"

namespace ostrel {

namespace media = platform::media;

// A video is played alone: the audio files are not added as tracks, even when they are set.
PlaybackSource playbackSource(const Meeting& meeting, const std::filesystem::path& folder) {
    PlaybackSource source;
    if (meeting.videoFile) {
        source.video = folder / *meeting.videoFile;
        return source;
    }
    if (meeting.systemAudioFile) source.tracks.push_back({folder / *meeting.systemAudioFile, meeting.systemAudioOffset});
    if (meeting.micAudioFile) source.tracks.push_back({folder / *meeting.micAudioFile, meeting.micAudioOffset});
    return source;
}

// One file decoded and resampled to the mix's rate, handed out in order.
struct PlaybackMix::Track {
    std::unique_ptr<media::AudioFile> file;
    std::unique_ptr<media::MonoConverter> converter;
    std::unique_ptr<media::PCMBuffer> buffer;
    std::vector<float> pending;
    std::size_t pendingAt = 0;
    bool finished = false;
    int rate = 0;             // the mix's
    std::int64_t start = 0;   // first frame on the mix's timeline
    std::int64_t length = 0;  // frames, as the file declares them

    Track(const PlaybackTrack& source, int mixRate) : rate(mixRate) {
        file = media::openAudioFileForReading(source.file);
        converter = std::make_unique<media::MonoConverter>(file->processingFormat(), rate);
        buffer = std::make_unique<media::PCMBuffer>(file->processingFormat(), 4096);
        // A negative offset counts as zero. At a rate of 48000 an offset of 1.5 s puts the first
        // frame at 72000.
        start = std::llround(std::max(source.offset, 0.0) * rate);
        length = static_cast<std::int64_t>(converter->outputFrames(file->length()));
    }

    // Moves to `at` frames (at the mix's rate) from the track's start. Through the resampler the
    // file is entered where input and output frames fall together, a run-up before the target,
    // since each output leans on the input around it.
    void seek(std::int64_t at) {
        // The target is negative when the mix stands before this track's start; the track then
        // waits at its first sample.
        at = std::max<std::int64_t>(at, 0);
        pending.clear();
        pendingAt = 0;
        finished = false;
        // A fresh converter, because the old one may still hold input from the position being
        // left.
        converter = std::make_unique<media::MonoConverter>(file->processingFormat(), rate);
        std::int64_t in = at, out = at;
        if (converter->resamples()) {
            const std::int64_t fileRate = std::llround(file->processingFormat().sampleRate);
            const std::int64_t common = std::gcd(fileRate, std::int64_t(rate));
            // For a 44100 file and a 48000 mix the common divisor is 300, so 147 input frames last
            // exactly as long as 160 output frames. Entering at a multiple of these keeps the
            // track free of rounding drift.
            const std::int64_t inStep = fileRate / common, outStep = rate / common;
            const std::int64_t runUp = (fileRate / 10 + inStep - 1) / inStep;  // 0.1 s, in steps
            // With those rates the run-up is 30 steps. A target of 48000 is step 300, so the file
            // is entered at step 270: input frame 39690, output frame 43200. The 4800 frames
            // between are decoded and dropped below. Close to the start the step count stops at 0.
            const std::int64_t steps = std::max<std::int64_t>(0, at / outStep - runUp);
            in = steps * inStep;
            out = steps * outStep;
        }
        try {
            file->seek(in);
        } catch (const media::MediaError&) {
            // A position the file refuses leaves the track silent; a later seek clears the mark
            // and tries again.
            finished = true;
            return;
        }
        // Runs the converter up to the target, throwing the samples away through the null output.
        // The break is needed when the file ends first, as skip would then never reach zero.
        for (std::int64_t skip = at - out; skip > 0;) {
            auto n = addInto(nullptr, static_cast<std::size_t>(std::min<std::int64_t>(skip, 1 << 16)));
            if (n == 0) break;
            skip -= static_cast<std::int64_t>(n);
        }
    }

    // Adds up to `count` next samples into `out`; fewer at the end of the file.
    std::size_t addInto(float* out, std::size_t count) {
        // Adds to what is already in the output, so the caller must have zeroed it.
        std::size_t done = 0;
        while (done < count) {
            if (pendingAt == pending.size() && !refill()) break;
            std::size_t n = std::min(count - done, pending.size() - pendingAt);
            if (out)
                for (std::size_t i = 0; i < n; ++i) out[done + i] += pending[pendingAt + i];
            pendingAt += n;
            done += n;
        }
        return done;
    }

    // Drops the pending samples, so it may be called just when they are used up. It loops because
    // a block can go into the converter without any output coming back yet. At the end of the file
    // finish hands out what the converter still holds, and the finished mark stops further reads.
    bool refill() {
        pending.clear();
        pendingAt = 0;
        while (pending.empty() && !finished) {
            try {
                file->read(*buffer, buffer->frameCapacity());
            } catch (const media::MediaError&) {
                buffer->setFrameLength(0);  // a damaged tail ends the track
            }
            if (buffer->frameLength() == 0) {
                converter->finish(pending);
                finished = true;
            } else {
                converter->convert(*buffer, pending);
            }
        }
        return !pending.empty();
    }
};

PlaybackMix::PlaybackMix(const std::vector<PlaybackTrack>& tracks, int sampleRate) : sampleRate_(sampleRate) {
    for (const auto& source : tracks) {
        try {
            // A file that cannot be opened is left out and the others still play; usableTracks
            // tells the caller how many remain.
            tracks_.push_back(std::make_unique<Track>(source, sampleRate_));
        } catch (const media::MediaError&) {
        }
    }
    // The mix ends with the track that ends last, counted from the mix's zero and not from the
    // track's own start.
    for (const auto& track : tracks_) end_ = std::max(end_, track->start + track->length);
}

PlaybackMix::~PlaybackMix() = default;

std::size_t PlaybackMix::usableTracks() const noexcept { return tracks_.size(); }
double PlaybackMix::duration() const noexcept { return static_cast<double>(end_) / sampleRate_; }
double PlaybackMix::position() const noexcept { return static_cast<double>(frame_) / sampleRate_; }

void PlaybackMix::seek(double seconds) {
    frame_ = std::llround(std::max(seconds, 0.0) * sampleRate_);
    // Each track gets the position relative to its own start, which may be negative or past its
    // end.
    for (auto& track : tracks_) track->seek(frame_ - track->start);
}

std::size_t PlaybackMix::read(float* out, std::size_t count) {
    if (frame_ >= end_) return 0;
    // Cuts the request at the end of the mix, so the last read is usually shorter and the next one
    // returns 0.
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), end_ - frame_));
    std::fill(out, out + count, 0.0f);
    for (auto& track : tracks_) {
        if (track->start >= frame_ + static_cast<std::int64_t>(count)) continue;  // starts later
        // Leaves a gap for a track that starts inside this block: at frame 1000 with a start of
        // 1200 and a count of 512, it skips 200 samples and adds 312.
        std::size_t skip = track->start > frame_ ? static_cast<std::size_t>(track->start - frame_) : 0;
        // The returned count is not needed: where a track runs out early, the zeros written above
        // remain as silence.
        track->addInto(out + skip, count - skip);
    }
    // Moves by the whole block even if tracks gave less, so the position keeps to the timeline.
    frame_ += static_cast<std::int64_t>(count);
    return count;
}

}  // namespace ostrel
