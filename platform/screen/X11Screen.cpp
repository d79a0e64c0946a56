// The screen on X11: windows from the window manager's client list (or the root's children when
// no window manager runs), displays from RandR's monitors, frames read with XShm from the
// window's own off-screen copy (XComposite) or from the monitor's part of the root, the pointer
// drawn in from XFixes. Each stream has a connection of its own, used only on its thread.

// Before Xlib, whose macros (Status, None) would rename what these headers declare.
#include "platform/screen/Screen.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace platform::screen {

namespace media = platform::media;

namespace {

Error screenError(ScreenErrorCode code, std::string text) {
    return Error(std::string(screenErrorDomain), std::int64_t(code), std::move(text));
}

// Xlib reports protocol errors to one process-wide handler. Errors on our connections are kept
// per thread (each connection is used on one thread); others go to the handler that was there
// before, so other users of Xlib in the process keep theirs. The default would end the process.
thread_local int lastXError = 0;
std::recursive_mutex connectionsMutex;  // recursive: closing a connection may report errors
std::set<::Display*> ourConnections;
XErrorHandler previousHandler = nullptr;

int recordXError(::Display* d, XErrorEvent* event) {
    {
        std::lock_guard guard(connectionsMutex);
        if (ourConnections.count(d)) {
            lastXError = event->error_code;
            return 0;
        }
    }
    return previousHandler ? previousHandler(d, event) : 0;
}

// A lost server: our connections are marked broken by their exit handler and go on failing;
// the default handler would end the process.
XIOErrorHandler previousIOHandler = nullptr;

int quietIOError(::Display* d) {
    {
        std::lock_guard guard(connectionsMutex);
        if (ourConnections.count(d)) return 0;
    }
    return previousIOHandler ? previousIOHandler(d) : 0;
}

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        previousHandler = XSetErrorHandler(recordXError);
        previousIOHandler = XSetIOErrorHandler(quietIOError);
        // Writing to a server that went away must fail the write, not end the process.
        // A handler the program installed itself is kept.
        struct sigaction current{};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
    });
}

// Catches the protocol errors of the calls made while it lives.
class ErrorTrap {
public:
    explicit ErrorTrap(::Display* d) : d_(d) { lastXError = 0; }
    // Waits for the server's answer to everything sent so far.
    int error() {
        XSync(d_, False);
        return lastXError;
    }

private:
    ::Display* d_;
};

struct Atoms {
    Atom clientList, clientListStacking, wmName, utf8, wmPid, windowType, typeNormal, wmState;
    explicit Atoms(::Display* d) {
        clientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
        clientListStacking = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
        wmName = XInternAtom(d, "_NET_WM_NAME", False);
        utf8 = XInternAtom(d, "UTF8_STRING", False);
        wmPid = XInternAtom(d, "_NET_WM_PID", False);
        windowType = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        typeNormal = XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False);
        wmState = XInternAtom(d, "WM_STATE", False);
    }
};

// One X connection that survives the server going away: every call then fails instead of
// ending the process.
class Connection {
public:
    explicit Connection(const std::optional<std::string>& name) {
        installErrorHandler();
        const char* n = name ? name->c_str() : std::getenv("DISPLAY");
        if (!n || !*n) throw screenError(ScreenErrorCode::noDisplay, "No X display to film from: DISPLAY is not set.");
        display_ = XOpenDisplay(n);
        if (!display_)
            throw screenError(ScreenErrorCode::noDisplay, std::string("The X display \"") + n + "\" cannot be opened.");
        {
            std::lock_guard guard(connectionsMutex);
            ourConnections.insert(display_);
        }
        XSetIOErrorExitHandler(display_, [](::Display*, void* self) { static_cast<Connection*>(self)->broken_ = true; },
                               this);
        atoms = std::make_unique<Atoms>(display_);
        // The RandR extension's record of this display is made on first use and freed when the
        // display closes, but only if the server was there to answer that first use.
        int event = 0, error = 0;
        XRRQueryExtension(display_, &event, &error);
    }
    ~Connection() { close(); }
    // Closes on the thread that used the connection last: Xlib waits forever closing elsewhere
    // a connection that broke on another thread.
    void close() {
        if (!display_) return;
        std::lock_guard guard(connectionsMutex);
        XCloseDisplay(display_);
        ourConnections.erase(display_);
        display_ = nullptr;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ::Display* get() const noexcept { return display_; }
    bool broken() const noexcept { return broken_; }
    // A broken connection is closed here, on the thread that found it broken.
    void throwIfBroken() {
        if (!display_ || broken_) {
            close();
            throw screenError(ScreenErrorCode::noDisplay, "The X server went away.");
        }
    }
    std::unique_ptr<Atoms> atoms;

private:
    ::Display* display_ = nullptr;
    std::atomic<bool> broken_{false};
};

std::vector<unsigned long> cardinals(::Display* d, ::Window w, Atom property, Atom type) {
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, property, 0, 65536, False, type, &actualType, &format, &count, &after, &data) == Success &&
        data && format == 32 && actualType == type) {
        // Format 32 comes as longs whatever their size.
        auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
}

