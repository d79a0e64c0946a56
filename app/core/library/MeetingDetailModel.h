#pragma once
// The detail view's header, its tab and the state of its Notes tab.

#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/Date.h"
#include "platform/core/RawEnum.h"
#include "app/core/meetings/Meeting.h"

namespace ostrel {

namespace cases {
enum class DetailTab { notes, transcript, translation, details };
enum class NotesTabState { notes, recording, notTranscribed, noNotesYet, notesOff };
}  // namespace cases

class DetailTab : public platform::RawEnum<DetailTab, cases::DetailTab, 4> {
public:
    using RawEnum::RawEnum;
    using enum cases::DetailTab;
    static constexpr std::array<std::string_view, 4> rawValues{"Notes", "Transcript", "Translation", "Details"};
    // The user default "libraryTab"; missing or unknown reads as notes.
    static DetailTab stored();
    void store() const;
};

using NotesTabState = cases::NotesTabState;

struct DetailHeaderModel {
    std::string platform;          // "Google Meet", "Zoom", "Microsoft Teams", "Call"
    std::string started;           // abbreviated date, short time
    std::string duration;          // formatClockTime to the end, or to now
    std::optional<std::string> language;  // the detected language code in upper case
    std::optional<std::string> busy;      // the running step, with a spinner
    std::optional<std::string> error;     // shown only while no step runs
};

DetailHeaderModel makeDetailHeader(const Meeting& meeting, const std::optional<std::string>& busy, Date now);

// The notes mode as the views read "notesMode": "local" and "cloud" are on, anything else off.
bool notesModeIsOn(const std::optional<std::string>& notesModeRaw);

// The first of the five states that holds.
NotesTabState notesTabState(const Meeting& meeting, bool isRecording, bool notesOn);

struct NotesTabModel {
    NotesTabState state = NotesTabState::notes;
    std::string title;        // of the empty state; empty when the notes show
    std::string symbol;
    std::string description;
    bool transcribeEnabled = false;     // "Transcribe": not while busy or recording
    std::string writeNotesTitle;        // "Write notes in " + the configured language
    bool notesActionsEnabled = false;   // "Write notes in ..." and "Another language": not while busy
};

NotesTabModel makeNotesTab(const Meeting& meeting, bool isRecording, bool busy, bool notesOn,
                           std::string_view currentLanguage);

}  // namespace ostrel
