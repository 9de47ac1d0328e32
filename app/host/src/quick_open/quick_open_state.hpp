// Shared state of the quick-open finder commands.
#pragma once

namespace orvex::quick_open {

// Holds the finders by root, the databases-ready flag, the scope and the
// frecency and query-history stores once the finder is built; empty until then.
struct QuickOpenState {};

}  // namespace orvex::quick_open
