/*
 * Mirrors the meeting folders under one root as a list in memory. Loading reads each meeting.json,
 * falls back to recovery for a broken one, turns half-done states into ones that can be resumed,
 * and only then swaps in the new list together with its tables of folders and damaged ids. Saving
 * and deleting use those tables to find the folder, work on the disk first and then change the
 * list, even after a disk error. Observers run just before a change and so still see the old list.
 */
#include "app/core/meetings/MeetingStore.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/core/meetings/MeetingJSON.h"
#include "platform/log/Log.h"
#include "platform/paths/AtomicFile.h"
#include "platform/paths/Paths.h"
#include "platform/paths/WholeFile.h"

namespace ostrel {

namespace fs = std::filesystem;

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger instance("recording");
    return instance;
}

// Empty when the file cannot be examined; the dates that depend on it then stay unset.
std::optional<Date> modificationDate(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return Date(std::chrono::duration_cast<Date::duration>(since));
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// The temporary sibling a save writes first (see writeAtomically); one left behind was cut short.
bool isInterruptedSave(const fs::path& file) {
    // The prefix has 14 characters, so a match has exactly 20, such as ".meeting.json.a1B2c3". The
    // kept copy "meeting.json.damaged" is also 20 long but lacks the leading dot, so it is not
    // removed.
    const std::string name = file.filename().string();
    constexpr std::string_view prefix = ".meeting.json.";
    return name.size() == prefix.size() + 6 && name.starts_with(prefix);
}

void removeInterruptedSaves(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!isInterruptedSave(it->path()) || !it->is_regular_file(typeError)) continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) logger().info("Removed the interrupted save " + it->path().string());
    }
}

// A run that was cut short leaves steps half done; they are shown as where they can go on from.
void repair(Meeting& meeting, const fs::path& file) {
    // The time meeting.json was last written stands in for an unknown end. An end already in the
    // record wins, and it stays empty if the file time cannot be read.
    if (meeting.status == MeetingStatus::recording) {
        meeting.status = MeetingStatus::recorded;
        if (!meeting.endedAt) meeting.endedAt = modificationDate(file);
    }
    // The transcript decides how far back to go: a meeting cut short while summarising keeps its
    // lines and returns to transcribed, while one without lines returns to recorded.
    if (meeting.status == MeetingStatus::transcribing || meeting.status == MeetingStatus::summarising)
        meeting.status = meeting.transcript.empty() ? MeetingStatus::recorded : MeetingStatus::transcribed;
}

}  // namespace

fs::path MeetingStore::defaultRoot() { return platform::paths::dataHome() / "Trelisk" / "Meetings"; }

MeetingStore::MeetingStore(fs::path root) : MeetingStore(std::move(root), nullptr) {}

// Both repair callbacks have to be members before the body runs, because load() already calls them
// here. No observer can be registered yet, so this first load notifies nobody.
MeetingStore::MeetingStore(fs::path root, RecordingRepair repairRecording, TranscriptionRepair repairTranscription)
    : root_(std::move(root)),
      repairRecording_(std::move(repairRecording)),
      repairTranscription_(std::move(repairTranscription)) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) logger().error("Could not create the meetings folder " + root_.string() + ": " + ec.message());
    load();
}

fs::path MeetingStore::folder(const UUID& id) const { return root_ / id.uuidString(); }

// Observers cannot be taken back, so whatever one captures has to live as long as the store may
// call it.
void MeetingStore::observe(std::function<void()> willChange) { observers_.push_back(std::move(willChange)); }

void MeetingStore::willChange() {
    // An observer must not call observe() from here: growing the vector would invalidate this
    // loop's iterators.
    for (const auto& observer : observers_) observer();
}

void MeetingStore::load() {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) logger().error("Could not list the meetings folder " + root_.string() + ": " + ec.message());
    // Names in a fixed order, so that meetings that started at the same moment keep theirs.
    std::sort(entries.begin(), entries.end());

    std::vector<Meeting> loaded;
    std::map<UUID, fs::path> folders;
    std::set<UUID> damaged;
    for (const auto& entry : entries) {
        std::error_code dirError;
        if (fs::is_directory(entry, dirError)) removeInterruptedSaves(entry);
        auto file = entry / "meeting.json";
        auto text = platform::paths::readWholeFile(file);
        // A plain file directly under root also ends up here, since no meeting.json can lie below
        // it; it is passed over without a log line.
        if (!text) {
            if (fs::is_directory(entry, dirError))
                logger().error("Meeting folder " + entry.string() + " has no readable meeting.json");
            continue;
        }
        Meeting meeting;
        bool recoveredRecord = false;
        // One record, however it is broken, never hides the others.
        try {
            // Two levels are needed: the inner handler deals with broken records only, and the
            // outer one also catches what recovery itself throws from inside that handler.
            try {
                meeting = decodeMeeting(*text);
            } catch (const MeetingDecodingError& e) {
                // A damaged record still shows with what it holds; its file stays as it is until
                // the meeting is next saved, and is then kept aside.
                auto recovered = recoverMeeting(*text, entry.filename().string(), modificationDate(file));
                if (!recovered) {
                    logger().error("Skipping " + file.string() + ": " + e.description());
                    continue;
                }
                logger().error("Recovered " + file.string() + " with defaults for: " + join(recovered->problems));
                meeting = std::move(recovered->meeting);
                recoveredRecord = true;
            }
        } catch (const std::exception& e) {
            logger().error("Skipping " + file.string() + ": " + e.what());
            continue;
        }
        // Both flags have to be taken before repair(), which overwrites the status they are read
        // from.
        const bool interrupted = meeting.status == MeetingStatus::recording;
        const bool interruptedTranscription = meeting.status == MeetingStatus::transcribing;
        repair(meeting, file);
        // The callback gets the entry with its status and end already repaired, and may still
        // alter it before it is listed.
        if (interrupted && repairRecording_) repairRecording_(meeting, entry);
        if (interruptedTranscription && repairTranscription_) repairTranscription_(meeting, entry);
        // If two folders hold the same id, emplace keeps the first in path order, and later saves
        // and deletions go there. The id is used here before the record is moved away below.
        folders.emplace(meeting.id, entry);
        if (recoveredRecord) damaged.insert(meeting.id);
        loaded.push_back(std::move(meeting));
    }
    // Stability matters: meetings with equal starts keep the path order from the sort above.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Meeting& a, const Meeting& b) { return a.startedAt > b.startedAt; });
    willChange();
    meetings_ = std::move(loaded);
    loadedFolders_ = std::move(folders);
    damaged_ = std::move(damaged);
}

