#pragma once
// The settings window for the application shell to register: three tabs, every control writing
// through at once. No Qt type leaks into the view-models behind it.

#include <memory>

#include "app/core/preferences/AudioSettings.h"
#include "app/core/preferences/GeneralSettings.h"

class QWidget;

namespace ostrel {

class IntegrationStore;

struct SettingsWindowServices {
    GeneralServices general = GeneralServices::standard();
    std::shared_ptr<VoiceServices> voice;
    // Must outlive the window.
    IntegrationStore* integrations = nullptr;
};

// A new top-level settings window (deleted on close), not yet shown.
QWidget* createSettingsWindow(SettingsWindowServices services, QWidget* parent = nullptr);
// Shows the General tab of a window made by createSettingsWindow scrolled to its Account section,
// where the provider keys are typed.
void showKeyFields(QWidget* settingsWindow);

}  // namespace ostrel
