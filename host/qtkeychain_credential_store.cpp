/*
 * Implements the credential store with QtKeychain jobs. Each method builds a write, read or delete
 * job for one service and account. runJob starts that job on the application's thread and blocks
 * on a promise until the job's finished signal fills in an Outcome. Errors become CredentialError:
 * Stage::Entry when no back end exists, Stage::Action otherwise. A missing entry is not an error:
 * get answers nullopt and remove returns quietly. The mutex holds each call for its whole wait, so
 * jobs never overlap.
 */
#include "host/qtkeychain_credential_store.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <functional>
#include <future>

namespace tessaron::host {

namespace {

// What a finished job reports: its error code, its error text, and the stored bytes, which only a
// read job fills.
struct Outcome {
  QKeychain::Error error = QKeychain::NoError;
  std::string message;
  QByteArray data;
};

// Starts the job built by `make` on the GUI thread and waits for it to finish.
Outcome runJob(const std::function<QKeychain::Job*()>& make) {
  auto* app = QCoreApplication::instance();
  // Without a QCoreApplication no job can run, so this fails at the Entry stage before anything is
  // started.
  if (app == nullptr)
    throw keys::CredentialError(keys::CredentialError::Stage::Entry, "the credential store needs a running application");
  // The promise is shared because the start lambda is copied into the queued call, and the
  // finished handler is copied again. All of these copies must set the same promise.
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  auto start = [make, promise] {
    QKeychain::Job* job = make();
    // The job deletes itself after emitting finished, so nobody here owns it.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* j) {
      Outcome o{j->error(), j->errorString().toStdString(), {}};
      if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j)) o.data = read->binaryData();
      promise->set_value(std::move(o));
    });
    job->start();
  };
  // Queuing to the application thread from that same thread would never run while future.get()
  // blocks it. So the job starts directly and a local loop processes events, waiting up to 50 ms
  // per round, until the promise is set.
  if (QThread::currentThread() == app->thread()) {
    // Already on the GUI thread (tests): spin a local loop until the job is done.
    start();
    QEventLoop loop;
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
  } else {
    // From any other thread the start is queued to the application thread, and the caller blocks
    // in future.get() below.
    QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
  }
  return future.get();
}

[[noreturn]] void raise(const Outcome& o) {
  // Only a missing back end or an unimplemented operation counts as an Entry failure. Every other
  // error, including access denied, is an Action failure.
  const bool entry = o.error == QKeychain::NoBackendAvailable || o.error == QKeychain::NotImplemented;
  throw keys::CredentialError(entry ? keys::CredentialError::Stage::Entry : keys::CredentialError::Stage::Action,
                              o.message);
}

}  // namespace

void QtKeychainCredentialStore::set(const std::string& service, const std::string& account, std::string_view secret) {
  std::lock_guard lock(mutex_);
  const auto qservice = QString::fromStdString(service);
  const auto key = QString::fromStdString(account);
  // Stored as text (UTF-8), as other tools of the platform expect a generic password.
  const QByteArray bytes(secret.data(), static_cast<qsizetype>(secret.size()));
  // Locals are captured by reference; runJob only returns after the job has finished and has no
  // further use for them.
  const auto o = runJob([&]() -> QKeychain::Job* {
    auto* job = new QKeychain::WritePasswordJob(qservice);
    job->setKey(key);
    job->setTextData(QString::fromUtf8(bytes));
    return job;
  });
  if (o.error != QKeychain::NoError) raise(o);
}

std::optional<std::string> QtKeychainCredentialStore::get(const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  const auto qservice = QString::fromStdString(service);
  const auto key = QString::fromStdString(account);
  const auto o = runJob([&]() -> QKeychain::Job* {
    auto* job = new QKeychain::ReadPasswordJob(qservice);
    job->setKey(key);
    return job;
  });
  // A missing entry is the normal "nothing stored" answer, not a failure.
  if (o.error == QKeychain::EntryNotFound) return std::nullopt;
  if (o.error != QKeychain::NoError) raise(o);
  // The secret was written as UTF-8 text, so a UTF-8 secret reads back as the same bytes.
  return o.data.toStdString();
}

void QtKeychainCredentialStore::remove(const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  const auto qservice = QString::fromStdString(service);
  const auto key = QString::fromStdString(account);
  const auto o = runJob([&]() -> QKeychain::Job* {
    auto* job = new QKeychain::DeletePasswordJob(qservice);
    job->setKey(key);
    return job;
  });
  // Removing an entry that doesn't exist succeeds, so remove can be repeated.
  if (o.error == QKeychain::EntryNotFound) return;
  if (o.error != QKeychain::NoError) raise(o);
}

}  // namespace tessaron::host
