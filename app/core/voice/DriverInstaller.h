#pragma once
// Installs, updates and removes the audio plug-in for the user alone: the bundle the application
// carries is copied under the user's data folder together with the host that gives the sound
// server its devices, and the host is started by the user's service manager (a systemd user unit)
// or, where the desktop has none, by an autostart entry and once at once. Nothing needs root, and
// no command line is ever built from paths: programs are run with argument lists.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"

namespace ostrel {

class InstallError : public platform::ErrorKind<InstallError> {
public:
    explicit InstallError(std::string message)
        : ErrorKind("InstallError", 1, message), message(std::move(message)) {}
    std::string message;
};

namespace DriverInstaller {

// $XDG_DATA_HOME/Trelisk/TreliskAudio.driver, and the host beside it.
std::filesystem::path installedURL();
std::filesystem::path installedHostURL();
// "TreliskAudio.driver" in the application's resources (the folder of its executable), when there.
std::optional<std::filesystem::path> resourceURL();
// The host the application carries beside the bundle.
std::filesystem::path resourceHostURL();

// CFBundleVersion of the bundle's "Contents/Info.json" when it is a string.
std::optional<std::string> bundleVersion(const std::filesystem::path& bundle);
// True when an installed copy and the application's copy differ in version (compared as strings).
bool needsUpdate();

// Copies the application's bundle and host into place and (re)starts the host. Throws InstallError.
void install();
// Stops the host, removes what install() wrote. Throws InstallError when something stays.
void uninstall();
// Whether the host runs (as far as the service manager or its process id file say).
bool hostRunning();

// How the host is started; replaced by tests.
struct Services {
    std::filesystem::path resources;                       // empty: the executable's folder
    std::function<bool()> hasSystemdUser;                  // whether a systemd user manager runs
    std::function<int(const std::vector<std::string>&)> run;  // a program with arguments, no shell
};
Services& services();

// The text of the unit file and of the autostart entry for a host at `host` loading `bundle`. No
// unit for a host whose path systemd cannot start (a quote, a backslash or a control character):
// such a host starts from the autostart entry.
std::optional<std::string> systemdUnit(const std::filesystem::path& host, const std::filesystem::path& bundle,
                                       const std::filesystem::path& pidFile);
std::string autostartEntry(const std::filesystem::path& host, const std::filesystem::path& bundle,
                           const std::filesystem::path& pidFile);
std::filesystem::path systemdUnitURL();
std::filesystem::path autostartURL();
// Where the host notes its process id while it runs.
std::filesystem::path pidFileURL();

}  // namespace DriverInstaller
}  // namespace ostrel
