#include "app/core/state/InterruptedRecording.h"

#include <algorithm>
#include <optional>
#include <regex>
#include <vector>

#include "app/core/recording/TrackOffsets.h"
#include "platform/media/MediaAsset.h"

namespace ostrel {

namespace fs = std::filesystem;
using platform::media::MediaType;

namespace {

// Seconds of the file's first track of `type`; none when the file cannot be read or holds none.
std::optional<double> playableSeconds(const fs::path& file, MediaType type) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    try {
        auto asset = platform::media::loadAsset(file);
        const auto* track = asset.firstTrack(type);
        if (!track) return std::nullopt;
        auto duration = track->duration.isValid() ? track->duration : asset.duration;
        double seconds = duration.toSeconds();
        if (!(seconds > 0)) return std::nullopt;
        return seconds;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The film when the join finished, else the first readable segment in filming order.
std::optional<std::string> playableFilm(const fs::path& folder) {
    if (playableSeconds(folder / "meeting.mp4", MediaType::video)) return "meeting.mp4";
    static const std::regex segment("video-([0-9]+)\\.mp4");
    std::vector<std::pair<long long, std::string>> segments;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::smatch m;
        if (std::regex_match(name, m, segment) && m[1].length() < 10) segments.emplace_back(std::stoll(m[1]), name);
    }
    std::sort(segments.begin(), segments.end());
    for (const auto& [number, name] : segments)
        if (playableSeconds(folder / name, MediaType::video)) return name;
    return std::nullopt;
}

}  // namespace

void repairInterruptedRecording(Meeting& meeting, const fs::path& folder) {
    auto system = playableSeconds(folder / "system.m4a", MediaType::audio);
    auto mic = playableSeconds(folder / "mic.m4a", MediaType::audio);
    auto film = playableFilm(folder);
    meeting.systemAudioFile = system ? std::optional<std::string>("system.m4a") : std::nullopt;
    meeting.micAudioFile = mic ? std::optional<std::string>("mic.m4a") : std::nullopt;
    meeting.videoFile = film;
    // Each track began where the recorder noted it (nothing was trimmed before the crash); 0 when
    // the note is missing, as before the recorder kept one.
    const TrackOffsets offsets = readTrackOffsets(folder);
    meeting.systemAudioOffset = system ? offsets.system.value_or(0) : 0;
    meeting.micAudioOffset = mic ? offsets.mic.value_or(0) : 0;
    if (!system && !mic && !film) {
        meeting.status = MeetingStatus::failed;
        meeting.errorMessage = std::string(interruptedRecordingError);
        return;
    }
    meeting.status = MeetingStatus::recorded;
    double seconds = std::max(system ? meeting.systemAudioOffset + *system : 0, mic ? meeting.micAudioOffset + *mic : 0);
    if (seconds > 0)
        meeting.endedAt = meeting.startedAt + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace ostrel
