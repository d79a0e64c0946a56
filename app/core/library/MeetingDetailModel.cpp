/*
 * Turns a meeting and the caller's flags into the plain values the detail view draws: its header,
 * the chosen tab and the Notes tab. The builders work from their arguments, while the tab choice
 * goes through the user defaults. For the Notes tab, notesTabState picks the state first and
 * makeNotesTab then fills in the words for it.
 */
#include "app/core/library/MeetingDetailModel.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "app/core/library/MeetingRowModel.h"
#include "app/core/meetings/TranscriptExport.h"
#include "platform/defaults/UserDefaults.h"

namespace ostrel {

DetailTab DetailTab::stored() {
    auto raw = platform::defaults::UserDefaults::standard()->string("libraryTab");
    if (!raw) return DetailTab(DetailTab::notes);
    // A saved text that fromRawValue does not know falls back to notes, so renaming a raw value
    // loses that saved choice.
    return fromRawValue(*raw).value_or(DetailTab(DetailTab::notes));
}

void DetailTab::store() const {
    platform::defaults::UserDefaults::standard()->set("libraryTab", std::string(rawValue()));
}

DetailHeaderModel makeDetailHeader(const Meeting& meeting, const std::optional<std::string>& busy, Date now) {
    DetailHeaderModel h;
    h.platform = platformDisplayName(meeting.platform);
    h.started = localizedDateTime(meeting.startedAt, LocalizedDateStyle::medium);
    h.duration = formatClockTime(meetingDuration(meeting, now));
    if (meeting.detectedLanguage) {
        std::string upper;
        // The root locale keeps the code the same for every user; Turkish rules would turn "it"
        // into "İT".
        icu::UnicodeString::fromUTF8(*meeting.detectedLanguage).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
        h.language = upper;
    }
    h.busy = busy;
    if (meeting.errorMessage && !busy) h.error = meeting.errorMessage;
    return h;
}

bool notesModeIsOn(const std::optional<std::string>& raw) {
    return raw && (*raw == "local" || *raw == "cloud");
}

NotesTabState notesTabState(const Meeting& meeting, bool isRecording, bool notesOn) {
    // The order decides: a summary wins even while recording or with an empty transcript, and
    // notesOn matters only once a transcript exists without a summary.
    if (meeting.summary) return NotesTabState::notes;
    if (isRecording) return NotesTabState::recording;
    if (meeting.transcript.empty()) return NotesTabState::notTranscribed;
    if (notesOn) return NotesTabState::noNotesYet;
    return NotesTabState::notesOff;
}

NotesTabModel makeNotesTab(const Meeting& meeting, bool isRecording, bool busy, bool notesOn,
                           std::string_view currentLanguage) {
    NotesTabModel m;
    m.state = notesTabState(meeting, isRecording, notesOn);
    switch (m.state) {
        case NotesTabState::notes: break;
        case NotesTabState::recording:
            m.title = "Recording";
            m.symbol = "record.circle";
            m.description = "Notes appear here after the call.";
            break;
        case NotesTabState::notTranscribed:
            m.title = "Not transcribed";
            m.symbol = "text.word.spacing";
            break;
        case NotesTabState::noNotesYet:
            m.title = "No notes yet";
            m.symbol = "sparkles";
            break;
        case NotesTabState::notesOff:
            m.title = "Notes are off";
            m.symbol = "lock.shield";
            m.description = "Ostrel is keeping everything on this computer, so no AI writes notes. "
                            "The full transcript is in the Transcript tab.";
            break;
    }
    // Recording blocks transcribing but not the notes actions, which wait for busy alone.
    m.transcribeEnabled = !busy && !isRecording;
    m.writeNotesTitle = "Write notes in " + std::string(currentLanguage);
    m.notesActionsEnabled = !busy;
    return m;
}

}  // namespace ostrel
