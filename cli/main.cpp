// tessaron — the command-line front end: browser mode (`serve`) and scripting (`invoke`).
#include <CLI/CLI.hpp>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

#include "app/api/build_command_table.h"
#include "app/api/catalogue.h"
#include "app/api/runtime.h"
#include "app/core/command_error.h"
#include "app/keys/libsecret_credential_store.h"
#include "cli/account_verbs.h"
#include "cli/answer_file_dialogs.h"
#include "cli/ingest_verb.h"
#include "cli/loopback_server.h"

namespace {

// The system's credential store. Connecting is deferred to the first secret command, so a
// machine without a Secret Service still starts; those commands then fail with the reason.
tessaron::keys::LibsecretCredentialStore credentialStore;

tessaron::api::RuntimeOptions runtimeOptions(const std::string& dataDir, const std::string& library, bool memory,
                                             const std::string& serviceUrl) {
  tessaron::api::RuntimeOptions options;
  options.credentials = &credentialStore;
  options.dataDir = dataDir;
  if (!library.empty()) options.library = library;
  options.memory = memory;
  options.serviceUrl = serviceUrl;
  return options;
}

int runInvoke(const tessaron::api::RuntimeOptions& options, const std::string& command, const std::string& argsText) {
  using tessaron::Json;
  try {
    Json args = Json::object();
    if (!argsText.empty()) {
      args = Json::parse(argsText, nullptr, false);
      if (args.is_discarded())
        throw tessaron::core::CommandError("BadRequest", "arguments are not valid JSON", 400);
    }
    tessaron::api::Runtime runtime(options);
    // A command acts as the account signed in on this machine, on its own library; a
    // library named on the command line needs no sign-in.
    if (!options.library) tessaron::cli::restoreSession(runtime);
    const Json result = runtime.invoke(command, args);
    std::cout << result.dump(2) << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << tessaron::core::errorEnvelope(e).dump() << "\n";
    return 1;
  }
}

int runServe(const tessaron::api::RuntimeOptions& options, int port) {
  // SIGINT and SIGTERM are taken by this thread alone (every thread started below
  // inherits the blocked mask), so stopping is ordinary code, not a signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    tessaron::api::Runtime runtime(options);
    const auto token = tessaron::cli::newLaunchToken();
    tessaron::cli::LoopbackServer server(runtime, {port, options.serviceUrl}, token);
    const int bound = server.bind();
    // First line of stdout: the URL to open (scripts and tests read it).
    std::cout << "http://127.0.0.1:" << bound << "/?token=" << token << std::endl;
    std::thread listener([&server] { server.listen(); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // There is no shutdown work: every write is durable when its command returns. Commands
    // still running may finish; connections a browser keeps open are not waited for.
    server.stop();
    server.waitUntilIdle(std::chrono::seconds(30));
    std::cout.flush();
    std::_Exit(0);
  } catch (const std::exception& e) {
    std::cerr << "tessaron serve: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Tessaron — a personal knowledge base. Browser mode and scripting front end."};
  app.require_subcommand(1);
  std::string dataDir;
  std::string library;
  bool memory = false;
  app.add_option("--data-dir", dataDir, "Application data folder (default: the per-user data folder)");
  app.add_option("--library", library, "Act on this library folder, without sign-in");
  app.add_flag("--memory", memory, "Keep everything in memory (demo mode; nothing is written to disk)");
  std::string serviceUrl = tessaron::api::defaultServiceUrl();
  app.add_option("--service-url", serviceUrl, "Base URL of the service (default: " + serviceUrl + ")");

  // Account verbs. The password comes from TESSARON_PASSWORD or standard input, never
  // from an argument. Exit codes: 0 done, 1 failed, 2 unacceptable command line or input.
  tessaron::cli::AccountVerb accountVerb;
  auto* reg = app.add_subcommand("register", "Create an account on the service and sign in as it");
  reg->add_option("--email", accountVerb.email, "E-mail address")->required();
  reg->add_option("--nickname", accountVerb.nickname, "Display name (optional, at most 32 characters)");
  reg->add_flag("--accept-terms", accountVerb.acceptTerms, "You have read and accept the terms and the privacy policy");
  auto* login = app.add_subcommand("login", "Sign in; later commands act as this account on its own library");
  login->add_option("--email", accountVerb.email, "E-mail address")->required();
  auto* logout = app.add_subcommand("logout", "Sign out of this machine");
  logout->add_flag("--wipe", accountVerb.wipe, "Also delete this machine's copy of the account's library");
  auto* whoami = app.add_subcommand("whoami", "Show the signed-in account and its library");
  for (auto* verb : {reg, login, logout, whoami})
    verb->add_flag("--json", accountVerb.json, "Print the result as JSON");

  auto* invoke = app.add_subcommand("invoke", "Run one command and print its JSON result");
  std::string command;
  std::string argsText;
  invoke->add_option("command", command, "Command name, e.g. fs.fsListFiles")->required();
  invoke->add_option("args", argsText, "Arguments as a JSON object");

  auto* serve = app.add_subcommand("serve", "Serve the interface in a browser on 127.0.0.1");
  int port = 0;
  serve->add_option("--port", port, "Port to bind (0 picks a free one)");
  serve->add_option("--service-url", serviceUrl, "Base URL of the service");
  serve->add_option("--data-dir", dataDir, "Application data folder");
  serve->add_option("--library", library, "Act on this library folder, without sign-in");
  serve->add_flag("--memory", memory, "Keep everything in memory");
  std::string dialogAnswers;
  serve->add_option("--dialog-answers", dialogAnswers,
                    "Tests only: answer the native dialogs from this JSON file (browser mode has none)");

  auto* ingest = app.add_subcommand("ingest", "Compile material into a page (as the signed-in account)");
  tessaron::cli::IngestVerbOptions ingestOptions;
  ingest->add_option("source", ingestOptions.source, "A text or HTML file, or - for standard input")->required();
  ingest->add_option("--title", ingestOptions.title, "The page title (default: the file name)");
  ingest->add_flag("--merge", ingestOptions.merge, "Merge into the page the model names instead of creating one");
  ingest->add_flag("--json", ingestOptions.json, "Print the stored record and the model's decision as JSON");

  auto* list = app.add_subcommand("commands", "List every command name (--json: the whole catalogue)");
  bool listJson = false;
  list->add_flag("--json", listJson, "Print the catalogue with argument and result shapes as JSON");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    // Help and version are not errors; every other refusal of the command line is 2.
    return code == 0 ? 0 : 2;
  }
  auto options = runtimeOptions(dataDir, library, memory, serviceUrl);
  if (*invoke) return runInvoke(options, command, argsText);
  if (*serve) {
    std::optional<tessaron::cli::AnswerFileDialogs> scripted;
    if (!dialogAnswers.empty()) options.dialogs = &scripted.emplace(dialogAnswers);
    return runServe(options, port);
  }
  for (auto* verb : {reg, login, logout, whoami}) {
    if (!*verb) continue;
    accountVerb.verb = verb->get_name();
    return tessaron::cli::runAccountVerb(options, accountVerb);
  }
  if (*ingest) return tessaron::cli::runIngestVerb(options, ingestOptions, std::cin, std::cout, std::cerr);
  if (*list) {
    const auto table = tessaron::api::buildCommandTable();
    if (listJson) {
      std::cout << tessaron::api::catalogueJson(table).dump(2) << "\n";
    } else {
      for (const auto& name : table.names()) std::cout << name << "\n";
    }
    return 0;
  }
  return 0;
}
