#pragma once
// Opening the application at login: an XDG autostart entry in the user's configuration folder.

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool enabled() const = 0;
    // Registers or unregisters; the error text when that failed (the state is then unchanged).
    virtual std::optional<std::string> setEnabled(bool on) = 0;
};

// "ostrel.desktop" under $XDG_CONFIG_HOME/autostart, starting `executable`.
class AutostartLoginItem : public LoginItem {
public:
    explicit AutostartLoginItem(std::filesystem::path executable, std::optional<std::filesystem::path> folder = {});
    // The running executable.
    static std::filesystem::path currentExecutable();
    bool enabled() const override;
    std::optional<std::string> setEnabled(bool on) override;
    std::filesystem::path entryPath() const;

private:
    std::filesystem::path executable_;
    std::filesystem::path folder_;
};

}  // namespace ostrel