bool hasProperty(::Display* d, ::Window w, Atom property) {
    Atom actualType = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &actualType, &format, &count, &after, &data);
    if (data) XFree(data);
    return actualType != None;
}

std::string latin1ToUtf8(const unsigned char* s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] < 0x80) {
            out += char(s[i]);
        } else {
            out += char(0xC0 | (s[i] >> 6));
            out += char(0x80 | (s[i] & 0x3F));
        }
    }
    return out;
}

std::string title(::Display* d, ::Window w, const Atoms& atoms) {
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, atoms.wmName, 0, 65536, False, atoms.utf8, &actualType, &format, &count, &after, &data) ==
            Success &&
        data && actualType == atoms.utf8 && format == 8) {
        out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return out;
    }
    if (data) XFree(data);
    XTextProperty text{};
    if (XGetWMName(d, w, &text) && text.value) {
        if (text.encoding == XA_STRING) {
            out = latin1ToUtf8(text.value, text.nitems);
        } else {
            char** list = nullptr;
            int n = 0;
            if (Xutf8TextPropertyToTextList(d, &text, &list, &n) >= Success && list) {
                if (n > 0 && list[0]) out = list[0];
                XFreeStringList(list);
            }
        }
        XFree(text.value);
    }
    return out;
}

std::string className(::Display* d, ::Window w) {
    XClassHint hint{};
    std::string out;
    if (XGetClassHint(d, w, &hint)) {
        if (hint.res_class) out = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return out;
}

std::string processName(std::int32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Below a window manager's frame, the application's window is the one carrying WM_STATE.
::Window findClient(::Display* d, ::Window w, const Atoms& atoms, int depth = 0) {
    if (hasProperty(d, w, atoms.wmState)) return w;
    if (depth > 3) return None;
    ::Window root, parent, *children = nullptr;
    unsigned int n = 0;
    ::Window found = None;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = n; i-- > 0 && found == None;) found = findClient(d, children[i], atoms, depth + 1);
    }
    if (children) XFree(children);
    return found;
}

// The application windows, front to back.
std::vector<::Window> clientWindows(::Display* d, ::Window root, const Atoms& atoms) {
    auto listed = cardinals(d, root, atoms.clientListStacking, XA_WINDOW);
    if (listed.empty()) listed = cardinals(d, root, atoms.clientList, XA_WINDOW);
    std::vector<::Window> out;
    if (!listed.empty()) {
        for (auto it = listed.rbegin(); it != listed.rend(); ++it) out.push_back(::Window(*it));
        return out;
    }
    // No window manager: the root's children, topmost last.
    ::Window r, parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, root, &r, &parent, &children, &n)) {
        for (unsigned int i = n; i-- > 0;) {
            const ::Window client = findClient(d, children[i], atoms);
            out.push_back(client != None ? client : children[i]);
        }
    }
    if (children) XFree(children);
    return out;
}

