/*
 * Decides what the Translation tab shows from the stored translations, the picked language and the
 * notes mode. A stored translation wins over the mode, so it stays readable with notes off.
 */
#include "app/core/meetingdetail/TranslationTab.h"

namespace ostrel {

bool notesOn(std::string_view notesModeRaw) { return notesModeRaw == "local" || notesModeRaw == "cloud"; }

TranslationTab translationTab(const Meeting& meeting, std::string_view shownTranslation, std::string_view notesModeRaw,
                              bool busy) {
    TranslationTab tab;
    for (auto language : OutputLanguage::allCases()) {
        if (meeting.translations.contains(std::string(language.rawValue()))) tab.available.push_back(language);
        else tab.anotherLanguage.push_back(language);
    }
    // The pick counts only if it is stored; otherwise the first available language is shown.
    for (auto language : tab.available)
        if (language.rawValue() == shownTranslation) tab.shown = language;
    if (!tab.shown && !tab.available.empty()) tab.shown = tab.available.front();

    if (tab.shown) {
        tab.state = TranslationTabState::translation;
        // The lookup cannot miss, since `available` holds only languages found in this map.
        tab.lines = &meeting.translations.at(std::string(tab.shown->rawValue()));
        tab.requestsEnabled = !busy;
    } else if (notesOn(notesModeRaw)) {
        tab.state = TranslationTabState::noTranslationYet;
        tab.requestsEnabled = !busy && !meeting.transcript.empty();
    }
    return tab;
}

}  // namespace ostrel
