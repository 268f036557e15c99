#pragma once
// Address checks for outgoing fetches (protection against server-side request
// forgery): only http/https, and only public unicast addresses unless loopback is
// explicitly allowed for tests.

#include <optional>
#include <string>

namespace tessaron::service {

struct ParsedUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // without brackets for IPv6
  int port = 0;
  std::string normalised;  // the full URL as re-serialised by the parser
};

// nullopt for anything that is not an absolute http(s) URL with a host.
std::optional<ParsedUrl> parseHttpUrl(const std::string& url);

// Resolves `reference` against `base` (both may be absolute); nullopt on failure.
std::optional<std::string> resolveUrl(const std::string& base, const std::string& reference);

// True when a numeric IPv4/IPv6 address may be contacted. Refused: private,
// loopback (unless `allowLoopback`), link-local, unspecified, multicast, carrier-grade
// NAT, documentation/benchmark ranges, IPv4-mapped forms of these.
bool isPublicAddress(const std::string& numericAddress, bool allowLoopback);

// Resolves the host and returns one permitted numeric address to connect to; throws
// ApiError 400/403 when the name does not resolve or any answer is not permitted
// (one bad answer is enough to refuse, so a mixed DNS reply cannot be abused).
std::string resolvePermittedAddress(const std::string& host, int port, bool allowLoopback);

}  // namespace tessaron::service
