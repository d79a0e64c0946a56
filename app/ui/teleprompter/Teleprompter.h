#pragma once
// The teleprompter's windows for the application shell: the scripts window (registered under the
// id "scripts") and the desktop on which the prompter controller shows its panel.

#include <functional>
#include <memory>

class QWidget;

namespace ostrel {
class PrompterController;
class PrompterPlatform;
class ScriptStore;
}  // namespace ostrel

namespace ostrel::ui {

// The window "Teleprompter": the list of scripts, the editor, import. A top-level window unless
// given a parent; 900 × 600 at first, at least 760 × 480.
QWidget* createScriptsWindow(ScriptStore& scripts, PrompterController& prompter, QWidget* parent = nullptr);

// The screens, the prompter panel, the frame timer and the clock of the desktop, for the
// controller. Its panels are those of createPrompterPanel().
std::unique_ptr<PrompterPlatform> makePrompterPlatform();

// The floating panel that shows the controller's script: frameless, never activated, above other
// windows. Not shown yet; the controller places and shows it.
QWidget* createPrompterPanel(PrompterController& prompter);

// Runs a task later on the Qt main thread: what the hot keys post their actions with.
std::function<void(std::function<void()>)> mainThreadPoster();

}  // namespace ostrel::ui
