// The "asset" scheme: local files inside the asset scope, for pages that show
// images and media of the user's notes.
#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/scheme.hpp"

namespace orvex::shell {

inline constexpr std::string_view kAssetSchemePrefix = "asset://localhost/";

// The canonical path an asset URL may serve, or why it may not: the path is
// percent-decoded once, must be absolute, may hold no NUL byte and no ".."
// component, and its canonical form (symbolic links resolved) must be a regular
// file inside the asset scope.
Result<std::string> resolve_asset_path(std::string_view uri);

SchemeResponse handle_asset_request(const SchemeRequest& request);

}  // namespace orvex::shell
