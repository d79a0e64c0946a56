#pragma once
// The content of the menu-bar window, 300 points wide: the recording section, the teleprompter
// row, the microphone, automatic recording, the last meeting, the set-up warning, the Automation
// hint, the last error and the bottom row. Drawn from the model whenever the state changes: new
// widgets only when the rows change, the clock and the choices updated in place.

#include <QWidget>

#include <array>
#include <functional>

#include "app/core/menubar/MenuBarModel.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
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
    // The values that change without new widgets.
    void update();
    std::function<MenuBarInputs()> inputs_;
    MenuBarController& controller_;
    MenuBarModel model_;
    QWidget* content_ = nullptr;
    QLabel* elapsed_ = nullptr;
    std::array<QPushButton*, 3> micButtons_{};
    QButtonGroup* micGroup_ = nullptr;
    QLabel* micDescription_ = nullptr;
    QCheckBox* autoRecord_ = nullptr;
    QVBoxLayout* outer_;
    QTimer* clock_;
};

}  // namespace ostrel::ui
