// Reading a whole store at open.
#pragma once

#include <functional>
#include <string_view>

#include "common/result.hpp"
#include "finder/lmdb_env.hpp"

namespace orvex::finder {

// Visits every stored key and value but the schema marker, in one read transaction.
Status for_each_record(const LmdbEnv& env, const std::function<void(std::string_view key, std::string_view value)>& visit);

}  // namespace orvex::finder