std::optional<Window> describe(::Display* d, ::Window root, ::Window w, const Atoms& atoms) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return std::nullopt;
    if (a.map_state != IsViewable || a.c_class != InputOutput || a.override_redirect) return std::nullopt;
    const auto types = cardinals(d, w, atoms.windowType, XA_ATOM);
    if (!types.empty() && std::find(types.begin(), types.end(), atoms.typeNormal) == types.end()) return std::nullopt;
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
    Window out;
    out.windowID = w;
    const auto pid = cardinals(d, w, atoms.wmPid, XA_CARDINAL);
    if (!pid.empty() && pid[0] > 0 && pid[0] <= 0x7fffffff) out.processID = std::int32_t(pid[0]);
    out.applicationName = className(d, w);
    out.title = title(d, w, atoms);
    out.frame = {double(x), double(y), double(a.width), double(a.height)};
    return out;
}

std::vector<Window> listWindows(::Display* d, ::Window root, const Atoms& atoms) {
    ErrorTrap trap(d);  // a window may go while it is read
    std::vector<Window> out;
    for (::Window w : clientWindows(d, root, atoms))
        if (auto info = describe(d, root, w, atoms)) out.push_back(std::move(*info));
    trap.error();
    return out;
}

// Where the windows of the given processes show: every viewable top-level window, override-
// redirect ones included (menus, pop-ups and tray windows are such; the window list leaves them
// out), whose own or whose client's _NET_WM_PID is one of them. Frames on the root, decorations
// included.
std::vector<Rect> windowsOfProcesses(::Display* d, ::Window root, const Atoms& atoms,
                                     const std::vector<std::int32_t>& processIDs) {
    ErrorTrap trap(d);  // a window may go while it is read
    std::vector<Rect> out;
    ::Window r, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &r, &parent, &children, &n)) return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        // An input-only window shows nothing (toolkits lay them over whole screens).
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
        auto pid = cardinals(d, children[i], atoms.wmPid, XA_CARDINAL);
        if (pid.empty())
            if (const ::Window client = findClient(d, children[i], atoms); client != None)
                pid = cardinals(d, client, atoms.wmPid, XA_CARDINAL);
        if (pid.empty() || std::find(processIDs.begin(), processIDs.end(), std::int32_t(pid[0])) == processIDs.end())
            continue;
        out.push_back({double(a.x), double(a.y), double(a.width + 2 * a.border_width),
                       double(a.height + 2 * a.border_width)});
    }
    if (children) XFree(children);
    trap.error();
    return out;
}

// A display is a monitor of an X screen (RandR 1.5), else the whole screen. Its id tells both.
struct Monitor {
    std::uint32_t displayID = 0;
    int screen = 0;
    Rect frame;
    bool primary = false;
};

std::uint32_t displayIDOf(int screen, int monitor) { return std::uint32_t(screen) * 256 + std::uint32_t(monitor) + 1; }

std::vector<Monitor> monitors(::Display* d) {
    int event, error, major = 0, minor = 0;
    const bool randr = XRRQueryExtension(d, &event, &error) && XRRQueryVersion(d, &major, &minor) &&
                       (major > 1 || (major == 1 && minor >= 5));
    std::vector<Monitor> out;
    for (int s = 0; s < ScreenCount(d); ++s) {
        int n = 0;
        XRRMonitorInfo* found = randr ? XRRGetMonitors(d, RootWindow(d, s), True, &n) : nullptr;
        for (int i = 0; i < n && i < 256; ++i)
            out.push_back({displayIDOf(s, i), s,
                           {double(found[i].x), double(found[i].y), double(found[i].width), double(found[i].height)},
                           bool(found[i].primary)});
        if (found) XRRFreeMonitors(found);
        if (n <= 0) out.push_back({displayIDOf(s, 0), s, {0, 0, double(DisplayWidth(d, s)), double(DisplayHeight(d, s))}, false});
    }
    return out;
}

// Reads a drawable into an XImage: through a shared memory segment where the server can reach
// it, else through the connection.
class Grabber {
public:
    explicit Grabber(::Display* d) : d_(d) {
        int major, minor;
        Bool pixmaps;
        useShm_ = XShmQueryVersion(d, &major, &minor, &pixmaps);
    }
    ~Grabber() { release(); }

