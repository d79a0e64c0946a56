#pragma once
// The content of the library window: every meeting in one searchable list, newest first, beside
// the detail of the selected one. The selection is the application's; the list follows it.

#include <QWidget>

#include "app/core/library/LibraryOperations.h"
#include "app/ui/detail/NoNestedRun.h"

class QLineEdit;
class QListView;
class QStackedWidget;

namespace ostrel::ui {

class EmptyState;
class MeetingDetailView;
class MeetingListModel;

// What a row of the meeting list holds besides its title (Qt::AccessibleTextRole).
enum MeetingListRole {
    meetingIDRole = Qt::UserRole + 1,  // the id's string
    meetingFactsRole,                  // start, length and the video mark
    meetingStatusRole,
    meetingLiveRole,                   // bool: being recorded
    meetingFailedRole,                 // bool: the status shows in red
};

class LibraryView : public QWidget {
    Q_OBJECT
public:
    explicit LibraryView(LibraryOperations operations, QWidget* parent = nullptr);

    // Rebuilds the list, the placeholders and the detail from the current state.
    void refresh();
    // The row context menu's "Delete": asks first, then deletes.
    void askToDelete(const UUID& id);

    QLineEdit* searchField() const noexcept { return search_; }
    QListView* list() const noexcept { return list_; }
    MeetingDetailView* detail() const noexcept { return detail_; }
    // The detail column's placeholder title, empty while a meeting shows.
    QString detailPlaceholder() const;
    bool emptyLibraryShown() const;

signals:
    // Before the deletion question is shown; tests answer it.
    void confirmationShown(QWidget* dialog);

private:
    void refreshNow();
    void showContextMenu(const QPoint& at);
    void selectionChanged();

    LibraryOperations ops_;
    QLineEdit* search_;
    QListView* list_;
    MeetingListModel* rows_;
    EmptyState* noMeetings_;
    QStackedWidget* detailStack_;
    EmptyState* noSelection_;
    MeetingDetailView* detail_;
    bool rebuilding_ = false;
    // A refresh asked for inside another (a nested event loop while the detail replaces its
    // player) runs after it, never within it.
    NoNestedRun refresh_{this, [this] { refreshNow(); }};
};

}  // namespace ostrel::ui
