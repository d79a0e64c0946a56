// The library list redrawn over 5,000 meetings: building the window, a refresh as each change
// (a step starting, a title edited) causes, and a keystroke in the search field. Offscreen; prints
// the median of each.

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// Events are processed inside the timed part, so work that f merely posts, such as layout and
// painting, is counted too. nth_element puts the middle value in place without a full sort: index
// 2 of 5 runs, index 10 of 21. runs must be at least 1.
double medianMs(int runs, const std::function<void()>& f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        f();
        QApplication::processEvents();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[std::size_t(runs / 2)];
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto folder = std::filesystem::temp_directory_path() / "ostrel-bench-library-view";
    std::filesystem::create_directories(folder);
    platform::defaults::UserDefaults::setStandard(std::make_shared<platform::defaults::UserDefaults>(folder / "defaults.json"));

    constexpr std::size_t count = 5000;
    std::vector<ostrel::Meeting> meetings(count);
    const ostrel::Date base = *ostrel::parseISO8601("2025-03-04T10:00:00Z");
    for (std::size_t i = 0; i < count; ++i) {
        auto& m = meetings[i];
        m.title = "Weekly sync " + std::to_string(i);
        // Every seventh meeting, from 0 on, has failed: 715 of the 5,000.
        m.status = i % 7 ? ostrel::MeetingStatus::ready : ostrel::MeetingStatus::failed;
        // One hour apart, newest first, with lengths from 30 to 89 minutes.
        m.startedAt = base - std::chrono::hours(i);
        m.endedAt = m.startedAt + std::chrono::minutes(30 + i % 60);
    }
    std::map<ostrel::UUID, std::string> busy;
    ostrel::LibraryOperations ops;
    // The explicit return type hands out a reference; without it the lambda would return a copy of
    // all 5,000 meetings. Both lambdas refer to locals declared before the view, which therefore
    // outlive it.
    ops.meetings = [&]() -> const std::vector<ostrel::Meeting>& { return meetings; };
    ops.busy = [&] { return busy; };

    std::unique_ptr<ostrel::ui::LibraryView> view;
    const double open = medianMs(5, [&] {
        // The new view is built before the assignment destroys the old one, so every run after the
        // first also times that destruction. The last view stays for the measurements below.
        view = std::make_unique<ostrel::ui::LibraryView>(ops);
        view->resize(1080, 700);
        view->show();
    });
    int step = 0;
    const double refresh = medianMs(21, [&] {
        busy.clear();
        // The busy mark moves on to the next meeting with each run, so a refresh has a changed
        // state to show.
        busy[meetings[std::size_t(step++) % count].id] = "Transcribing";
        view->refresh();
    });
    // step goes on from 21, so the first text is "sync 1" and the two then alternate; setting the
    // same text twice would signal no change. All titles contain "sync", and 1,111 of them "sync
    // 1".
    const double keystroke = medianMs(21, [&] { view->searchField()->setText(step++ % 2 ? "sync 1" : "sync"); });
    std::printf("library list, %zu meetings: open %.1f ms, refresh %.1f ms, search keystroke %.1f ms\n", count, open,
                refresh, keystroke);
    std::filesystem::remove_all(folder);
    return 0;
}
