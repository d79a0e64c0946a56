#include "app/core/detection/JoinCheck.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

#include "app/core/detection/CallTables.h"
#include "platform/audio/ApplicationIdentity.h"

namespace ostrel {

namespace {

using platform::accessibility::Attributes;
using platform::accessibility::Element;
using platform::accessibility::Role;

std::unique_ptr<icu::RegexPattern> compile(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, status));
    return U_SUCCESS(status) ? std::move(p) : nullptr;
}

bool search(const icu::RegexPattern* pattern, const icu::UnicodeString& text) {
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(text, status));
    return U_SUCCESS(status) && m->find(status) && U_SUCCESS(status);
}

const icu::RegexPattern* leavePattern() {
    static auto p = compile(
        "^(leave( call| meeting)?|hang up|end( meeting)?|išeiti( iš (skambučio|susitikimo))?|baigti( susitikimą)?|"
        "padėti ragelį)\\b");
    return p.get();
}

const icu::RegexPattern* rejoinPattern() {
    static auto p = compile("^(rejoin|return to home screen|prisijungti iš naujo|grįžti į pagrindinį ekraną)\\b");
    return p.get();
}

const icu::RegexPattern* zoomWindowPattern() {
    static auto p = compile("^Zoom (Meeting|Webinar)|^Zoom susitikimas");
    return p.get();
}

// Trims spaces, tabs and the other space separators, but not line breaks.
icu::UnicodeString trimmed(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    int32_t start = 0;
    int32_t end = s.length();
    while (start < end && u_isblank(s.char32At(start))) start = s.moveIndex32(start, 1);
    while (end > start) {
        int32_t before = s.moveIndex32(end, -1);
        if (!u_isblank(s.char32At(before))) break;
        end = before;
    }
    return icu::UnicodeString(s, start, end - start);
}

std::mutex& lastSeenMutex() {
    static std::mutex m;
    return m;
}

std::string& lastSeen() {
    static std::string text = "not checked yet";
    return text;
}

void recordLastSeen(std::size_t visited, const std::vector<std::string>& pages) {
    std::string text = std::to_string(visited) + " items, pages: ";
    if (pages.empty()) {
        text += "none";
    } else {
        for (std::size_t i = 0; i < pages.size(); ++i) text += (i ? " | " : "") + pages[i];
    }
    std::lock_guard guard(lastSeenMutex());
    lastSeen() = std::move(text);
}

}  // namespace

JoinCheck::JoinCheck(platform::accessibility::AccessibilityTree& tree, Identify identify)
    : tree_(tree), identify_(std::move(identify)) {
    if (!identify_) identify_ = [](int pid) { return platform::audio::applicationIdentity(pid, {}); };
}

bool JoinCheck::isLeaveLabel(std::string_view text) { return search(leavePattern(), trimmed(text)); }
bool JoinCheck::isRejoinLabel(std::string_view text) { return search(rejoinPattern(), trimmed(text)); }
bool JoinCheck::isZoomMeetingWindow(std::string_view title) { return search(zoomWindowPattern(), trimmed(title)); }

std::string JoinCheck::lastSeenText() {
    std::lock_guard guard(lastSeenMutex());
    return lastSeen();
}

bool JoinCheck::isTrusted() { return tree_.isEnabled(); }

JoinCheckResult JoinCheck::run(std::string_view bundleID) {
    if (!tree_.isEnabled()) return JoinCheckResult::unavailable;
    std::optional<platform::accessibility::Application> app;
    for (auto& candidate : tree_.applications()) {
        if (candidate.processId > 0 && identityBelongsTo(identify_(candidate.processId), bundleID)) {
            app = std::move(candidate);
            break;
        }
    }
    if (!app) return JoinCheckResult::unavailable;
    auto root = tree_.read(app->root);
    std::vector<Element> windows = root && root->children ? *root->children : std::vector<Element>{};
    if (bundleID.starts_with("us.zoom.")) {
        for (const auto& window : windows) {
            auto attributes = tree_.read(window);
            if (attributes && attributes->name && isZoomMeetingWindow(*attributes->name)) return JoinCheckResult::inCall;
        }
    }
    return walk(windows);
}

JoinCheckResult JoinCheck::walk(const std::vector<Element>& windows) {
    std::deque<Element> queue(windows.begin(), windows.end());
    std::vector<std::string> pages;
    std::size_t visited = 0;
    // Elements are read in batches from the front of the queue: the order in which they are
    // looked at, and the count, stay those of a one-by-one walk.
    constexpr std::size_t batchSize = 64;
    std::vector<Element> batch;
    std::vector<std::optional<Attributes>> read;
    std::size_t next = 0;
    while (visited < elementLimit) {
        if (next == read.size()) {
            if (queue.empty()) break;
            std::size_t n = std::min({batchSize, queue.size(), elementLimit - visited});
            batch.assign(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.begin() + n));
            queue.erase(queue.begin(), queue.begin() + n);
            read = tree_.readMany(batch);
            next = 0;
        }
        ++visited;
        auto& a = read[next++];
        if (!a) continue;
        if (a->role == Role::webArea) pages.push_back(a->name ? *a->name : "untitled");
        if (a->role == Role::button) {
            for (const auto* label : {&a->description, &a->name}) {
                if (!*label) continue;
                if (isLeaveLabel(**label)) {
                    recordLastSeen(visited, pages);
                    return JoinCheckResult::inCall;
                }
                if (isRejoinLabel(**label)) {
                    recordLastSeen(visited, pages);
                    return JoinCheckResult::leftCallScreen;
                }
            }
        }
        if (a->role == Role::menuBar) continue;
        if (a->children) queue.insert(queue.end(), a->children->begin(), a->children->end());
    }
    recordLastSeen(visited, pages);
    return JoinCheckResult::noSign;
}

}  // namespace ostrel
