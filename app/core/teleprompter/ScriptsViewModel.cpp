/*
 * Connects the selected script, an editable copy of it and the prompter. select records the id and
 * openEditor copies the stored script into editor_; the edit methods change that copy and write it
 * back through edited. The store and the prompter are held by reference, so both must outlive this
 * object.
 */
#include "app/core/teleprompter/ScriptsViewModel.h"

#include "app/core/foundation/Date.h"
#include "app/core/teleprompter/ScriptStatistics.h"

namespace ostrel {

ScriptsViewModel::ScriptsViewModel(ScriptStore& scripts, PrompterController& prompter)
    : scripts_(scripts), prompter_(prompter) {}

void ScriptsViewModel::shown() {
    if (!selection_ && !scripts_.scripts().empty()) select(scripts_.scripts().front().id);
}

void ScriptsViewModel::select(const std::optional<UUID>& id) {
    // The same script stays selected: the editor keeps its copy.
    if (id == selection_ && (editor_ || !id)) return;
    selection_ = id;
    openEditor();
}

void ScriptsViewModel::openEditor() {
    editor_.reset();
    if (!selection_) return;
    // When the id isn't in the store the selection stays but the editor is empty; selecting the
    // same id again then retries, as select returns early only with an open editor.
    if (const Script* script = scripts_.lookUp(*selection_)) editor_ = *script;
}

void ScriptsViewModel::newScript() {
    auto script = scripts_.create();
    select(script.id);
}

void ScriptsViewModel::importFiles(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return;
    if (auto last = scripts_.importFiles(files)) select(last->id);
}

void ScriptsViewModel::deleteScript(const UUID& id) {
    // Deselecting comes first because remove notifies the store's observers, who would otherwise
    // see a selection whose script is gone.
    if (selection_ == id) select(std::nullopt);
    scripts_.remove(id);
}

void ScriptsViewModel::showInTeleprompter(const UUID& id) {
    if (const Script* script = scripts_.lookUp(id)) prompter_.start(*script);
}

void ScriptsViewModel::editTitle(const std::string& title) {
    // Unchanged text stops here, so it causes no write and no new date.
    if (!editor_ || editor_->title == title) return;
    editor_->title = title;
    edited();
}

void ScriptsViewModel::editText(const std::string& text) {
    if (!editor_ || editor_->text == text) return;
    editor_->text = text;
    edited();
}

// Every change is saved at once; the editor's copy keeps the date it was opened with.
void ScriptsViewModel::edited() { scripts_.update(*editor_); }

bool ScriptsViewModel::startEnabled() const { return editor_ && hasContent(editor_->text); }

void ScriptsViewModel::startTeleprompter() {
    if (!startEnabled()) return;
    // This stamps a new date even if nothing was edited since the last save.
    scripts_.update(*editor_);
    prompter_.start(*editor_);
}

std::string ScriptsViewModel::statistics() const { return statisticsLine(editor_ ? editor_->text : std::string()); }

std::string ScriptsViewModel::rowCaption(const Script& script) {
    return std::to_string(wordCount(script.text)) + " words · " + localizedDate(script.updatedAt);
}

}  // namespace ostrel
