/*
 * Answers from the desktop unless a test override holds a value, which stays until cleared.
 */
#include "NotificationArea.h"

#include <QSystemTrayIcon>

namespace {
std::optional<bool> g_available;
}

bool NotificationAreaAvailable()
{
    return g_available ? *g_available : QSystemTrayIcon::isSystemTrayAvailable();
}

void NotificationAreaTesting::setAvailable(std::optional<bool> available)
{
    g_available = available;
}
