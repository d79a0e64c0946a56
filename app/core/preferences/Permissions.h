#pragma once
// What the first-run window and the tray's setup warning ask of the system. On Linux each check
// is advisory: it tells whether the service Ostrel needs is reachable, not whether a prompt was
// answered.

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class PermissionProbes {
public:
    virtual ~PermissionProbes() = default;
    virtual bool microphone() = 0;
    virtual bool screen() = 0;
    virtual bool accessibility() = 0;
};

// "Microphone", "Screen & System Audio Recording", "Accessibility": those not granted, in order.
std::vector<std::string> missingPermissions(PermissionProbes& probes);

// The probes of this computer: a microphone of the sound server, a display to film (X11, or the
// screen-cast portal on Wayland), the accessibility bus.
std::shared_ptr<PermissionProbes> systemPermissionProbes();

}  // namespace ostrel
