#pragma once
// Renaming a voice of the transcript: the names offered for it, the relabelling of its lines in
// the stored meeting, and the toast that follows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/meetings/Meeting.h"
#include "app/core/meetings/MeetingStore.h"

namespace ostrel {

// Labels made up by transcription: "Speaker " and a number.
bool isGenericSpeaker(std::string_view name);

// Whole, case-sensitive equality where canonically equivalent texts (NFC) are the same.
bool speakerNamesEqual(std::string_view a, std::string_view b);

// The "This is…" choices for `speaker`: invitees (name, else e-mail) in invite order, then the
// transcript's own non-generic names in ascending order; without `speaker` and without repeats.
std::vector<std::string> speakerCandidates(const Meeting& meeting, std::string_view speaker);

// What "Other name…" puts into the name field: nothing for a generic label.
std::string otherNamePrefill(std::string_view speaker);

// Every line of `from` becomes `to`; lines already named `to` keep it, so the voices merge.
void replaceSpeaker(Meeting& meeting, std::string_view from, std::string_view to);

// Relabels `from` to the trimmed `typed` in the store's copy of the meeting and saves it. Returns
// the toast, or none when the name is blank or unchanged (nothing is saved then). `hasNotes` is
// whether the shown meeting has notes, which are not rewritten.
std::optional<std::string> relabelSpeaker(MeetingStore& store, const UUID& meetingID, bool hasNotes,
                                          std::string_view from, std::string_view typed);

}  // namespace ostrel
