#pragma once
// The window "Teleprompter": the scripts on the left, the selected one's editor on the right.
// Every edit is saved at once through the store.

#include <QWidget>

#include "app/core/teleprompter/ScriptsViewModel.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ostrel::ui {

class ScriptsWindow : public QWidget {
    Q_OBJECT
public:
    ScriptsWindow(ScriptStore& scripts, PrompterController& prompter, QWidget* parent = nullptr);
    ~ScriptsWindow() override;

    ScriptsViewModel& model() noexcept { return model_; }
    // The file chooser of the Import button; replaceable for tests.
    std::function<std::vector<std::filesystem::path>(QWidget*)> chooseFiles;

    QListWidget* list() const noexcept { return list_; }
    QLineEdit* titleField() const noexcept { return title_; }
    QPlainTextEdit* textEditor() const noexcept { return text_; }
    QPushButton* startButton() const noexcept { return start_; }
    QLabel* statisticsLabel() const noexcept { return statistics_; }
    QToolButton* newButton() const noexcept { return new_; }
    QToolButton* importButton() const noexcept { return import_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshList();
    void refreshEditor();
    void refreshStatistics();
    void showContextMenu(const QPoint& pos);

    ScriptsViewModel model_;
    Observers::Token token_;
    bool refreshing_ = false;
    QListWidget* list_;
    QLabel* noScripts_;
    QLabel* saveError_;
    QStackedWidget* detail_;
    QLineEdit* title_;
    QPlainTextEdit* text_;
    QPushButton* start_;
    QLabel* statistics_;
    QToolButton* new_;
    QToolButton* import_;
};

}  // namespace ostrel::ui
