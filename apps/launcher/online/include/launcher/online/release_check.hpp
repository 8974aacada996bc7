#pragma once

// The release check: the release service's tag list, its newest "v<major>.<minor>.<patch>" tag and
// whether it is newer than the running version.

#include <optional>
#include <string>
#include <string_view>

#include "base/channel.hpp"
#include "base/expected.hpp"
#include "launcher/online/jobs.hpp"
#include "launcher/online/online_types.hpp"

namespace launcher {

inline constexpr std::string_view kProjectSlug = "re-voraks-tellan";

// The version this program is.
std::string_view running_version();

// Three dot-separated decimal numbers of 32 bits, without leading zeros, signs or suffixes.
std::optional<Version> parse_version(std::string_view text);

// The newest tagged version and whether it is newer than `running`.
[[nodiscard]] base::Expected<ReleaseCheck, std::string> latest_release_tag(std::string_view text, Version running);

// The request for the tag list: address, the two headers and the limits.
HttpsRequest release_tags_request(const OnlineConfig& config);

// The tag list as UTF-8 text.
[[nodiscard]] base::Expected<std::string, std::string> fetch_release_tags(const OnlineServices& services);

// The release check job's message, against the version `running` (the program's own by default).
ReleaseResult check_for_update(const OnlineServices& services, std::string_view running = running_version());

base::Receiver<ReleaseResult> start_release_check(const OnlineServices& services);

}  // namespace launcher
