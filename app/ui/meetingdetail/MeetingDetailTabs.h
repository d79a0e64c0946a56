#pragma once
// The meeting detail view's tabs and menus on Qt Widgets. Each is rebuilt from the meeting when it
// changes; actions leave as signals or callbacks for the detail view to carry out.

#include <QIcon>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/meetingdetail/AskAI.h"
#include "app/core/meetingdetail/ExportMenu.h"
#include "app/core/meetingdetail/TranslationTab.h"
#include "app/core/meetings/Meeting.h"

class QFrame;
class QListView;
class QPushButton;

namespace ostrel::ui {

class TranscriptListView;

// The transcript list: one row per line (its time, its speaker, its text) drawn over a model of
// plain values, so that a meeting of thousands of lines costs what the screenful shown costs. A
// click on the time plays from it, one on the speaker opens the renaming menu; rows are selected
// and copied (the context menu, Ctrl+C), and Return plays from the current row.
class TranscriptTabWidget : public QWidget {
    Q_OBJECT
public:
    // `lines` replace the rows' texts (the Translation tab); `myName` is the user's own name.
    TranscriptTabWidget(const Meeting& meeting, const std::vector<std::string>* lines, const std::string& myName,
                        QWidget* parent = nullptr);
    // Shows the player bar above the list (taking it from the list that showed it) and lets the
    // times seek.
    void setPlayerBar(QWidget* bar);
    bool seeks() const noexcept { return seeks_; }
    // The rename dialog for `speaker`; returns the typed name, none when cancelled.
    static std::optional<std::string> askName(QWidget* parent, const std::string& speaker);

    QListView* list() const;
    // Where row `row`'s time and speaker are drawn, in the list's viewport.
    QRect timeRect(int row) const;
    QRect speakerRect(int row) const;
    // The renaming menu of row `row`'s speaker, owned by `parent`.
    QMenu* speakerMenu(int row, QWidget* parent);
    // The texts of the selected rows, in order, one a line.
    QString selectedText() const;
    void copySelection() const;

signals:
    void seekRequested(double seconds);
    void renameRequested(const QString& from, const QString& to);

private:
    friend class TranscriptListView;
    void seekRow(int row);
    void showContextMenu(const QPoint& at);

    Meeting meeting_;
    TranscriptListView* list_ = nullptr;
    QFrame* divider_ = nullptr;
    bool seeks_ = false;
};

class TranslationTabWidget : public QWidget {
    Q_OBJECT
public:
    TranslationTabWidget(const Meeting& meeting, const TranslationTab& tab, const std::string& myName,
                         QWidget* parent = nullptr);
    // The transcript list inside, when a translation shows.
    TranscriptTabWidget* transcript() const { return transcript_; }

signals:
    void shownTranslationChanged(const QString& language);
    void translateRequested(const QString& language);
    void settingsRequested();

private:
    TranscriptTabWidget* transcript_ = nullptr;
};

class DetailsTabWidget : public QWidget {
    Q_OBJECT
public:
    explicit DetailsTabWidget(const Meeting& meeting, QWidget* parent = nullptr);
};

// A button that opens its (empty) menu at once, with room for the menu's arrow beside its text:
// the style draws the arrow over the label's last letters otherwise.
QToolButton* menuButton(const QString& text, const char* objectName, QWidget* parent = nullptr);

// Fills `menu` with the export items; `chosen` gets the item picked.
void fillExportMenu(QMenu* menu, const std::vector<ExportMenuItem>& items,
                    const std::function<void(const ExportMenuItem&)>& chosen);

// Fills the "AI" menu: "Write notes in" and "Translate transcript to" with every output language,
// then "Transcribe again" (which never writes notes afterwards).
enum class AIMenuAction { writeNotes, translate, transcribeAgain };
void fillAIMenu(QMenu* menu, const std::function<void(AIMenuAction, std::optional<OutputLanguage>)>& chosen);

// Fills the "Ask AI" menu: per assistant "Notes and transcript" and "Notes only", then "Copy for
// any AI". `handOff` gets the assistant (none for "Copy for any AI") and the transcript flag.
void fillAskAIMenu(QMenu* menu, const AIMenus& menus,
                   const std::function<void(std::optional<askai::Assistant>, bool includeTranscript)>& handOff);

// The icon of the assistant's installed desktop application, 16 by 16; null when none is installed.
QIcon assistantIcon(askai::Assistant assistant);

// The desktop behind the hand-off: the clipboard, applications by desktop id, the browser.
askai::Desktop systemDesktop();

// Shows the folder in the desktop's file manager: FileManager1 over D-Bus, else xdg-open of the
// folder's parent. False when neither could be asked.
bool revealInFileManager(const std::filesystem::path& folder);

// What the save panel offers for a content type: its filter and the extension it gives a name
// typed without one.
struct SaveType {
    QString filter;
    QString suffix;
};
SaveType saveType(std::string_view contentType);

// The save panel as a chooser; tests put their own in its place.
TextPathChooser fileDialogChooser(QWidget* parent);

}  // namespace ostrel::ui
