// The notes bridge as start-up sees it: the application handle it reports
// through, and resuming a mirror that was left on.
#pragma once

#include "bridge/sync.hpp"