    // The image of `drawable`'s `width` x `height` pixels, or null when the server refused.
    // `x`, `y`: where in the drawable the image begins.
    XImage* grab(Drawable drawable, Visual* visual, int depth, int x, int y, int width, int height) {
        if (useShm_) {
            if (!image_ || width != width_ || height != height_ || depth != depth_) {
                release();
                if (!allocate(visual, depth, width, height)) useShm_ = false;
            }
            if (useShm_) {
                ErrorTrap trap(d_);
                XShmGetImage(d_, drawable, image_, x, y, AllPlanes);
                if (trap.error() == 0) return image_;
                return nullptr;
            }
        }
        if (plain_) XDestroyImage(plain_);
        ErrorTrap trap(d_);
        plain_ = XGetImage(d_, drawable, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (trap.error() != 0 && plain_) {
            XDestroyImage(plain_);
            plain_ = nullptr;
        }
        return plain_;
    }

    void release() {
        if (attached_) XShmDetach(d_, &shm_);
        attached_ = false;
        if (shm_.shmaddr) shmdt(shm_.shmaddr);
        if (shm_.shmid >= 0 && !attached_) shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (image_) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        image_ = nullptr;
        shm_ = {};
        shm_.shmid = -1;
        if (plain_) XDestroyImage(plain_);
        plain_ = nullptr;
    }

private:
    bool allocate(Visual* visual, int depth, int width, int height) {
        image_ = XShmCreateImage(d_, visual, unsigned(depth), ZPixmap, nullptr, &shm_, unsigned(width), unsigned(height));
        if (!image_) return false;
        shm_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * height, IPC_CREAT | 0600);
        if (shm_.shmid < 0) return releaseFailed();
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
            shm_.shmaddr = image_->data = nullptr;
            return releaseFailed();
        }
        shm_.readOnly = False;
        ErrorTrap trap(d_);
        XShmAttach(d_, &shm_);
        // Gone once both sides detach, even if this process dies.
        const bool attached = trap.error() == 0;
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (!attached) return releaseFailed();
        attached_ = true;
        width_ = width, height_ = height, depth_ = depth;
        return true;
    }
    bool releaseFailed() {
        release();
        return false;
    }
    ::Display* d_;
    bool useShm_ = false;
    bool attached_ = false;
    XShmSegmentInfo shm_{0, -1, nullptr, False};
    XImage* image_ = nullptr;
    XImage* plain_ = nullptr;
    int width_ = 0, height_ = 0, depth_ = 0;
};

int shiftOf(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

int scaled(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    const unsigned long v = (pixel & mask) >> shiftOf(mask);
    const unsigned long max = mask >> shiftOf(mask);
    return int(v * 255 / max);
}

// Packed BGRA with opaque alpha, whatever the server's layout. The masks come from the visual:
// images read into shared memory do not always carry them.
std::vector<std::byte> toBGRA(XImage* image, const Visual* visual, int width, int height) {
    std::vector<std::byte> out(std::size_t(width) * height * 4);
    const bool native = image->bits_per_pixel == 32 && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
                        visual->blue_mask == 0xff && image->byte_order == LSBFirst;
    for (int y = 0; y < height; ++y) {
        auto* dst = reinterpret_cast<std::uint8_t*>(out.data()) + std::size_t(y) * width * 4;
        if (native) {
            std::memcpy(dst, image->data + std::size_t(y) * image->bytes_per_line, std::size_t(width) * 4);
            for (int x = 0; x < width; ++x) dst[x * 4 + 3] = 255;
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            dst[x * 4] = std::uint8_t(scaled(p, visual->blue_mask));
            dst[x * 4 + 1] = std::uint8_t(scaled(p, visual->green_mask));
            dst[x * 4 + 2] = std::uint8_t(scaled(p, visual->red_mask));
            dst[x * 4 + 3] = 255;
        }
    }
    return out;
}

void fillBlack(std::vector<std::byte>& bgra, int width, int height, Rect r) {
    const int x0 = std::max(0, int(r.x)), y0 = std::max(0, int(r.y));
    const int x1 = std::min(width, int(r.x + r.width)), y1 = std::min(height, int(r.y + r.height));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            auto* p = reinterpret_cast<std::uint8_t*>(bgra.data()) + (std::size_t(y) * width + x) * 4;
            p[0] = p[1] = p[2] = 0;
        }
}

