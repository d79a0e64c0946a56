/*
 * Works out which names a transcript voice can be given and writes the chosen one into the stored
 * meeting. Names are compared in Unicode NFC form throughout, so two spellings that look the same
 * but differ in bytes count as one name. Relabelling trims the typed name, stops if nothing would
 * change, and otherwise rewrites the matching lines inside the store's update callback before
 * building the toast.
 */
#include "app/core/meetingdetail/SpeakerRenaming.h"

#include <algorithm>
#include <set>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "app/core/foundation/Text.h"

namespace ostrel {

namespace {

// The trailing space is part of the test: "Speaker 2" matches, "Speakers" does not.
constexpr std::string_view genericPrefix = "Speaker ";

// An ICU failure gives the text back unchanged, so comparison falls back to plain bytes. For
// example, "e" followed by U+0301 becomes the single character U+00E9.
std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString normal = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normal.toUTF8String(out);
    return out;
}

}  // namespace

bool isGenericSpeaker(std::string_view name) { return name.starts_with(genericPrefix); }

bool speakerNamesEqual(std::string_view a, std::string_view b) { return a == b || nfc(a) == nfc(b); }

// With attendees Bo and Ana, transcript names Zoe, Ana and Cy, and `speaker` Cy, the joined list
// is Bo, Ana, Ana, Cy, Zoe and the result Bo, Ana, Zoe.
std::vector<std::string> speakerCandidates(const Meeting& meeting, std::string_view speaker) {
    std::vector<std::string> joined;
    for (const auto& attendee : meeting.attendees) {
        if (attendee.name) joined.push_back(*attendee.name);
        else if (attendee.email) joined.push_back(*attendee.email);
    }
    // The set drops repeated labels and yields the rest in byte order.
    std::set<std::string> used;
    for (const auto& segment : meeting.transcript)
        if (!isGenericSpeaker(segment.speaker)) used.insert(segment.speaker);
    joined.insert(joined.end(), used.begin(), used.end());

    // Both lists grow together: keptNormal is for comparing, kept holds the first spelling met, so
    // an invitee's spelling wins over the transcript's.
    std::vector<std::string> kept;
    std::vector<std::string> keptNormal;
    const std::string self = nfc(speaker);
    for (auto& name : joined) {
        std::string normal = nfc(name);
        if (normal == self || std::ranges::find(keptNormal, normal) != keptNormal.end()) continue;
        keptNormal.push_back(std::move(normal));
        kept.push_back(std::move(name));
    }
    return kept;
}

std::string otherNamePrefill(std::string_view speaker) {
    return isGenericSpeaker(speaker) ? std::string() : std::string(speaker);
}

void replaceSpeaker(Meeting& meeting, std::string_view from, std::string_view to) {
    const std::string normalFrom = nfc(from);
    for (auto& segment : meeting.transcript)
        if (segment.speaker == from || nfc(segment.speaker) == normalFrom) segment.speaker = std::string(to);
}

std::optional<std::string> relabelSpeaker(MeetingStore& store, const UUID& meetingID, bool hasNotes,
                                          std::string_view from, std::string_view typed) {
    const std::string name = trimWhitespaceAndNewlines(typed);
    // Trimming comes first, so a name of spaces alone counts as empty here.
    if (name.empty() || speakerNamesEqual(name, from)) return std::nullopt;
    // The store's copy is the one changed: the view's copy may be older.
    store.update(meetingID, [&](Meeting& meeting) { replaceSpeaker(meeting, from, name); });
    std::string toast = "Renamed " + std::string(from) + " to " + name + ".";
    if (hasNotes) toast += " Rewrite the notes from the AI menu to use the name there too.";
    return toast;
}

}  // namespace ostrel
