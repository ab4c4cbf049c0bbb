#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <exception>
#include <utility>

namespace delivery::async {

// The top level: writes an error that nothing else caught to standard output as one line
// and lets the application go on. Cancellations at shutdown are not reported.
void reportUncaught(std::exception_ptr error) noexcept;

// Runs a plain callback (a button press, a timer) and hands whatever it throws to the top
// level: an exception must never leave a Qt slot.
template <typename F>
void runGuarded(F&& callback) noexcept {
    try {
        std::forward<F>(callback)();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

namespace detail {

template <typename T, typename F>
QCoro::Task<> awaitThen(QPointer<QObject> context, QCoro::Task<T> task, F onResult) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (context) onResult();
        } else {
            T result = co_await std::move(task);
            if (context) onResult(std::move(result));
        }
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

}  // namespace detail

// The one way to start work that nobody awaits. When the task finishes, `onResult` runs only
// if `context` still exists; a failure of the task or of `onResult` goes to the top level.
template <typename T, typename F>
void startDetached(QObject* context, QCoro::Task<T> task, F onResult) {
    // The returned task is dropped on purpose: the coroutine runs on and frees itself.
    detail::awaitThen<T, F>(QPointer<QObject>(context), std::move(task), std::move(onResult));
}

inline void startDetached(QCoro::Task<> task) {
    startDetached(nullptr, std::move(task), [] {});
}

}  // namespace delivery::async
