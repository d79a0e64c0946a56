/*
 * Writes the new recording to a temporary sibling of the chosen path and renames it into place at
 * the end, so a failed copy or mix leaves an existing file there as it was. A meeting with a film
 * takes the copy path and returns early; the audio tracks are composed and encoded only without
 * one. Failures handled here come back as text to show.
 */
#include "app/core/recording/RecordingExport.h"

#include <system_error>

#include "app/core/meetings/TranscriptExport.h"
#include "platform/media/AssetExport.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaError.h"

namespace ostrel {

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

constexpr std::string_view cannotPrepare = "Could not prepare the recording.";

// Moves the finished temporary over the chosen file.
std::optional<std::string> replace(const fs::path& temporary, const fs::path& chosen) {
    std::error_code ec;
    fs::rename(temporary, chosen, ec);
    if (!ec) return std::nullopt;
    // The text is taken before the cleanup, because remove() writes its own outcome into ec.
    const std::string reason = ec.message();
    fs::remove(temporary, ec);
    return "Could not save the recording: " + reason;
}

}  // namespace

std::optional<std::string> exportRecording(const Meeting& meeting, const MeetingStore& store, const SavePathChooser& choose) {
    const fs::path folder = store.folder(meeting.id);
    std::optional<fs::path> film;
    if (meeting.videoFile) film = folder / *meeting.videoFile;
    const auto chosen = choose(exportFileName(meeting) + (film ? ".mp4" : ".m4a"),
                               film ? contentTypeMPEG4Movie : contentTypeMPEG4Audio);
    if (!chosen) return std::nullopt;
    const fs::path temporary = temporarySibling(*chosen, "partial");
    std::error_code ec;
    // Clears a leftover of an earlier attempt; the result is ignored because usually there is
    // nothing to remove.
    fs::remove(temporary, ec);

    if (film) {
        fs::copy_file(*film, temporary, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            const std::string reason = ec.message();
            fs::remove(temporary, ec);
            return "Could not copy the film: " + reason;
        }
        return replace(temporary, *chosen);
    }

    Composition composition;
    const std::pair<const std::optional<std::string>*, double> tracks[] = {
        {&meeting.systemAudioFile, meeting.systemAudioOffset}, {&meeting.micAudioFile, meeting.micAudioOffset}};
    for (const auto& [file, offset] : tracks) {
        if (!*file) continue;
        // A track that cannot be read is left out of the mix.
        try {
            const fs::path path = folder / **file;
            const AssetInfo info = loadAsset(path);
            if (!info.firstTrack(MediaType::audio)) continue;
            // The offset becomes the track's start on the shared timeline in 600ths of a second:
            // 0.5 s is 300/600. This keeps the two tracks in step.
            composition.tracks.push_back({MediaType::audio, path, MediaTime::seconds(offset, 600), info.duration});
        } catch (const MediaError&) {
        }
    }
    // One usable track is enough to go on; this is reached only when neither file is named,
    // readable and holding audio.
    if (composition.tracks.empty()) return std::string(cannotPrepare);
    try {
        exportComposition(composition, nullptr, ExportPreset::appleM4A, temporary);
    } catch (const MediaError& e) {
        fs::remove(temporary, ec);
        return e.description();
    }
    return replace(temporary, *chosen);
}

}  // namespace ostrel
