#pragma once
// Addresses of the service: base URL + path + query.
#include <string>
#include <utility>
#include <vector>

namespace tessaron::account {

// One trailing "/" is removed from `base`; `path` gains a leading "/" when it lacks one;
// query parameters with an empty value are left out, the others percent-encoded in
// the order given.
std::string buildServiceUrl(const std::string& base, const std::string& path,
                            const std::vector<std::pair<std::string, std::string>>& query = {});

}  // namespace tessaron::account
