#pragma once

#include <optional>

// Whether the desktop offers a notification area to hide the window into.  Without one, a
// hidden window has nothing to bring it back: it is minimised instead.
bool NotificationAreaAvailable();

namespace NotificationAreaTesting {
// Overrides what the desktop says; nullopt asks the desktop again.
void setAvailable(std::optional<bool> available);
} // namespace NotificationAreaTesting
