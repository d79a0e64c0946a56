#pragma once
// The content of the menu-bar window, 300 points wide: the recording section, the teleprompter
// row, the microphone, automatic recording, the last meeting, the set-up warning, the Automation
// hint, the last error and the bottom row. Rebuilt from the model whenever the state changes.

#include <QWidget>

#include <functional>

#include "app/core/menubar/MenuBarModel.h"

class QTimer;
class QVBoxLayout;

namespace ostrel::ui {

class MenuBarView : public QWidget {
    Q_OBJECT
public:
    MenuBarView(std::function<MenuBarInputs()> inputs, MenuBarController& controller, QWidget* parent = nullptr);
    void refresh();
    const MenuBarModel& model() const noexcept { return model_; }

private:
    void build();
    std::function<MenuBarInputs()> inputs_;
    MenuBarController& controller_;
    MenuBarModel model_;
    QWidget* content_ = nullptr;
    QVBoxLayout* outer_;
    QTimer* clock_;
};

}  // namespace ostrel::ui
