// Whether the desktop prefers a dark appearance.
#pragma once

#include <gio/gio.h>

#include <optional>

namespace orvex {

// How long the desktop portal may take to answer before the probe gives up.
inline constexpr int kAppearanceProbeTimeoutMs = 500;

// Asks the desktop portal's settings interface on `bus` for
// "org.freedesktop.appearance" "color-scheme": 1 means dark. Answers none when
// the portal is missing, fails or does not answer within `timeout_ms`.
std::optional<bool> portal_prefers_dark(GDBusConnection* bus, int timeout_ms);

// The portal's answer on the session bus, else GNOME's "color-scheme" setting
// when its schema is installed, else false. Blocks for at most about
// kAppearanceProbeTimeoutMs.
bool os_prefers_dark();

}  // namespace orvex
