#pragma once
// The terms and privacy pages served at /terms and /privacy.

#include <string>

namespace tessaron::service {

// Full HTML document, or (embed) a bare fragment for showing inside the application.
std::string termsPage(bool embed);
std::string privacyPage(bool embed);

}  // namespace tessaron::service
