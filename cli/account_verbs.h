#pragma once
// The account verbs of the command line: register, login, logout, whoami. They act on
// the same data folder, key-value store and credential store as the application, so a
// session started here is the application's session and the other way round.
//
// Exit codes: 0 done; 1 the operation failed (the service refused or could not be
// reached, the keyring refused, nobody is signed in); 2 the command line or the input
// was not acceptable (a missing e-mail or password, a password the rules refuse).
#include <string>

#include "app/api/runtime.h"

namespace tessaron::cli {

struct AccountVerb {
  std::string verb;  // "register", "login", "logout", "whoami"
  std::string email;
  std::string nickname;
  bool acceptTerms = false;
  bool wipe = false;
  bool json = false;
};

int runAccountVerb(const api::RuntimeOptions& options, const AccountVerb& verb);

// Signs the core in as the stored session (what the application does at start), so a
// verb acts as that account on its own library. Answers the start-up state; prints
// why to standard error when the session could not be used.
std::string restoreSession(api::Runtime& runtime);

}  // namespace tessaron::cli
