#pragma once
// A content-unavailable view: a title, an optional description and actions, centred.

#include <QWidget>

class QLabel;
class QHBoxLayout;

namespace ostrel::ui {

class EmptyState : public QWidget {
    Q_OBJECT
public:
    explicit EmptyState(QWidget* parent = nullptr);
    void set(const QString& title, const QString& description);
    // The row of actions under the text; emptied by set().
    QHBoxLayout* actions() const noexcept { return actions_; }
    QString title() const;

private:
    QLabel* title_;
    QLabel* description_;
    QHBoxLayout* actions_;
};

}  // namespace ostrel::ui
