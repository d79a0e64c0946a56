#pragma once
// The library's search: a meeting stays when the search text is contained in its title, an
// attendee's display name or a transcript line, case ignored by the user's locale and every other
// difference (accents among them) counting. Computed afresh on every call; nothing is kept.

#include <string>
#include <string_view>
#include <vector>

#include "app/core/meetings/Meeting.h"

namespace ostrel {

// A search text folded once, to be looked for in many texts.
class CaseInsensitiveNeedle {
public:
    explicit CaseInsensitiveNeedle(std::string_view text);
    bool empty() const noexcept { return folded_.empty(); }
    // Whether `haystack` (UTF-8) contains the text with case ignored.
    bool foundIn(std::string_view haystack) const;

private:
    std::string folded_;  // case-folded, NFC
    bool ascii_ = true;   // the folded text is ASCII: all-ASCII haystacks take the fast path
    std::string asciiRun_;  // otherwise its longest ASCII part, which every match holds
    bool turkic_ = false;
};

// Foundation's localizedCaseInsensitiveContains in the user's locale.
bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle);

// The positions in `meetings` of the meetings the list shows for `search`, in order. An empty
// search shows every meeting; the text is not trimmed.
std::vector<std::size_t> filteredMeetings(const std::vector<Meeting>& meetings, std::string_view search);

}  // namespace ostrel