class X11Stream final : public ScreenStream {
public:
    X11Stream(const std::optional<std::string>& displayName, const ContentFilter& filter,
              const StreamConfiguration& configuration, Screen::FrameHandler onFrame, Screen::FailureHandler onFailure)
        : connection_(displayName), filter_(filter), configuration_(configuration), onFrame_(std::move(onFrame)),
          onFailure_(std::move(onFailure)) {
        ::Display* d = connection_.get();
        root_ = DefaultRootWindow(d);
        if (filter.style == ContentFilter::Style::window) {
            target_ = ::Window(filter.windowID);
            XWindowAttributes a;
            ErrorTrap trap(d);
            const bool found = XGetWindowAttributes(d, target_, &a) && trap.error() == 0;
            if (!found || target_ == None)
                throw screenError(ScreenErrorCode::contentUnavailable, "The window to film is not there.");
            int event, error;
            if (XCompositeQueryExtension(d, &event, &error)) {
                int major = 0, minor = 2;
                XCompositeQueryVersion(d, &major, &minor);
                // Naming a window's pixmap needs 0.2; the window is then read whole even where covered.
                if (major > 0 || minor >= 2) {
                    XCompositeRedirectWindow(d, target_, CompositeRedirectAutomatic);
                    redirected_ = trap.error() == 0;
                }
            }
        } else {
            const auto all = monitors(d);
            const auto m = std::find_if(all.begin(), all.end(), [&](const Monitor& m) { return m.displayID == filter.displayID; });
            if (m == all.end()) throw screenError(ScreenErrorCode::contentUnavailable, "The display to film is not there.");
            root_ = RootWindow(d, m->screen);
            target_ = root_;
            crop_ = m->frame;
        }
        int event, error;
        hasXFixes_ = configuration.showsCursor && XFixesQueryExtension(d, &event, &error);
        const double interval = configuration.minimumFrameInterval.toSeconds();
        interval_ = configuration.minimumFrameInterval.isValid() && interval > 0 && interval < 3600
                        ? configuration.minimumFrameInterval
                        : media::MediaTime::make(1, 1);
        thread_ = std::thread([this] { run(); });
    }

