// The desktop's light or dark preference, and notice when it changes. Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace orvex::quicklook {

// True when the desktop prefers dark: the desktop portal's colour scheme (or GNOME's setting),
// else GTK's dark-theme preference or a theme whose name says "dark". Blocks for at most about
// half a second when the portal does not answer.
bool desktop_prefers_dark();

// Calls `changed` on the main thread whenever the portal's colour scheme or GTK's theme settings
// change; stops when the returned handle is dropped.
class DesktopAppearanceWatch {
 public:
  virtual ~DesktopAppearanceWatch() = default;
};
std::unique_ptr<DesktopAppearanceWatch> watch_desktop_appearance(std::function<void()> changed);

}  // namespace orvex::quicklook
