#pragma once
// Runs work on the GUI thread and waits for its result. Widgets, dialogs and windows
// may only be touched there, while commands arrive on worker threads.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessaron::host {

template <typename F>
auto onGuiThread(F&& f) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  auto* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) return f();
  std::exception_ptr error;
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(
        app,
        [&] {
          try {
            f();
          } catch (...) {
            error = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<R> result;
    QMetaObject::invokeMethod(
        app,
        [&] {
          try {
            result.emplace(f());
          } catch (...) {
            error = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}

}  // namespace tessaron::host