    ~X11Stream() override {
        {
            std::lock_guard guard(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
        if (redirected_ && connection_.get() && !connection_.broken()) {
            ErrorTrap trap(connection_.get());
            XCompositeUnredirectWindow(connection_.get(), target_, CompositeRedirectAutomatic);
            trap.error();
        }
    }

private:
    enum class Grab { frame, skipped, gone };

    void run() {
        Grabber grabber(connection_.get());
        while (true) {
            const Grab g = grabOne(grabber);
            if (g == Grab::gone) {
                grabber.release();
                connection_.close();
                return;
            }
            // The next frame is read no earlier than one interval after this one's time stamp.
            std::unique_lock lock(mutex_);
            while (!stopping_) {
                const double left = (lastStamp_ + interval_ - media::HostClock::now()).toSeconds();
                if (left <= 0) break;
                wake_.wait_for(lock, std::chrono::duration<double>(left));
            }
            if (stopping_) return;
        }
    }

    Grab grabOne(Grabber& grabber) {
        lastStamp_ = media::HostClock::now();  // a skipped frame waits its interval too
        ::Display* d = connection_.get();
        if (connection_.broken()) return fail(ScreenErrorCode::captureFailed, "The X server went away.");
        XWindowAttributes a;
        ErrorTrap trap(d);
        if (!XGetWindowAttributes(d, target_, &a) || trap.error() != 0) {
            if (connection_.broken()) return fail(ScreenErrorCode::captureFailed, "The X server went away.");
            return fail(ScreenErrorCode::contentUnavailable, "The filmed window was closed.");
        }
        // An unmapped window has no contents to read: wait until it shows again.
        if (a.map_state != IsViewable || a.width <= 0 || a.height <= 0) return Grab::skipped;
        // A monitor is its part of the screen.
        int left = 0, top = 0;
        if (crop_) {
            left = std::clamp(int(crop_->x), 0, a.width - 1);
            top = std::clamp(int(crop_->y), 0, a.height - 1);
            a.width = std::min(int(crop_->width), a.width - left);
            a.height = std::min(int(crop_->height), a.height - top);
        }
        Drawable source = target_;
        Pixmap pixmap = None;
        if (redirected_) {
            pixmap = XCompositeNameWindowPixmap(d, target_);
            if (trap.error() != 0) pixmap = None;
            if (pixmap != None) source = pixmap;
        }
        // The left-out windows are listed on both sides of the grab, and every place either list
        // gives is blacked out: a window of ours that moves, resizes or shows while the screen is
        // read is covered where it was and where it went.
        const bool leavesOut = filter_.style == ContentFilter::Style::display && !filter_.excludedProcessIDs.empty();
        std::vector<Rect> leftOut;
        if (leavesOut) leftOut = windowsOfProcesses(d, root_, *connection_.atoms, filter_.excludedProcessIDs);
        const media::MediaTime pts = lastStamp_ = media::HostClock::now();
        XImage* image = grabber.grab(source, a.visual, a.depth, left, top, a.width, a.height);
        if (pixmap != None) XFreePixmap(d, pixmap);
        if (!image) {
            if (connection_.broken()) return fail(ScreenErrorCode::captureFailed, "The X server went away.");
            return Grab::skipped;
        }
        auto bgra = toBGRA(image, a.visual, a.width, a.height);
        int originX = 0, originY = 0;
        ::Window child;
        XTranslateCoordinates(d, target_, root_, left, top, &originX, &originY, &child);
        if (leavesOut) {
            for (const Rect& w : windowsOfProcesses(d, root_, *connection_.atoms, filter_.excludedProcessIDs))
                leftOut.push_back(w);
            for (const Rect& w : leftOut) fillBlack(bgra, a.width, a.height, {w.x - left, w.y - top, w.width, w.height});
        }
        if (hasXFixes_) drawCursor(bgra, a.width, a.height, originX, originY);
        trap.error();
        onFrame_(media::SampleBuffer::video({a.width, a.height, media::PixelFormat::bgra}, pts, std::move(bgra)));
        return Grab::frame;
    }

    // The pointer's premultiplied ARGB image laid over the frame at its place on the screen.
    void drawCursor(std::vector<std::byte>& bgra, int width, int height, int originX, int originY) {
        XFixesCursorImage* cursor = XFixesGetCursorImage(connection_.get());
        if (!cursor) return;
        const int left = cursor->x - cursor->xhot - originX, top = cursor->y - cursor->yhot - originY;
        for (int cy = 0; cy < cursor->height; ++cy) {
            const int y = top + cy;
            if (y < 0 || y >= height) continue;
            for (int cx = 0; cx < cursor->width; ++cx) {
                const int x = left + cx;
                if (x < 0 || x >= width) continue;
                const unsigned long p = cursor->pixels[std::size_t(cy) * cursor->width + cx];
                const unsigned alpha = (p >> 24) & 0xff;
                if (!alpha) continue;
                auto* dst = reinterpret_cast<std::uint8_t*>(bgra.data()) + (std::size_t(y) * width + x) * 4;
                for (int c = 0; c < 3; ++c) {
                    const unsigned src = (p >> (8 * c)) & 0xff;
                    dst[c] = std::uint8_t(std::min(255u, src + dst[c] * (255 - alpha) / 255));
                }
            }
        }
        XFree(cursor);
    }

    Grab fail(ScreenErrorCode code, std::string text) {
        if (onFailure_) onFailure_(screenError(code, std::move(text)));
        return Grab::gone;
    }

    Connection connection_;
    ContentFilter filter_;
    StreamConfiguration configuration_;
    Screen::FrameHandler onFrame_;
    Screen::FailureHandler onFailure_;
    ::Window root_ = None;
    ::Window target_ = None;
    bool redirected_ = false;
    std::optional<Rect> crop_;
    bool hasXFixes_ = false;
    media::MediaTime interval_;
    media::MediaTime lastStamp_ = media::MediaTime::zero();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

class X11Screen final : public Screen {
public:
    explicit X11Screen(std::optional<std::string> displayName) : name_(std::move(displayName)), connection_(name_) {}

    ShareableContent shareableContent() override {
        std::lock_guard guard(mutex_);
        connection_.throwIfBroken();
        ::Display* d = connection_.get();
        ShareableContent content;
        for (const Monitor& m : monitors(d)) content.displays.push_back({m.displayID, m.frame});
        for (int s = 0; s < ScreenCount(d); ++s) {
            auto windows = listWindows(d, RootWindow(d, s), *connection_.atoms);
            content.windows.insert(content.windows.end(), windows.begin(), windows.end());
        }
        connection_.throwIfBroken();
        std::set<std::int32_t> seen;
        for (const auto& w : content.windows) {
            if (!w.processID || !seen.insert(*w.processID).second) continue;
            std::string name = w.applicationName.empty() ? processName(*w.processID) : w.applicationName;
            content.applications.push_back({*w.processID, std::move(name)});
        }
        return content;
    }

    std::uint32_t mainDisplayID() override {
        std::lock_guard guard(mutex_);
        ::Display* d = connection_.get();
        if (!d) return displayIDOf(0, 0);
        const auto all = monitors(d);
        for (const Monitor& m : all)
            if (m.screen == DefaultScreen(d) && m.primary) return m.displayID;
        for (const Monitor& m : all)
            if (m.screen == DefaultScreen(d)) return m.displayID;
        return displayIDOf(0, 0);
    }

    std::unique_ptr<ScreenStream> startStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                              FrameHandler onFrame, FailureHandler onFailure) override {
        return std::make_unique<X11Stream>(name_, filter, configuration, std::move(onFrame), std::move(onFailure));
    }

private:
    std::optional<std::string> name_;
    std::mutex mutex_;
    Connection connection_;
};

}  // namespace

ContentFilter ContentFilter::window(const Window& window) {
    ContentFilter f;
    f.style = Style::window;
    f.windowID = window.windowID;
    f.contentRect = {0, 0, window.frame.width, window.frame.height};
    return f;
}

ContentFilter ContentFilter::display(const Display& display, std::vector<std::int32_t> excludingProcessIDs) {
    ContentFilter f;
    f.style = Style::display;
    f.displayID = display.displayID;
    f.excludedProcessIDs = std::move(excludingProcessIDs);
    f.contentRect = {0, 0, display.frame.width, display.frame.height};
    return f;
}

namespace {

// The connection of the calls made for the program's own windows: one for the process, kept to
// its end (closing it at exit could wait on a server that went away); none without a server.
Connection* windowsConnection() {
    static Connection* connection = []() -> Connection* {
        try {
            return new Connection(std::nullopt);
        } catch (const Error&) {
            return nullptr;
        }
    }();
    return connection && !connection->broken() ? connection : nullptr;
}

}  // namespace

bool hasCompositor() {
    Connection* connection = windowsConnection();
    if (!connection) return false;
    ::Display* d = connection->get();
    static const Atom manager = XInternAtom(d, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(d))).c_str(), False);
    return XGetSelectionOwner(d, manager) != None;
}

