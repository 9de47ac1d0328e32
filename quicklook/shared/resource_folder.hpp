// Where the renderer page lives beside the programs: share/orvex/quicklook next to the folder of
// the running executable (the install layout, which the build tree mirrors).
#pragma once

#include <string>

namespace orvex::quicklook {

std::string default_resource_folder();

}  // namespace orvex::quicklook
