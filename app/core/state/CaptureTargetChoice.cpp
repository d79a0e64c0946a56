/*
 * Turns a description of what is on screen into one filter to film with and a label for it. The
 * picker fetches the content first and asks for the context afterwards, then hands both to a
 * choice that keeps no state, so equal input gives an equal answer. Window mode narrows the listed
 * windows to one application and picks among them; any other mode takes a display. An empty result
 * means that there is nothing to film.
 */
#include "app/core/state/CaptureTargetChoice.h"

namespace ostrel {

namespace {

std::optional<std::string> bundleOf(const std::optional<ShareableApplication>& app) {
    return app ? app->bundleID : std::nullopt;
}

// The application to film when no call says which: the frontmost one unless it is this process,
// else the one that owns the menu bar.
std::optional<std::string> applicationToFilm(const std::optional<DetectedCall>& call, const FilmContext& context) {
    if (call) return call->appBundleID;
    // A frontmost application without an identifier is passed over as well, because windows are
    // matched by identifier.
    if (context.frontmost && context.frontmost->processID != context.ownProcessID && context.frontmost->bundleID)
        return context.frontmost->bundleID;
    return bundleOf(context.menuBarOwner);
}

std::optional<FilmChoice> chooseWindow(const ShareableContent& content, const std::optional<DetectedCall>& call,
                                       const FilmContext& context) {
    const auto app = applicationToFilm(call, context);
    std::vector<const ShareableWindow*> candidates;
    for (const auto& w : content.windows) {
        if (bundleOf(w.owner) != app) continue;
        if (w.owner && w.owner->processID == context.ownProcessID) continue;
        // The negated comparisons also refuse a size that is not a number. Both bounds are
        // exclusive: a window 200 wide is dropped, one of 201 by 151 stays.
        if (w.layer != 0 || !(w.width > 200) || !(w.height > 150)) continue;
        candidates.push_back(&w);
    }
    if (candidates.empty()) return std::nullopt;
    const ShareableWindow* chosen = nullptr;
    // The window title only has to contain the tab title, and the first match in listing order
    // wins even over a larger window. An empty tab title is skipped because it would be found in
    // every title.
    if (call && call->tabTitle && !call->tabTitle->empty())
        for (const auto* w : candidates)
            if (w->title && w->title->find(*call->tabTitle) != std::string::npos) {
                chosen = w;
                break;
            }
    // Largest by area, the earlier one on a tie: 1000 by 500 (500000) beats 600 by 800 (480000).
    if (!chosen)
        for (const auto* w : candidates)
            if (!chosen || w->width * w->height > chosen->width * chosen->height) chosen = w;
    std::string name = chosen->owner ? chosen->owner->name : "call";
    return FilmChoice{{FilmFilter::Kind::window, chosen->windowID, {}}, name + " window"};
}

std::optional<FilmChoice> chooseDisplay(const ShareableContent& content, const FilmContext& context) {
    if (content.displays.empty()) return std::nullopt;
    // The first display listed stands in when none has the main display's ID.
    const ShareableDisplay* display = &content.displays.front();
    for (const auto& d : content.displays)
        if (d.displayID == context.mainDisplayID) {
            display = &d;
            break;
        }
    FilmFilter filter{FilmFilter::Kind::display, display->displayID, {}};
    // Our windows are left out even when none is listed now: the menu-bar window and the
    // pop-ups the list does not show, and the ones opened while filming.
    if (context.ownProcessID > 0) filter.excludedProcessIDs.push_back(context.ownProcessID);
    return FilmChoice{filter, "the whole screen"};
}

}  // namespace

std::optional<FilmChoice> chooseFilmTarget(const ShareableContent& content, const std::optional<DetectedCall>& call,
                                           CaptureMode mode, const FilmContext& context) {
    if (mode == CaptureMode::window) return chooseWindow(content, call, context);
    return chooseDisplay(content, context);
}

ContentTargetPicker::ContentTargetPicker(std::function<ShareableContent()> fetch, std::function<FilmContext()> context)
    : fetch_(std::move(fetch)), context_(std::move(context)) {}

std::optional<CaptureTarget> ContentTargetPicker::choose(const std::optional<DetectedCall>& call, CaptureMode mode) {
    ShareableContent content;
    try {
        content = fetch_();
    } catch (...) {
        return std::nullopt;  // screen recording not permitted: nothing to film
    }
    // Without a context function the default context has process ID 0, so no process is excluded
    // from a filmed display.
    auto choice = chooseFilmTarget(content, call, mode, context_ ? context_() : FilmContext{});
    if (!choice) return std::nullopt;
    return CaptureTarget{std::make_shared<const FilmFilter>(choice->filter), choice->label};
}

}  // namespace ostrel
