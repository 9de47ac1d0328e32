#include "lib/windows/startup_settings.hpp"

namespace orvex {

// Until the settings store exists every window starts with the default
// background and without a boot script, as when the store cannot be read.
Result<Json> load_startup_settings() { return fail("the settings store is not available"); }

}  // namespace orvex
