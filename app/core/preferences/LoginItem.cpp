/*
 * Starts the application at login by keeping a desktop entry in the autostart folder. The file is
 * the whole state: enabled() reads it each time, and setEnabled() writes or deletes it, so changes
 * made by other programs are seen.
 */
#include "app/core/preferences/LoginItem.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/paths/AtomicFile.h"
#include "platform/paths/Paths.h"

namespace ostrel {

namespace fs = std::filesystem;

AutostartLoginItem::AutostartLoginItem(fs::path executable, std::optional<fs::path> folder)
    : executable_(std::move(executable)), folder_(folder ? *folder : platform::paths::configHome() / "autostart") {}

fs::path AutostartLoginItem::currentExecutable() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the bare program name is used, which the desktop looks up in
    // PATH.
    return ec ? fs::path("ostrel") : path;
}

fs::path AutostartLoginItem::entryPath() const { return folder_ / "ostrel.desktop"; }

bool AutostartLoginItem::enabled() const {
    std::ifstream in(entryPath());
    if (!in) return false;
    // An entry the desktop hides or that another session turned off does not start us.
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
    }
    return true;
}

namespace {
// Desktop entries quote Exec arguments with double quotes and escape ", `, $ and \ inside them.
std::string quotedExec(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        // Two backslashes go in front because the entry is unescaped twice, first as a string
        // value and then as a quoted argument: /opt/a$b is written as "/opt/a\\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
        out += c;
    }
    return out + "\"";
}
}  // namespace

std::optional<std::string> AutostartLoginItem::setEnabled(bool on) {
    std::error_code ec;
    if (!on) {
        // Removing a file that does not exist sets no error, so turning the item off twice
        // succeeds.
        fs::remove(entryPath(), ec);
        if (ec) return "Could not remove " + entryPath().string() + ": " + ec.message();
        return std::nullopt;
    }
    fs::create_directories(folder_, ec);
    if (ec) return "Could not create " + folder_.string() + ": " + ec.message();
    std::ostringstream entry;
    entry << "[Desktop Entry]\nType=Application\nName=Ostrel\nComment=Meeting recorder\nExec="
          << quotedExec(executable_.string()) << "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // The entry is replaced as a whole, so a Hidden=true line from before disappears and enabled()
    // reports true again.
    ec = platform::paths::writeAtomically(entryPath(), entry.str());
    if (ec) return "Could not write " + entryPath().string() + ": " + ec.message();
    return std::nullopt;
}

}  // namespace ostrel
