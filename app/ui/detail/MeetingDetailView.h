#pragma once
// The right-hand pane of the library: one meeting's header (title, facts, running step, error,
// tab picker) and the selected tab. It changes the meeting only through its operations.

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "app/core/integrations/Integration.h"
#include "app/core/library/LibraryOperations.h"
#include "app/core/meetingdetail/ExportMenu.h"
#include "app/core/meetings/Meeting.h"
#include "app/ui/detail/NoNestedRun.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QTimer;
class QPushButton;
class QToolButton;

namespace ostrel::ui {

class EmptyState;
class MarkdownText;
class PlayerBar;
class TranscriptTabWidget;

class MeetingDetailView : public QWidget {
    Q_OBJECT
public:
    MeetingDetailView(LibraryOperations operations, QWidget* parent = nullptr);

    // Shows `meeting`. Another meeting starts the view afresh (title field, toast); the same one
    // updates it in place and leaves the title being edited alone.
    void setMeeting(const Meeting& meeting);
    const std::optional<Meeting>& meeting() const noexcept { return meeting_; }
    // Redraws from the current meeting and state. Asked for while a render runs (a nested event
    // loop, a signal of a widget being replaced), it runs once that render is over.
    void render();
    // A short message over the bottom edge for 5 s, unless a newer one replaces it.
    void showToast(const QString& text);
    QString toast() const;
    // Asks for a translation and brings the Translation tab to the front.
    void startTranslation(OutputLanguage language);
    // Relabels every line of `from` in the stored meeting, then tells how it went.
    void renameSpeaker(const std::string& from, const std::string& to);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderNow();
    // Takes the player off every tab, cuts its connections and deletes it once control is back
    // in the event loop: its sound output may run events while it closes.
    void retirePlayer();
    void commitTitle();
    void placeToast();
    // "notesMode" as this view reads it: the stored text, else the configured mode.
    std::optional<std::string> notesModeRaw();
    // The Transcript, Translation and Details tabs and the toolbar's menus, from the meeting.
    void rebuildTabs(bool busy, bool recording, const std::string& notesMode);
    void rebuildToolbar(bool busy, bool recording, const std::string& notesMode);
    void showTab();
    // The lists of the Transcript and the Translation tab, built the first time their tab shows
    // after a change.
    void buildTranscript();
    void buildTranslation();
    void setPage(QWidget* page, QWidget* content);
    void exportItem(const ExportMenuItem& item);

    LibraryOperations ops_;
    std::optional<Meeting> meeting_;
    QLineEdit* title_;
    QLabel* platform_;
    QLabel* started_;
    QLabel* duration_;
    QLabel* language_;
    QProgressBar* spinner_;
    QLabel* busy_;
    QLabel* error_;
    QTabBar* tabs_;
    QStackedWidget* content_;
    QStackedWidget* notesStack_;
    QScrollArea* notesScroll_;
    MarkdownText* notes_;
    EmptyState* notesEmpty_;
    QWidget* transcriptPage_;
    QWidget* translationPage_;
    QWidget* detailsPage_;
    QPushButton* transcribe_;
    QToolButton* ai_;
    QToolButton* askAI_;
    QToolButton* export_;
    // The recording's player: kept across rebuilds of the transcript, made afresh per meeting.
    QPointer<PlayerBar> player_;
    // The two lists with time buttons; the player shows above the one whose tab is shown.
    QPointer<TranscriptTabWidget> transcriptList_;
    QPointer<TranscriptTabWidget> translationList_;
    bool transcriptStale_ = false;
    bool translationStale_ = false;
    std::string shownTranslation_;
    // What the tabs were last built from; a render that changes none of it keeps them.
    struct Built {
        Meeting meeting;
        bool busy = false;
        bool recording = false;
        std::string notesMode;
        std::string shownTranslation;
        // Changed in the settings while the meeting shows: the export menu's "Send to" items and
        // the name shown for "Me".
        std::vector<Integration> integrations;
        std::string myName;
        bool operator==(const Built&) const = default;
    };
    std::optional<Built> built_;
    QLabel* toast_;
    int toastGeneration_ = 0;
    NoNestedRun render_{this, [this] { renderNow(); }};
    std::optional<std::string> configuredNotesMode_;
};

}  // namespace ostrel::ui
