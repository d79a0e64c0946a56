#pragma once
// What the scripts window shows and does, without a widget: the selection, the editor's own copy
// of the selected script, the rows' captions and the editor's statistics. Main thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/teleprompter/PrompterController.h"
#include "app/core/teleprompter/ScriptStore.h"

namespace ostrel {

class ScriptsViewModel {
public:
    ScriptsViewModel(ScriptStore& scripts, PrompterController& prompter);

    ScriptStore& store() noexcept { return scripts_; }

    // The window's content is shown: with nothing selected, the first script is.
    void shown();
    const std::optional<UUID>& selection() const noexcept { return selection_; }
    void select(const std::optional<UUID>& id);

    // The editor's copy of the selected script; none shows "Select a script".
    const std::optional<Script>& editor() const noexcept { return editor_; }

    void newScript();
    // The files chosen in the import panel (empty when it was cancelled).
    void importFiles(const std::vector<std::filesystem::path>& files);
    void deleteScript(const UUID& id);
    void showInTeleprompter(const UUID& id);

    void editTitle(const std::string& title);
    void editText(const std::string& text);
    bool startEnabled() const;
    void startTeleprompter();
    std::string statistics() const;

    // The line under the editor naming the prompter's hot keys, as the keyboards here label them.
    static constexpr std::string_view helpLine =
        "While it runs: Ctrl+Alt+Space play or pause · Ctrl+Alt+↑ Ctrl+Alt+↓ speed · Ctrl+Alt+← Ctrl+Alt+→ line back "
        "or forward · Ctrl+Alt+X close";

    // "120 words · Mar 4, 2025": the row's second line.
    static std::string rowCaption(const Script& script);

private:
    void openEditor();
    void edited();

    ScriptStore& scripts_;
    PrompterController& prompter_;
    std::optional<UUID> selection_;
    std::optional<Script> editor_;
};

}  // namespace ostrel
