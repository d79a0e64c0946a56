#pragma once
// The application's one door to the user's calendars: whether it may read them, the request
// for that access, and the pick of the event that best matches a call being recorded.
// Used on the main thread, but for findInvite(), which a recording's start runs on a thread of
// its own within a deadline (the store reads one query at a time).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/core/calendar/MeetingInvite.h"
#include "app/core/foundation/Date.h"
#include "app/core/meetings/Meeting.h"
#include "platform/calendar/EventStore.h"

namespace ostrel {

class CalendarService {
public:
    // The calendars the user configured: the setting "calendarSources", a list of folders,
    // .ics files and calendar addresses.
    static std::vector<std::string> configuredSources();

    // Whether the store is asked for its access at creation. The application asks later, off its
    // main thread: the desktop's calendar registry can take a second to answer when its data server
    // is started for the question.
    enum class FirstAnswer { atCreation, fromRequestAccess };

    // Reads the desktop's calendars and the configured sources.
    explicit CalendarService(FirstAnswer first = FirstAnswer::atCreation);
    explicit CalendarService(std::shared_ptr<platform::calendar::EventStore> store,
                             FirstAnswer first = FirstAnswer::atCreation);

    // Whether events may be read: set at creation (unless asked later) and by requestAccess() only.
    bool authorised() const noexcept { return authorised_.load(); }
    // Called after every change of authorised().
    void observe(std::function<void()> didChange);

    // Asks the store for full access and waits for the answer (reading calendar addresses may
    // take a few seconds); authorised() becomes the answer, unless a request made later has
    // answered first. Never fails.
    void requestAccess();

    // The invite that best matches a call of `platform` at `now`, or none.
    std::optional<MeetingInvite> findInvite(std::optional<Platform> platform, Date now = std::chrono::system_clock::now());

    // Higher is better: minutes from now, negated; 30 for a join link; 60 for the call's platform.
    static double score(const MeetingInvite& invite, std::optional<Platform> platform, Date now);

    const std::shared_ptr<platform::calendar::EventStore>& store() const noexcept { return store_; }

private:
    std::shared_ptr<platform::calendar::EventStore> store_;
    std::atomic<bool> authorised_{false};
    std::atomic<std::uint64_t> requests_{0};  // made so far
    std::mutex answers_;                      // the latest request answered, and its answer
    std::uint64_t answered_ = 0;
    std::vector<std::function<void()>> observers_;
};

}  // namespace ostrel
