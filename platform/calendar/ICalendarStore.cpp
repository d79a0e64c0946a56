#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/calendar/EventStore.h"
#include "platform/calendar/DesktopCalendars.h"
#include "platform/calendar/ICalendarParser.h"
#include "platform/http/HttpClient.h"
#include "platform/http/Url.h"
#include "platform/log/Log.h"
#include "platform/paths/WholeFile.h"

namespace platform::calendar {

namespace fs = std::filesystem;

namespace {

const log::Logger& calendarLogger() {
    static const log::Logger instance("calendar");
    return instance;
}

// A calendar file larger than this is not a calendar a person keeps.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

// The http(s) address of a calendar source; none when the source is a path.
std::optional<std::string> addressOf(const std::string& source) {
    auto url = http::Url::parse(source);
    if (!url || url->host.empty()) return std::nullopt;
    const std::string rest = source.substr(source.find(':'));
    if (url->scheme == "webcal" || url->scheme == "webcals") return "https" + rest;
    if (url->scheme == "http" || url->scheme == "https") return source;
    return std::nullopt;
}

bool isCalendarFile(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".ics";
}

// The .ics files of a folder source, in name order, or the one file of a file source.
std::vector<fs::path> filesOf(const fs::path& source, std::error_code& ec) {
    std::vector<fs::path> files;
    if (fs::is_regular_file(source, ec)) {
        files.push_back(source);
        return files;
    }
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (isCalendarFile(it->path()) && it->is_regular_file(typeError)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> readFile(const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec || size > kMaxFileBytes) return std::nullopt;
    return paths::readWholeFile(path);
}

// The calendar at an address, no larger than a calendar file may be; throws on transport
// failures and on a larger answer.
http::HttpClient::Result fetchCalendar(http::HttpClient& client, const std::string& address) {
    http::Request request;
    request.url = address;
    request.headers = {{"Accept", "text/calendar"}};
    request.timeout = std::chrono::seconds(10);
    request.totalTimeout = std::chrono::seconds(30);
    http::HttpClient::Result result;
    http::StreamCallbacks callbacks;
    callbacks.onResponse = [](const http::Response& response) {
        return !(response.expectedContentLength > 0 &&
                 static_cast<std::uintmax_t>(response.expectedContentLength) > kMaxFileBytes);
    };
    callbacks.onData = [&](std::string_view piece) {
        if (result.body.size() + piece.size() > kMaxFileBytes) throw std::length_error("the calendar is larger than 64 MB");
        result.body.append(piece);
    };
    result.response = client.perform(request, callbacks);
    if (result.response.expectedContentLength > 0 &&
        static_cast<std::uintmax_t>(result.response.expectedContentLength) > kMaxFileBytes)
        throw std::length_error("the calendar is larger than 64 MB");
    return result;
}

// What is left of the refresh's limits, no more than a file's.
ReadLimits limitsLeft(const ReadWork& used) {
    auto left = [](std::size_t file, std::size_t refresh, std::size_t spent) {
        return std::min(file, refresh > spent ? refresh - spent : 0);
    };
    return {left(kFileLimits.events, kRefreshLimits.events, used.events),
            left(kFileLimits.steps, kRefreshLimits.steps, used.steps),
            left(kFileLimits.occurrences, kRefreshLimits.occurrences, used.occurrences)};
}

bool looksReadable(const std::string& source) {
    if (addressOf(source)) return true;
    std::error_code ec;
    fs::path path(source);
    if (fs::is_regular_file(path, ec)) return std::ifstream(path).good();
    if (!fs::is_directory(path, ec)) return false;
    fs::directory_iterator it(path, ec);
    return !ec;
}

}  // namespace

ICalendarStore::ICalendarStore(std::vector<std::string> sources, std::shared_ptr<http::HttpClient> client,
                               std::shared_ptr<DesktopCalendars> desktop)
    : sources_([sources = std::move(sources)] { return sources; }),
      client_(std::move(client)),
      desktop_(std::move(desktop)) {}

ICalendarStore::ICalendarStore(Sources sources, std::shared_ptr<DesktopCalendars> desktop)
    : sources_(std::move(sources)), desktop_(std::move(desktop)) {}

std::vector<std::string> ICalendarStore::sources() const {
    auto out = sources_ ? sources_() : std::vector<std::string>{};
    std::erase_if(out, [](const std::string& s) { return s.empty(); });
    return out;
}

ICalendarStore::~ICalendarStore() = default;

AuthorizationStatus ICalendarStore::authorizationStatus() {
    if (desktop_ && desktop_->enabledCalendars().value_or(0) > 0) return AuthorizationStatus::fullAccess;
    const auto configured = sources();
    if (configured.empty()) return AuthorizationStatus::notDetermined;
    return std::any_of(configured.begin(), configured.end(), looksReadable) ? AuthorizationStatus::fullAccess
                                                                        : AuthorizationStatus::denied;
}

bool ICalendarStore::requestFullAccess() {
    // The desktop's calendars are asked on their own thread, outside the store's lock, while the
    // files are read here: a data server that is slow to start (at login it may take half a
    // minute) holds up neither a readable file's answer nor another caller. Addresses, which
    // take a moment of their own, are fetched only when the desktop has no calendar to open.
    auto desktop = desktop_ ? desktop_->startRefresh() : std::future<bool>();
    if (anyReadable(SourceKind::files)) return true;
    if (desktop.valid() && desktop.get()) return true;
    return anyReadable(SourceKind::addresses);
}

bool ICalendarStore::anyReadable(SourceKind kind) {
    std::lock_guard guard(mutex_);
    for (const auto& source : sources()) {
        auto address = addressOf(source);
        if (address.has_value() != (kind == SourceKind::addresses)) continue;
        if (address) {
            try {
                if (!client_) client_ = std::make_shared<http::HttpClient>();
                if (fetchCalendar(*client_, *address).response.isSuccess()) return true;
            } catch (const std::exception&) {
            }
            continue;
        }
        std::error_code ec;
        auto files = filesOf(source, ec);
        if (!ec && (files.empty() ? fs::is_directory(source, ec) : readFile(files.front()).has_value())) return true;
    }
    return false;
}

std::vector<Event> ICalendarStore::events(TimePoint start, TimePoint end) {
    // A desktop still answering its registry question would hold the sources up as long: they
    // are read without it until it has answered.
    std::vector<std::string> desktopTexts;
    if (desktop_ && desktop_->answering())
        calendarLogger().info("The desktop's calendars have not answered yet: read without them this time");
    else if (desktop_)
        desktopTexts = desktop_->read(start, end);
    std::lock_guard guard(mutex_);
    std::vector<Event> all;
    ReadWork used;
    auto add = [&](std::string_view text) {
        ReadWork work;
        auto events = parseICalendar(text, start, end, limitsLeft(used), &work);
        used.events += work.events;
        used.steps += work.steps;
        used.occurrences += work.occurrences;
        all.insert(all.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    };
    for (const auto& text : desktopTexts) add(text);
    for (const auto& source : sources()) {
        if (auto address = addressOf(source)) {
            try {
                if (!client_) client_ = std::make_shared<http::HttpClient>();
                auto result = fetchCalendar(*client_, *address);
                if (result.response.isSuccess()) add(result.body);
                else calendarLogger().error("Calendar address answered HTTP " + std::to_string(result.response.status));
            } catch (const std::exception& e) {
                calendarLogger().error(std::string("Calendar address could not be read: ") + e.what());
            }
            continue;
        }
        std::error_code ec;
        for (const auto& file : filesOf(source, ec)) {
            if (auto text = readFile(file)) add(*text);
            else calendarLogger().error("Calendar file could not be read: " + file.string());
        }
        if (ec) calendarLogger().error("Calendar folder could not be read: " + source + ": " + ec.message());
    }
    return all;
}

}  // namespace platform::calendar
