#include "app/core/detection/BrowserSession.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

#include "platform/paths/WholeFile.h"

namespace ostrel {

namespace {

// Command ids of the session log.
constexpr std::uint8_t setTabWindow = 0;
constexpr std::uint8_t setTabIndexInWindow = 2;
constexpr std::uint8_t updateTabNavigation = 6;
constexpr std::uint8_t setSelectedNavigationIndex = 7;
constexpr std::uint8_t tabClosed = 16;
constexpr std::uint8_t windowClosed = 17;

constexpr std::size_t largestSessionFile = 64u << 20;

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool readU16(std::uint16_t& v) { return read(&v, 2); }
    bool readI32(std::int32_t& v) { return read(&v, 4); }
    bool readU32(std::uint32_t& v) { return read(&v, 4); }
    bool readU8(std::uint8_t& v) { return read(&v, 1); }
    bool take(std::size_t n, std::string_view& out) {
        if (n > bytes_.size() - pos_) return false;
        out = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    bool skip(std::size_t n) {
        std::string_view ignored;
        return take(n, ignored);
    }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    bool read(void* out, std::size_t n) {
        if (n > bytes_.size() - pos_) return false;
        std::memcpy(out, bytes_.data() + pos_, n);  // the files are little-endian, as this machine
        pos_ += n;
        return true;
    }
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t(3); }

void appendUtf8(std::string& out, char32_t c) {
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    out.append(bytes, static_cast<std::size_t>(length));
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(std::string_view raw) {
    std::string out;
    std::size_t n = raw.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                     (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < n; ++i) {
        char16_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(unit(i + 1)) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

struct Tab {
    std::size_t order = 0;  // first appearance
    std::optional<std::int32_t> window;
    std::int32_t indexInWindow = 0;
    std::map<std::int32_t, BrowserTab> navigations;
    std::optional<std::int32_t> selected;
    std::int32_t lastWritten = 0;
};

// A navigation entry is a pickle: a 32-bit payload size, then the tab id, the entry's index,
// the URL (length and bytes) and the title (length in UTF-16 units and units), each field padded
// to four bytes; later fields are not needed.
bool parseNavigation(std::string_view payload, std::int32_t& tab, std::int32_t& index, BrowserTab& entry) {
    Reader r(payload);
    std::uint32_t size = 0;
    if (!r.readU32(size) || size > payload.size() - 4) return false;
    Reader p(payload.substr(4, size));
    std::int32_t urlLength = 0;
    std::int32_t titleLength = 0;
    std::string_view url;
    std::string_view title;
    if (!p.readI32(tab) || !p.readI32(index) || !p.readI32(urlLength) || urlLength < 0) return false;
    if (!p.take(static_cast<std::size_t>(urlLength), url) || !p.skip(padded(urlLength) - urlLength)) return false;
    if (!p.readI32(titleLength) || titleLength < 0 || titleLength > (1 << 28)) return false;
    if (!p.take(static_cast<std::size_t>(titleLength) * 2, title)) return false;
    entry.url = std::string(url);
    entry.title = utf8FromUtf16(title);
    return true;
}

bool twoInts(std::string_view payload, std::int32_t& a, std::int32_t& b) {
    Reader r(payload);
    return r.readI32(a) && r.readI32(b);
}

}  // namespace

std::optional<std::vector<BrowserTab>> parseSessionFile(std::string_view bytes, std::size_t* work) {
    Reader r(bytes);
    std::string_view magic;
    std::int32_t version = 0;
    if (!r.take(4, magic) || magic != "SNSS" || !r.readI32(version)) return std::nullopt;
    if (version != 1 && version != 3) return std::nullopt;  // 2 and 4 are encrypted

    std::map<std::int32_t, Tab> tabs;
    // The open tabs of each window, so that closing a window costs only its own tabs.
    std::map<std::int32_t, std::set<std::int32_t>> tabsOfWindow;
    std::map<std::int32_t, std::size_t> windowOrder;
    std::size_t order = 0;
    std::size_t steps = 0;
    auto tabFor = [&](std::int32_t id) -> Tab& {
        auto [it, added] = tabs.try_emplace(id);
        if (added) it->second.order = order++;
        return it->second;
    };
    auto leaveWindow = [&](std::int32_t id, const Tab& tab) {
        if (!tab.window) return;
        auto window = tabsOfWindow.find(*tab.window);
        if (window == tabsOfWindow.end()) return;
        window->second.erase(id);
        if (window->second.empty()) tabsOfWindow.erase(window);
    };
    while (!r.atEnd()) {
        std::uint16_t size = 0;
        std::uint8_t id = 0;
        std::string_view payload;
        if (!r.readU16(size) || size == 0 || !r.readU8(id) || !r.take(size - 1u, payload)) break;
        ++steps;
        std::int32_t a = 0;
        std::int32_t b = 0;
        switch (id) {
        case setTabWindow:
            if (twoInts(payload, a, b)) {
                windowOrder.try_emplace(a, windowOrder.size());
                Tab& tab = tabFor(b);
                leaveWindow(b, tab);
                tab.window = a;
                tabsOfWindow[a].insert(b);
            }
            break;
        case setTabIndexInWindow:
            if (twoInts(payload, a, b)) tabFor(a).indexInWindow = b;
            break;
        case updateTabNavigation: {
            BrowserTab entry;
            if (parseNavigation(payload, a, b, entry)) {
                Tab& tab = tabFor(a);
                tab.navigations[b] = std::move(entry);
                tab.lastWritten = b;
            }
            break;
        }
        case setSelectedNavigationIndex:
            if (twoInts(payload, a, b)) tabFor(a).selected = b;
            break;
        case tabClosed:
            if (Reader(payload).readI32(a)) {
                if (auto it = tabs.find(a); it != tabs.end()) {
                    leaveWindow(a, it->second);
                    tabs.erase(it);
                }
            }
            break;
        case windowClosed:
            if (Reader(payload).readI32(a)) {
                if (auto window = tabsOfWindow.find(a); window != tabsOfWindow.end()) {
                    for (std::int32_t tab : window->second) {
                        ++steps;
                        tabs.erase(tab);
                    }
                    tabsOfWindow.erase(window);
                }
            }
            break;
        default: break;
        }
    }
    if (work) *work = steps;

    std::vector<const Tab*> open;
    for (const auto& [id, tab] : tabs)
        if (!tab.navigations.empty()) open.push_back(&tab);
    auto key = [&](const Tab* t) {
        std::size_t window = t->window ? windowOrder[*t->window] : windowOrder.size();
        return std::tuple(window, t->window ? t->indexInWindow : 0, t->order);
    };
    std::sort(open.begin(), open.end(), [&](const Tab* x, const Tab* y) { return key(x) < key(y); });
    std::vector<BrowserTab> result;
    for (const Tab* t : open) {
        auto it = t->selected ? t->navigations.find(*t->selected) : t->navigations.end();
        if (it == t->navigations.end()) it = t->navigations.find(t->lastWritten);
        result.push_back(it->second);
    }
    return result;
}

namespace {

// The system refused us a folder or file that is there.
bool closedToUs(std::error_code ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

}  // namespace

SessionTabs readSessionTabs(const std::vector<std::filesystem::path>& browserFolders) {
    struct ProfileTabs {
        std::filesystem::file_time_type time;
        std::vector<BrowserTab> tabs;
    };
    std::vector<ProfileTabs> read;
    std::optional<std::string> firstError;
    bool firstDenied = false;
    bool anyFolder = false;
    auto fail = [&](const std::string& text, std::error_code ec = {}) {
        if (firstError) return;
        firstError = text;
        firstDenied = closedToUs(ec);
    };
    for (const auto& folder : browserFolders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            if (closedToUs(ec)) {
                anyFolder = true;
                fail("cannot read " + folder.string() + ": " + ec.message(), ec);
            }
            continue;
        }
        anyFolder = true;
        std::filesystem::directory_iterator profiles(folder, ec);
        if (ec) {
            fail("cannot read " + folder.string() + ": " + ec.message(), ec);
            continue;
        }
        for (const auto& profile : profiles) {
            auto sessions = profile.path() / "Sessions";
            std::error_code pec;
            if (!std::filesystem::is_directory(sessions, pec)) {
                // A profile closed to us is a refusal, not a profile without sessions.
                if (closedToUs(pec))
                    fail("cannot read " + sessions.string() + ": " + pec.message(), pec);
                continue;
            }
            struct File {
                std::filesystem::path path;
                std::filesystem::file_time_type time;
            };
            std::vector<File> files;
            std::filesystem::directory_iterator entries(sessions, pec);
            if (pec) {
                fail("cannot read " + sessions.string() + ": " + pec.message(), pec);
                continue;
            }
            for (const auto& entry : entries) {
                if (!entry.path().filename().string().starts_with("Session_")) continue;
                std::error_code tec;
                auto time = entry.last_write_time(tec);
                if (!tec) files.push_back({entry.path(), time});
            }
            std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
                return a.time != b.time ? a.time > b.time : a.path.filename() > b.path.filename();
            });
            bool done = false;
            std::string lastProblem = "no session file";
            for (const auto& file : files) {
                // Never waits on a file that is not a plain one (a pipe named like a session file).
                auto bytes = platform::paths::readFileUpTo(file.path, largestSessionFile);
                if (!bytes) {
                    lastProblem = "cannot read " + file.path.string() + " (not a readable file of at most 64 MB)";
                    continue;  // rewritten or removed meanwhile: try the next newest
                }
                if (auto tabs = parseSessionFile(*bytes)) {
                    read.push_back({file.time, std::move(*tabs)});
                    done = true;
                    break;
                }
                lastProblem = file.path.string() + " is not a session file this version can read";
            }
            if (!done) fail(files.empty() ? "no session file in " + sessions.string() : lastProblem);
        }
    }
    SessionTabs result;
    if (read.empty()) {
        result.error = firstError ? *firstError : anyFolder ? "no browser profile with open tabs found"
                                                            : "the browser's profile folder was not found";
        result.denied = firstDenied;
        return result;
    }
    std::stable_sort(read.begin(), read.end(), [](const ProfileTabs& a, const ProfileTabs& b) { return a.time > b.time; });
    for (auto& p : read) result.tabs.insert(result.tabs.end(), p.tabs.begin(), p.tabs.end());
    return result;
}

}  // namespace ostrel
