#pragma once
// The fixed text forms of a meeting: clock times, transcript lines, the header, the exported
// transcript and notes, and the base name of exported files.

#include <optional>
#include <string>
#include <vector>

#include "app/core/meetings/Meeting.h"
#include "app/core/settings/Settings.h"

namespace ostrel {

// Whole seconds as "hh:mm:ss" (hours grow past two digits). Not finite: "00:00:00".
std::string formatClockTime(double seconds);

// The platform as the header shows it.
std::string_view platformDisplayName(Platform platform);

// One "[hh:mm:ss] Speaker: text" line per transcript line; line i shows translated[i] when given.
std::string transcriptText(const Meeting& meeting, const std::vector<std::string>* translated = nullptr);

// The attendees by name, else e-mail address, else "Unknown", joined by ", ".
std::string attendeeNames(const Meeting& meeting);

// Title; start in the user's locale (long date, short time) and platform; attendees when any.
std::string exportHeader(const Meeting& meeting);

// The header, the translation's language when lines are given, a blank line and the transcript.
std::string transcriptExportText(const Meeting& meeting, OutputLanguage language,
                                 const std::vector<std::string>* translated = nullptr);

// The notes as Markdown: title heading, header lines with hard breaks, the summary.
std::string notesExportText(const Meeting& meeting);

// "<UTC start date> <title words joined by ->", without extension.
std::string exportFileName(const Meeting& meeting);

}  // namespace ostrel
