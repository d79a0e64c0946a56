/*
 * Converts a source recording to mono at the upload rate and spreads it over numbered AAC files.
 * Blocks go from the reader through the converter into a float vector, and from there in slices to
 * the current writer. Two running times steer this: one since the current part began, which
 * decides the cuts, and one since the start, which becomes the next part's offset. On failure the
 * files made so far are removed and the exception goes on to the caller.
 */
#include "app/core/transcription/AudioCompressor.h"

#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "app/core/transcription/AacFileWriter.h"
#include "platform/media/AudioFile.h"
#include "platform/media/MonoConverter.h"

namespace ostrel {

using platform::media::AudioFormat;
using platform::media::PCMBuffer;

std::vector<AudioCompressor::Part> AudioCompressor::compress(const std::filesystem::path& source,
                                                             const std::filesystem::path& folder,
                                                             const std::string& baseName, double partLength) {
    auto file = platform::media::openAudioFileForReading(source);
    platform::media::MonoConverter converter(file->processingFormat(), sampleRate);

    std::vector<Part> parts;
    std::optional<AacFileWriter> writer;
    // The index is the number of parts before this one, so the first file ends in "-0.m4a". The
    // part is listed before its writer opens, so a failure to open also gets its file removed.
    auto openPart = [&](double offset) {
        auto path = folder / (baseName + "-" + std::to_string(parts.size()) + ".m4a");
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        parts.push_back({path, offset});
        writer.emplace(path, sampleRate, 1, bitRate);
    };

    try {
        constexpr std::uint32_t block = 16384;
        PCMBuffer in(file->processingFormat(), block);
        std::vector<float> converted;
        PCMBuffer out(AudioFormat::standard(sampleRate, 1), block);
        double running = 0, total = 0;
        // Opened before reading, so there is a part to write to and close even when the source is
        // empty.
        openPart(0);
        // The resampler's tail after the last read belongs to the running part.
        auto emit = [&](bool mayStartPart) {
            for (std::size_t at = 0; at < converted.size();) {
                const auto n = std::uint32_t(std::min<std::size_t>(block, converted.size() - at));
                // Checked before a slice is written, so cuts fall between slices. A slice is at
                // most 16384 / 16000 = 1.024 s, so a part that is followed by another exceeds
                // partLength by less than about that much.
                if (mayStartPart && running >= partLength) {
                    writer->close();
                    openPart(total);
                    running = 0;
                }
                std::memcpy(out.floatChannelData(0), converted.data() + at, n * sizeof(float));
                out.setFrameLength(n);
                writer->write(out);
                running += n / sampleRate;
                total += n / sampleRate;
                at += n;
            }
            converted.clear();
        };
        for (;;) {
            file->read(in, block);
            if (in.frameLength() == 0) break;
            converter.convert(in, converted);
            emit(true);
        }
        converter.finish(converted);
        // Passing false keeps a short tail from opening a part of its own.
        emit(false);
        writer->close();
    } catch (...) {
        // The writer goes first, so it no longer holds the last file when the files are removed.
        writer.reset();
        std::error_code ignored;
        for (const auto& p : parts) std::filesystem::remove(p.url, ignored);
        throw;
    }
    return parts;
}

}  // namespace ostrel
