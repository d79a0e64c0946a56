#pragma once
// Linux asks no permission for a microphone, the screen or accessibility; what can be checked is
// whether the service behind each is there. Each answer is advisory.

#include <optional>
#include <string>

#include "platform/accessibility/AccessibilityTree.h"
#include "platform/audio/SoundServer.h"

namespace platform::permissions {

// The sound server answers and offers at least one input device.
bool microphoneAvailable(audio::SoundServer& server);

// An X11 display can be opened (`display`, else $DISPLAY); without one, on Wayland, the desktop
// portal offers screen casting.
bool screenAvailable(std::optional<std::string> display = std::nullopt);

// The accessibility bus is enabled and reachable.
bool accessibilityEnabled(accessibility::AccessibilityTree& tree);

}  // namespace platform::permissions
