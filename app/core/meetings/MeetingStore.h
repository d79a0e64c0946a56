#pragma once
// The meetings on disk and the one list of them that the application shows. Each meeting lives
// in root/<ID>/meeting.json beside its recordings. Confined to the main thread.

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "app/core/meetings/Meeting.h"

namespace ostrel {

class MeetingStore {
public:
    // The meetings folder "Trelisk/Meetings" in the user's data folder.
    static std::filesystem::path defaultRoot();

    // Creates `root` (a failure is logged and the store goes on) and loads it.
    explicit MeetingStore(std::filesystem::path root = defaultRoot());

    // Called by load() for each meeting a crash left "recording", once it is marked "recorded":
    // the recording layer checks what the meeting's folder really holds.
    using RecordingRepair = std::function<void(Meeting&, const std::filesystem::path& folder)>;
    // Called by load() for each meeting a crash left "transcribing", once its status is repaired:
    // the transcription layer clears what it left beside the tracks. load() runs before anything
    // transcribes.
    using TranscriptionRepair = std::function<void(const Meeting&, const std::filesystem::path& folder)>;
    MeetingStore(std::filesystem::path root, RecordingRepair repairRecording,
                 TranscriptionRepair repairTranscription = nullptr);

    const std::vector<Meeting>& meetings() const noexcept { return meetings_; }
    const std::filesystem::path& root() const noexcept { return root_; }
    // root/<ID>, the ID in upper case.
    std::filesystem::path folder(const UUID& id) const;

    // Called before every change of the list.
    void observe(std::function<void()> willChange);

    // Reads every meeting under root, repairs the ones the last run left half-way, sorts them
    // newest first and publishes them. Writes nothing; only the temporary files of saves that a
    // crash cut short are removed.
    void load();

    // Writes the record atomically and puts it into the list: in place of the first entry with
    // its id, else at the front. The list changes even when the write fails; the error is
    // returned and logged, and the previous file stays intact. A meeting read from a folder of
    // another name is written there; a record that was damaged when read is first kept beside as
    // "meeting.json.damaged".
    std::error_code save(const Meeting& meeting);

    // Applies `change` to a copy of the first listed meeting with `id` and saves the copy. An id
    // that is not listed does nothing (the change is not run).
    std::error_code update(const UUID& id, const std::function<void(Meeting&)>& change);

    // Removes the meeting's folder (the one it was read from) with everything in it, then every
    // list entry with that id. A folder that is already gone is not an error.
    std::error_code deleteMeeting(const UUID& id);

private:
    void willChange();
    // Where the meeting lives: the folder it was read from, else root/<ID>.
    std::filesystem::path folderOf(const UUID& id) const;

    std::filesystem::path root_;
    std::vector<Meeting> meetings_;
    std::map<UUID, std::filesystem::path> loadedFolders_;
    std::set<UUID> damaged_;  // read by recovery; the file is kept aside before it is replaced
    std::vector<std::function<void()>> observers_;
    RecordingRepair repairRecording_;
    TranscriptionRepair repairTranscription_;
};

}  // namespace ostrel
