#pragma once
// The AI menus of the detail view and the hand-off of a meeting to a chat assistant: the notes
// and transcript go through the clipboard, then the assistant's desktop application or its web
// page opens.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/meetings/Meeting.h"
#include "platform/core/RawEnum.h"

namespace ostrel {

// Slot 1 of the toolbar: "Transcribe" without a transcript, else the "AI" menu while notes are
// on, else nothing; slot 2, "Ask AI", only in cloud notes mode.
enum class PipelineSlot { none, transcribe, aiMenu };

struct AIMenus {
    PipelineSlot slot = PipelineSlot::none;
    bool slotEnabled = false;
    bool askAI = false;
    bool notesAndTranscript = false;  // per assistant; also "Copy for any AI"
    bool notesOnly = false;
};

AIMenus aiMenus(const Meeting& meeting, std::string_view notesModeRaw, bool busy, bool beingRecorded);

namespace askai {

namespace cases {
enum class Assistant { claude, chatGPT };
}

class Assistant : public platform::RawEnum<Assistant, cases::Assistant, 2> {
public:
    using RawEnum::RawEnum;
    using enum cases::Assistant;
    static constexpr std::array<std::string_view, 2> rawValues{"claude", "chatGPT"};
    // The raw value with its first letter in upper case.
    std::string displayName() const;
    // Desktop application ids, tried in order.
    std::vector<std::string> desktopIDs() const;
    // The page that starts a new chat.
    std::string webPage() const;
};

// The hand-off text: the opening, the meeting block, the notes with headings one level down, and
// the transcript when asked for and present; blocks joined by one empty line.
std::string prompt(const Meeting& meeting, bool includeTranscript);

// What the hand-off needs of the desktop.
struct Desktop {
    std::function<void(const std::string& text)> copyToClipboard;
    // The installed application for a desktop id, none when not installed.
    std::function<std::optional<std::string>(const std::string& desktopID)> findApplication;
    std::function<void(const std::string& application)> openApplication;
    std::function<void(const std::string& url)> openURL;
};

// Copies the prompt, then opens the assistant's application, else its bare web page: meeting
// content never goes into an address, where browser history and server logs would keep it.
// Returns the hint for the toast.
std::string open(Assistant assistant, const Meeting& meeting, bool includeTranscript, const Desktop& desktop);

inline constexpr std::string_view copiedForAnyAI = "Copied. Paste it into any AI chat.";

}  // namespace askai
}  // namespace ostrel
