/*
 * Finds the loud stretches of a recording and writes them back to back into an AAC file, in two
 * passes over the source. In the first, frameLevels() measures the loudness of short frames and
 * speechRegions() turns the levels into padded time ranges; in the second, trim() streams the
 * samples inside those ranges to the writer. The ranges must ascend without overlap, since the
 * second pass only moves forward. Each stretch written leaves a region, through which
 * originalTime() maps a time in the output back to the source.
 */
#include "app/core/transcription/SpeechTrimmer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "app/core/transcription/AacFileWriter.h"
#include "platform/media/AudioFile.h"
#include "platform/media/MediaError.h"

namespace ostrel {

using platform::media::AudioFile;
using platform::media::MediaError;
using platform::media::PCMBuffer;

namespace {

std::uint32_t framesPerLevel(double sampleRate, double frameSeconds) {
    const double frame = std::trunc(sampleRate * frameSeconds);
    // The negated test also rejects NaN, and the upper bound keeps frame * 1000, the read size in
    // frameLevels(), within 32 bits. At 48000 Hz and 0.03 s a frame is 1440 samples per channel.
    if (!(frame >= 1) || frame * 1000 > std::numeric_limits<std::uint32_t>::max())
        throw MediaError(MediaError::unsupportedFormat, "The audio's sample rate does not allow speech detection");
    return std::uint32_t(frame);
}

}  // namespace

double SpeechTrimmer::Result::originalTime(double t) const noexcept {
    if (regions.empty()) return t;
    auto after = std::upper_bound(regions.begin(), regions.end(), t,
                                  [](double time, const Region& r) { return time < r.trimmedStart; });
    // The last region starting at or before t is the one to use. With regions {10, 0, 2} and {30,
    // 2, 3}, t = 2.5 gives 30.5, while t = 9 lies past the end and is clamped to 33.
    const Region& r = after == regions.begin() ? regions.front() : *std::prev(after);
    return r.originalStart + std::clamp(t - r.trimmedStart, 0.0, r.duration);
}

std::vector<float> SpeechTrimmer::frameLevels(AudioFile& file) const {
    const auto& format = file.processingFormat();
    const std::uint32_t frame = framesPerLevel(format.sampleRate, frameSeconds);
    const std::uint32_t chunk = frame * 1000;
    PCMBuffer buffer(format, chunk);
    const int channels = format.channelCount;

    std::vector<float> levels;
    // A frame may straddle two reads: its sum carries over.
    double sum = 0;
    std::uint32_t inFrame = 0;
    auto emit = [&] {
        const double mean = sum / (double(inFrame) * channels);
        // The lower bound keeps log10 away from zero: digital silence comes out as -120 dB.
        levels.push_back(10.0f * std::log10(std::max(float(mean), 1e-12f)));
        sum = 0;
        inFrame = 0;
    };
    for (;;) {
        file.read(buffer, chunk);
        const std::uint32_t n = buffer.frameLength();
        if (n == 0 || !buffer.floatChannelData(0)) break;
        std::uint32_t i = 0;
        while (i < n) {
            const std::uint32_t take = std::min(frame - inFrame, n - i);
            for (int c = 0; c < channels; ++c) {
                const float* x = buffer.floatChannelData(c) + i;
                for (std::uint32_t k = 0; k < take; ++k) sum += double(x[k]) * x[k];
            }
            inFrame += take;
            i += take;
            if (inFrame == frame) emit();
        }
    }
    // The last frame may be short; its mean is taken over the samples it has.
    if (inFrame > 0) emit();
    return levels;
}

std::vector<std::pair<double, double>> SpeechTrimmer::speechRegions(const std::vector<float>& levels) const {
    std::vector<std::pair<double, double>> kept;
    const std::size_t n = levels.size();
    if (n == 0) return kept;
    // The quiet floor is the level a tenth of the way up from the lowest: with 100 levels, the
    // eleventh. A copy is partly sorted because levels must keep its time order for the scan
    // below.
    std::vector<float> sorted(levels);
    std::nth_element(sorted.begin(), sorted.begin() + n / 10, sorted.end());
    const float floor = sorted[n / 10];
    const float maxLevel = *std::max_element(levels.begin(), levels.end(),
                                             [](float a, float b) { return std::isnan(a) || a < b; });
    // Twelve dB above the floor, or -50 if that is higher: a floor of -70 gives -50, one of -55
    // gives -43.
    float threshold = floor + 12 > -50 ? floor + 12 : -50.0f;
    // A track loud at one level throughout has no quiet floor to stand out from: all of it
    // above the silence level is speech, not none of it.
    if (!(maxLevel >= threshold) && threshold > -50) threshold = -50;

    std::vector<std::pair<double, double>> raw;
    const double fs = frameSeconds;
    for (std::size_t i = 0; i < n;) {
        if (!(levels[i] >= threshold)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < n && levels[j + 1] >= threshold) ++j;
        raw.emplace_back(double(i) * fs, j + 1 == n ? double(n) * fs : double(j + 1) * fs);
        i = j + 2;
    }

    const double total = double(n) * fs;
    std::vector<std::pair<double, double>> merged;
    for (auto [s, e] : raw) {
        const double start = std::max(s - padding, 0.0), end = std::min(e + padding, total);
        // The gap is measured between padded ranges. With the defaults, speech at 1.0 to 2.0 and
        // 3.9 to 4.5 is padded to 0.6 to 2.4 and 3.5 to 4.9; the gap of 1.1 is small enough, and
        // one range from 0.6 to 4.9 results.
        if (!merged.empty() && start - merged.back().second <= mergeGap)
            merged.back().second = std::max(merged.back().second, end);
        else
            merged.emplace_back(start, end);
    }
    // The length includes the padding, so the defaults ask for 1.05 s: a lone burst of 0.2 s makes
    // 1.0 s and is dropped, one of 0.3 s makes 1.1 s and stays.
    for (auto r : merged)
        if (r.second - r.first >= 2 * padding + minimumSpeech) kept.push_back(r);
    return kept;
}

std::optional<SpeechTrimmer::Result> SpeechTrimmer::trim(const std::filesystem::path& source,
                                                        const std::filesystem::path& destination) const {
    std::vector<std::pair<double, double>> ranges;
    double r = 0;
    std::int64_t sourceLength = 0;
    {
        auto file = platform::media::openAudioFileForReading(source);
        r = file->processingFormat().sampleRate;
        ranges = speechRegions(frameLevels(*file));
        sourceLength = std::max(file->length(), file->framePosition());
    }
    if (ranges.empty()) return std::nullopt;

    std::error_code ignored;
    std::filesystem::remove(destination, ignored);

    // The copy pass streams through the source once more, skipping what lies between regions.
    auto file = platform::media::openAudioFileForReading(source);
    const auto format = file->processingFormat();
    const int channels = format.channelCount;
    AacFileWriter writer(destination, r, channels, 64000LL * channels);

    const std::uint32_t block = 1u << 15;
    PCMBuffer in(format, block), out(format, block);
    std::int64_t position = 0;      // frames read from the source
    std::uint32_t held = 0, used = 0;  // frames in `in` and how many of them are consumed

    Result result;
    result.url = destination;
    double running = 0;
    for (auto [start, end] : ranges) {
        const auto first = std::int64_t(std::trunc(r * start));
        const double countValue = std::trunc(r * (end - start));
        if (!(countValue >= 1) || countValue > std::numeric_limits<std::uint32_t>::max()) continue;
        const auto count = std::int64_t(countValue);
        std::int64_t copied = 0;
        bool ended = false;
        while (copied < count) {
            // Refilled only when used up: the rest of a block stays in place for the next region,
            // which may begin inside it.
            if (used == held) {
                file->read(in, block);
                held = in.frameLength();
                used = 0;
                if (held == 0) {
                    ended = true;
                    break;
                }
                position += held;
            }
            // With 65536 frames read and 32768 held, in[0] is source frame 32768; a region
            // starting at 40000 then skips 7232 frames of the block.
            const std::int64_t bufferStart = position - held;  // source frame of in[0]
            const std::int64_t at = bufferStart + used;
            if (at < first + copied) {  // before the region: skip
                used += std::uint32_t(std::min<std::int64_t>(first + copied - at, held - used));
                continue;
            }
            const auto take = std::uint32_t(std::min<std::int64_t>(count - copied, held - used));
            for (int c = 0; c < channels; ++c)
                std::memcpy(out.floatChannelData(c), in.floatChannelData(c) + used, take * sizeof(float));
            out.setFrameLength(take);
            writer.write(out);
            used += take;
            copied += take;
        }
        if (copied > 0) {
            // Taken from the frames copied, not from the range, so a source that ends early gives
            // a shorter region and the map stays in step with the output.
            const double duration = double(copied) / r;
            result.regions.push_back({start, running, duration});
            running += duration;
        }
        // Later ranges lie further on, past the end of the source.
        if (ended) break;
    }
    writer.close();
    if (result.regions.empty()) return std::nullopt;
    result.originalDuration = double(sourceLength) / r;
    result.trimmedDuration = running;
    return result;
}

}  // namespace ostrel