bool setInputShape(std::uint64_t windowID, const std::vector<Rect>& region) {
    Connection* connection = windowsConnection();
    static const bool inputShapes = [connection] {
        int event = 0, error = 0, major = 0, minor = 0;
        return connection && XShapeQueryExtension(connection->get(), &event, &error) &&
               XShapeQueryVersion(connection->get(), &major, &minor) && (major > 1 || (major == 1 && minor >= 1));
    }();
    if (!connection || !inputShapes) return false;
    std::vector<XRectangle> rects;
    rects.reserve(region.size());
    auto clamp = [](double v, double low, double high) { return std::clamp(std::round(v), low, high); };
    for (const auto& r : region) {
        if (r.width <= 0 || r.height <= 0) continue;
        rects.push_back({short(clamp(r.x, -32768, 32767)), short(clamp(r.y, -32768, 32767)),
                         static_cast<unsigned short>(clamp(r.width, 1, 65535)),
                         static_cast<unsigned short>(clamp(r.height, 1, 65535))});
    }
    // A window that went away meanwhile gives an error on this connection, which is kept quiet.
    XShapeCombineRectangles(connection->get(), ::Window(windowID), ShapeInput, 0, 0, rects.data(), int(rects.size()),
                            ShapeSet, Unsorted);
    XFlush(connection->get());
    return true;
}

std::unique_ptr<Screen> openX11Screen(std::optional<std::string> displayName) {
    return std::make_unique<X11Screen>(std::move(displayName));
}

}  // namespace platform::screen
