// Selecting a long meeting in the library: from the click (the selection changes and the list
// refreshes) until the window has drawn it, for meetings of 3,000 and 20,000 transcript lines, on
// the Notes and on the Transcript tab, and the switch from Notes to Transcript. Offscreen; prints
// the median of each. The goals: 150 ms for 3,000 lines, 300 ms for 20,000.
// Arguments: the number of runs of each (5), then "short" to leave out the 20,000-line meeting.

#include <QApplication>
#include <QTabBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/core/library/LibraryOperations.h"
#include "app/ui/library/LibraryView.h"
#include "platform/defaults/UserDefaults.h"

namespace {

using Clock = std::chrono::steady_clock;

// prepare and the events it causes are finished before the clock starts, so going back to the
// starting state is not counted. runs must be at least 1, since the middle element is read.
double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& f, QWidget& window) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QApplication::processEvents();
        auto start = Clock::now();
        f();
        // Until what the click brought is drawn.
        window.repaint();
        QApplication::processEvents();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[std::size_t(runs / 2)];
}

ostrel::Meeting longMeeting(std::size_t lines, ostrel::Date start) {
    ostrel::Meeting m;
    m.title = "Planning, " + std::to_string(lines) + " lines";
    m.status = ostrel::MeetingStatus::ready;
    m.startedAt = start;
    // Multiplies before dividing to keep whole-number arithmetic at 2.4 seconds a line: 3,000
    // lines last 7,200 s, 20,000 last 48,000 s, and 3 lines give 7 s.
    m.endedAt = start + std::chrono::seconds(std::int64_t(lines) * 24 / 10);
    m.attendees = {{"Ana Petrauskė", "ana@example.com"}, {"Bo Lind", "bo@example.com"}};
    m.summary = "## Summary\n\nThe plan stands.";
    // Lengths from one word to a long passage, so that the transcript's rows do not all need the
    // same height.
    static const char* texts[] = {
        "Shall we go through the open points of the release before the end of the week?",
        "Yes.",
        "The build passed last night; the notes are written and the translation of the manual is under way, "
        "though two chapters still wait for the reviewers, who said they would be done by Thursday at the latest.",
        "Then we ship on Friday."};
    for (std::size_t i = 0; i < lines; ++i) {
        ostrel::TranscriptSegment s;
        s.start = double(i) * 2.4;
        s.end = s.start + 2.2;
        // Speakers repeat every 3 lines and texts every 4, so a pairing of the two comes back
        // after 12 lines.
        s.speaker = i % 3 == 0 ? "Speaker 1" : i % 3 == 1 ? "Ana Petrauskė" : "Me";
        s.text = texts[i % 4];
        m.transcript.push_back(std::move(s));
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto folder = std::filesystem::temp_directory_path() / "ostrel-bench-meeting-selection";
    std::filesystem::create_directories(folder);
    platform::defaults::UserDefaults::setStandard(std::make_shared<platform::defaults::UserDefaults>(folder / "defaults.json"));

    const ostrel::Date base = *ostrel::parseISO8601("2025-03-04T10:00:00Z");
    std::vector<ostrel::Meeting> meetings;
    // The positions matter below: 0 is the 20,000-line meeting, 1 the 3,000-line one and 2 the
    // short one. Their start times run from newest to oldest.
    meetings.push_back(longMeeting(20000, base));
    meetings.push_back(longMeeting(3000, base - std::chrono::hours(3)));
    meetings.push_back(longMeeting(3, base - std::chrono::hours(6)));  // a short one to leave to
    // Holds the selection for the view, which reads and changes it through the two operations
    // below. It is captured by reference, so it must outlive the view.
    std::optional<ostrel::UUID> selection;
    ostrel::LibraryOperations ops;
    ops.meetings = [&]() -> const std::vector<ostrel::Meeting>& { return meetings; };
    ops.root = [&] { return folder; };
    ops.busy = [] { return std::map<ostrel::UUID, std::string>{}; };
    ops.selection = [&] { return selection; };
    ops.setSelection = [&](std::optional<ostrel::UUID> id) { selection = id; };

    ostrel::ui::LibraryView view(ops);
    view.resize(1080, 700);
    view.show();
    QApplication::processEvents();
    // The selection has to change before the refresh, because the refresh is what makes the view
    // read it.
    auto select = [&](std::size_t i) {
        selection = meetings[i].id;
        view.refresh();
    };
    // Finds the tab bar by its object name, so renaming it in the view would break this. Index 0
    // is Notes and 1 is Transcript.
    auto tab = [&](int index) { view.findChild<QTabBar*>("tabs")->setCurrentIndex(index); };

    // Text that is not a number becomes 0 in atoi and is raised to 1, so there is at least one run
    // to take the median of.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool onlyShort = argc > 2 && std::string(argv[2]) == "short";
    // Index 1 comes first, so the 3,000 lines are measured before the 20,000.
    for (std::size_t i : {std::size_t(1), std::size_t(0)}) {
        if (onlyShort && i == 0) continue;
        const std::size_t lines = meetings[i].transcript.size();
        // Each run first leaves for the short meeting; otherwise the second run would select what
        // is already selected and time no change. The tab is also set before the clock starts.
        const double notes = medianMs(runs, [&] { select(2); tab(0); }, [&] { select(i); }, view);
        const double transcript = medianMs(runs, [&] { select(2); tab(1); }, [&] { select(i); }, view);
        // Here the long meeting is already selected and drawn on Notes, so the switch of tabs is
        // all that is timed.
        const double toTranscript = medianMs(runs, [&] { select(i); tab(0); }, [&] { tab(1); }, view);
        // The goal is printed for comparison and does not affect the exit status.
        std::printf("selecting a meeting of %zu lines: on Notes %.1f ms, on Transcript %.1f ms, Notes to Transcript %.1f ms"
                    " (goal %d ms)\n",
                    lines, notes, transcript, toTranscript, lines <= 3000 ? 150 : 300);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
