#include "app/core/calendar/CalendarService.h"

#include <cmath>

#include "platform/calendar/DesktopCalendars.h"
#include "platform/defaults/UserDefaults.h"

namespace ostrel {

using namespace std::chrono;
using platform::calendar::AuthorizationStatus;
using platform::calendar::EventStatus;

std::vector<std::string> CalendarService::configuredSources() {
    std::vector<std::string> sources;
    auto stored = platform::defaults::UserDefaults::standard()->object("calendarSources");
    if (stored && stored->is_array())
        for (const auto& item : *stored)
            if (item.is_string()) sources.push_back(item.get<std::string>());
    return sources;
}

// The setting is read at every query: the user may add a source while the program runs.
CalendarService::CalendarService(FirstAnswer first)
    : CalendarService(std::make_shared<platform::calendar::ICalendarStore>(
                          platform::calendar::ICalendarStore::Sources(configuredSources),
                          std::make_shared<platform::calendar::DesktopCalendars>()),
                      first) {}

CalendarService::CalendarService(std::shared_ptr<platform::calendar::EventStore> store, FirstAnswer first)
    : store_(std::move(store)) {
    if (first == FirstAnswer::atCreation) authorised_ = store_->authorizationStatus() == AuthorizationStatus::fullAccess;
}

void CalendarService::observe(std::function<void()> didChange) { observers_.push_back(std::move(didChange)); }

void CalendarService::requestAccess() {
    const auto asked = ++requests_;
    bool granted = false;
    try {
        granted = store_->requestFullAccess();
    } catch (...) {
        // An error of the request means no access; the views show the flag.
    }
    {
        // A calendar file answers at once and the desktop when it can: the answer of an earlier
        // request that comes after a later one's is out of date.
        std::lock_guard guard(answers_);
        if (asked < answered_) return;
        answered_ = asked;
        authorised_ = granted;
    }
    for (const auto& observer : observers_) observer();
}

double CalendarService::score(const MeetingInvite& invite, std::optional<Platform> platform, Date now) {
    double seconds = duration<double>(invite.start - now).count();
    double value = -std::abs(seconds) / 60.0;
    if (invite.joinURL) value += 30;
    if (platform && invite.platform && *platform == *invite.platform) value += 60;
    return value;
}

std::optional<MeetingInvite> CalendarService::findInvite(std::optional<Platform> platform, Date now) {
    if (!authorised()) return std::nullopt;
    auto events = store_->events(now - seconds(10'800), now + seconds(1'200));
    std::optional<MeetingInvite> best;
    double bestScore = 0;
    for (const auto& event : events) {
        // Starts at most a quarter of an hour from now, ended at most half an hour ago.
        if (event.allDay || now < event.start - seconds(900) || event.end + seconds(1'800) < now ||
            event.details->status == EventStatus::canceled)
            continue;
        MeetingInvite invite(event);
        double s = score(invite, platform, now);
        if (!best || s > bestScore) {
            best = std::move(invite);
            bestScore = s;
        }
    }
    return best;
}

}  // namespace ostrel
