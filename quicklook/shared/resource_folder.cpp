/*
 * Follows the /proc link to the running executable and climbs from its folder's parent into the
 * shared page folder.
 */
#include "resource_folder.hpp"

#include <glib.h>

#include "common/file_io.hpp"

namespace orvex::quicklook {

std::string default_resource_folder() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  const std::string bin = exe != nullptr ? parent_path(exe) : std::string(".");
  return join_path(parent_path(bin), "share/orvex/quicklook");
}

}  // namespace orvex::quicklook
