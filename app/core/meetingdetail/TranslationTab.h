#pragma once
// The Translation tab: which of its three states shows, the language shown, and what its request
// menus offer.

#include <optional>
#include <string_view>
#include <vector>

#include "app/core/meetings/Meeting.h"
#include "app/core/settings/Settings.h"

namespace ostrel {

// "local" and "cloud" mean notes (and translation) on; any other text means off.
bool notesOn(std::string_view notesModeRaw);

enum class TranslationTabState { translation, noTranslationYet, translationOff };

struct TranslationTab {
    TranslationTabState state = TranslationTabState::translationOff;
    std::vector<OutputLanguage> available;  // the picker's options, in language order
    std::optional<OutputLanguage> shown;
    const std::vector<std::string>* lines = nullptr;  // the shown language's stored lines
    std::vector<OutputLanguage> anotherLanguage;      // "Translate to another language": not yet stored
    bool requestsEnabled = false;                     // either request menu
};

// `shownTranslation` is the language the user last picked or asked for (empty at first); `busy`
// whether a pipeline step runs on the meeting. The result points into `meeting`.
TranslationTab translationTab(const Meeting& meeting, std::string_view shownTranslation, std::string_view notesModeRaw,
                              bool busy);

}  // namespace ostrel
