/*
 * Turns the release service's tag list into a release check. check_for_update parses the running
 * version, fetch_release_tags builds the request and requires a UTF-8 body, and latest_release_tag
 * reads the JSON array and picks the highest version among the tags named "v" and three numbers.
 * start_release_check runs that chain as one background job whose message is the finding or an
 * error text.
 */
#include "launcher/online/release_check.hpp"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "launcher/online/strict_json.hpp"

namespace launcher {
namespace {

std::optional<std::uint32_t> parse_part(std::string_view part) {
  // Refuses an empty part and a leading zero, so "1.02.3" fails while a lone "0" passes.
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit in 64 bits, so the value never wraps: 4294967295 passes and
    // 4294967296 fails.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string_view running_version() { return TELLAN_VERSION; }

std::optional<Version> parse_version(std::string_view text) {
  std::array<std::uint32_t, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i + 1 == parts.size();
    if ((dot == std::string_view::npos) != last) return std::nullopt;
    const auto part = parse_part(last ? text : text.substr(0, dot));
    if (!part) return std::nullopt;
    parts[i] = *part;
    if (!last) text.remove_prefix(dot + 1);
  }
  return Version{parts[0], parts[1], parts[2]};
}

base::Expected<ReleaseCheck, std::string> latest_release_tag(std::string_view text, Version running) {
  // The default tag limit bounds the parse, not the services' configured one.
  auto parsed = parse_strict_json(text, OnlineConfig{}.tags_limit);
  if (!parsed) return base::Unexpected(std::move(parsed).error());
  if (!parsed->is_array()) return base::Unexpected(std::string("the tag list is not an array"));
  static constexpr std::array<std::string_view, 1> kTag = {"name"};
  ReleaseCheck check;
  for (const Json& tag : *parsed) {
    auto members = record_members(tag, kTag);
    // An element that is not a record with a string name fails the whole check, while a name
    // without a leading "v" or a plain version after it is only skipped.
    if (!members) return base::Unexpected(std::move(members).error());
    auto name = string_member(*(*members)[0], kTag[0]);
    if (!name) return base::Unexpected(std::move(name).error());
    if (name->empty() || name->front() != 'v') continue;
    const auto version = parse_version(std::string_view(*name).substr(1));
    // Keeps the greatest version by number-wise order: "v1.10.0" beats "v1.9.0".
    if (version && (!check.newest || *version > *check.newest)) check.newest = version;
  }
  // Only a strictly greater tag is newer, so a newest tag equal to the running version reports
  // nothing new.
  check.newer = check.newest && *check.newest > running;
  return check;
}

HttpsRequest release_tags_request(const OnlineConfig& config) {
  std::string_view api = config.api_base;
  // Only one trailing slash is dropped.
  if (!api.empty() && api.back() == '/') api.remove_suffix(1);
  return HttpsRequest{
      .address = fmt::format("{}/repos/{}/{}/tags?per_page=100", api, config.owner, kProjectSlug),
      .headers = {fmt::format("User-Agent: {}-launcher/{}", kProjectSlug, running_version()),
                  fmt::format("Accept: {}", config.accept)},
      .byte_limit = config.tags_limit,
      .time_limit = config.release_time,
  };
}

base::Expected<std::string, std::string> fetch_release_tags(const OnlineServices& services) {
  // A build without the service's address or owner fails at once, without a request.
  if (services.config.api_base.empty() || services.config.owner.empty()) {
    return base::Unexpected(std::string("this build names no release service"));
  }
  auto body = services.fetch(release_tags_request(services.config));
  if (!body) return base::Unexpected(std::move(body).error());
  // The decoded text is not kept; the decode only proves the bytes are UTF-8 before they are
  // copied unchanged into the string.
  if (auto decoded = base::utf8_decode(*body); !decoded) return base::Unexpected(to_string(decoded.error()));
  return std::string(body->begin(), body->end());
}

ReleaseResult check_for_update(const OnlineServices& services, std::string_view running) {
  const auto version = parse_version(running);
  // A running version that does not parse fails before any request is made.
  if (!version) return base::Unexpected(std::string("this build has no version"));
  auto tags = fetch_release_tags(services);
  if (!tags) return base::Unexpected(std::move(tags).error());
  return latest_release_tag(*tags, *version);
}

base::Receiver<ReleaseResult> start_release_check(const OnlineServices& services) {
  return start_job<ReleaseResult>(
      services.jobs, [services] { return check_for_update(services); },
      [](std::string text) { return ReleaseResult(base::Unexpected(std::move(text))); });
}

}  // namespace launcher