fs::path MeetingStore::folderOf(const UUID& id) const {
    auto it = loadedFolders_.find(id);
    return it != loadedFolders_.end() ? it->second : folder(id);
}

std::error_code MeetingStore::save(const Meeting& given) {
    Meeting meeting = given;
    // encodeMeeting would write 0 for these numbers anyway; replacing them in the copy gives the
    // list the same values as the file.
    if (auto fields = replaceNonFiniteNumbers(meeting); !fields.empty())
        logger().error("Meeting " + meeting.id.uuidString() + " had numbers that are not finite, saved as 0: " +
                       join(fields));

    // The file keeps whole seconds: the listed copy holds what the file holds, so that a length
    // reads the same before and after the next start.
    auto wholeSeconds = [](Date& d) { d = std::chrono::floor<std::chrono::seconds>(d); };
    // With a start at 10:00:00.8 and an end at 10:00:10.2, the list shows 10 seconds, as the file
    // will, and not 9.4. Dates that are not set are skipped.
    wholeSeconds(meeting.startedAt);
    for (auto* d : {&meeting.endedAt, &meeting.eventStart, &meeting.eventEnd})
        if (*d) wholeSeconds(**d);

    // Writing to the folder the meeting came from avoids a second folder with the same id, which
    // the next load would list twice.
    auto dir = folderOf(meeting.id);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec && damaged_.count(meeting.id)) {
        // The first save of a repaired record keeps what was read, once, for a later look.
        auto aside = dir / "meeting.json.damaged";
        std::error_code copyError;
        // A copy kept earlier is never overwritten. If there is no meeting.json to copy, the save
        // goes on; with another copy error, ec stops the write below and the id stays in damaged_,
        // so the next save tries again.
        if (!fs::exists(aside, copyError))
            fs::copy_file(dir / "meeting.json", aside, copyError);
        if (copyError && copyError != std::errc::no_such_file_or_directory) ec = copyError;
        else damaged_.erase(meeting.id);
    }
    // Runs only if the folder exists and any damaged record has been dealt with, as ec carries the
    // errors of both steps.
    if (!ec)
        ec = platform::paths::writeAtomically(dir / "meeting.json", encodeMeeting(meeting),
                                              platform::paths::NewFileAccess::owner);
    if (ec) logger().error("Could not save meeting " + meeting.id.uuidString() + ": " + ec.message());

    willChange();
    // Searched after the observers have run, so that a list changed by one of them cannot leave a
    // stale iterator.
    auto it = std::find_if(meetings_.begin(), meetings_.end(), [&](const Meeting& m) { return m.id == meeting.id; });
    // A replaced entry keeps its position even if its start changed; order by date returns with
    // the next load().
    if (it != meetings_.end()) *it = std::move(meeting);
    else meetings_.insert(meetings_.begin(), std::move(meeting));
    return ec;
}

std::error_code MeetingStore::update(const UUID& id, const std::function<void(Meeting&)>& change) {
    auto it = std::find_if(meetings_.begin(), meetings_.end(), [&](const Meeting& m) { return m.id == id; });
    // An unknown id gives the empty error code, which a caller cannot tell from a successful save.
    if (it == meetings_.end()) return {};
    Meeting copy = *it;
    change(copy);
    return save(copy);
}

std::error_code MeetingStore::deleteMeeting(const UUID& id) {
    std::error_code ec;
    fs::remove_all(folderOf(id), ec);
    if (ec) logger().error("Could not delete meeting " + id.uuidString() + ": " + ec.message());
    willChange();
    std::erase_if(meetings_, [&](const Meeting& m) { return m.id == id; });
    // After a failed removal the folder entry stays, so another deleteMeeting with this id still
    // aims at the folder it was read from.
    if (!ec) {
        loadedFolders_.erase(id);
        damaged_.erase(id);
    }
    return ec;
}

}  // namespace ostrel
