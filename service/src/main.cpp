// tessaron-service: the stand-in remote service.
//   tessaron-service --data DIR [--port N] [--host ADDR] [--config FILE] [--test-mode]
//   tessaron-service import-snapshot --data DIR --email ADDR --file SNAPSHOT.json

#include <pthread.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "auth_rules.hpp"
#include "config.hpp"
#include "crypto_util.hpp"
#include "server.hpp"
#include "sqlite_store.hpp"

namespace {

using namespace tessaron::service;

// Imports one encrypted snapshot into an existing account's store. Options are read as flag/value
// pairs after the subcommand; later duplicates win and unknown flags are skipped. Returns 2 for
// usage or file errors, 1 for a missing account or any exception, and 0 on success.
int importSnapshot(int argc, char** argv) {
  std::string data, email, file;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--data") data = argv[i + 1];
    else if (a == "--email") email = argv[i + 1];
    else if (a == "--file") file = argv[i + 1];
  }
  if (data.empty() || email.empty() || file.empty()) {
    std::cerr << "usage: tessaron-service import-snapshot --data DIR --email ADDR --file SNAPSHOT.json\n";
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  // !in catches an unreadable file. parse runs without exceptions, so malformed JSON shows up as a
  // discarded value.
  if (!in || j.is_discarded() || !j.is_object() || !j.contains("libraryId") || !j.contains("encryptedBlobBase64") ||
      !j.contains("nonceBase64")) {
    std::cerr << "snapshot file must be a JSON object with libraryId, encryptedBlobBase64 and nonceBase64\n";
    return 2;
  }
  try {
    SqliteStore store(std::filesystem::path(data) / "service.db");
    const auto account = store.accountByEmail(normaliseEmail(email));
    if (!account) {
      std::cerr << "no account with that e-mail\n";
      return 1;
    }
    SnapshotRecord s;
    // Missing optional fields get defaults: a fresh random id, empty key-wrap fields, and the
    // current time as the creation time.
    s.id = j.value("id", randomUuid());
    s.libraryId = j.value("libraryId", "");
    s.encryptedBlob = j.value("encryptedBlobBase64", "");
    s.nonce = j.value("nonceBase64", "");
    s.wraps = {j.value("wrappedMKBase64", ""), j.value("wrappedMKNonceBase64", ""),
               j.value("wrappedMKPwdBase64", ""), j.value("wrappedMKPwdNonceBase64", "")};
    s.createdAt = j.value("createdAtUnix", static_cast<std::int64_t>(std::time(nullptr)));
    // Size is derived from the base64 text length: every 4 characters count as 3 bytes, so a
    // 400-character blob records 300.
    s.sizeBytes = static_cast<std::int64_t>(s.encryptedBlob.size() / 4 * 3);
    store.putSnapshot(account->id, s);
    std::cout << "imported snapshot " << s.id << '\n';
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "import-snapshot") return importSnapshot(argc, argv);

  const CliResult cli = parseCommandLine(argc, argv);
  if (!cli.config) {
    (cli.exitCode == 0 ? std::cout : std::cerr) << cli.message;
    return cli.exitCode;
  }

  // Block the stop signals before any thread starts, then wait for them on one thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The mask is set in the main thread before the Server exists, so every thread it spawns
  // inherits it. SIGINT and SIGTERM are then taken only by sigwait in the waiter.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    Server server(*cli.config);
    const int port = server.bind();
    std::cout << "tessaron-service listening on http://" << cli.config->host << ":" << port << std::endl;
    if (cli.config->testMode) std::cerr << "tessaron-service: TEST MODE (scripted provider, admin endpoints, loopback fetch)\n";
    // The waiter captures server and the signal set by reference. Both outlive it because it is
    // joined before the try block ends.
    std::thread waiter([&server, &stopSignals] {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      server.stop();
    });
    server.serve();
    // serve() returns after stop(); if it returned for another reason, wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  } catch (const std::exception& e) {
    std::cerr << "tessaron-service: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
