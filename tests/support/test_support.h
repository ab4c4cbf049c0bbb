#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>
#include <QTest>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "providers/trace/trace.h"

namespace delivery::testing {

// JSON written with single quotes in test tables, for readability: {'a': 'x'}.
inline QByteArray jq(const char* singleQuoted) {
    QByteArray text(singleQuoted);
    text.replace('\'', '"');
    return text;
}
inline std::string jqs(const char* singleQuoted) { return jq(singleQuoted).toStdString(); }

namespace detail {
template <typename T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value.emplace(true);
        } else {
            out->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
}  // namespace detail

// Runs the event loop until the task finishes and yields its result or rethrows its error.
// (QCoro::waitFor never returns when the task throws.)
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto out = std::make_shared<detail::Outcome<T>>();
    detail::settle(std::move(task), out);
    if (!out->done) (void)QTest::qWaitFor([&] { return out->done; }, timeoutMs);
    if (!out->done) throw std::runtime_error("timed out waiting for a task");
    if (out->error) std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>) return std::move(*out->value);
}

// Collects every trace and developer-log line written while it exists.
class TraceRecorder {
public:
    TraceRecorder()
        : capture_([this](trace::Channel channel, std::string_view text) {
              (channel == trace::Channel::Stdout ? stdoutLines : devLogLines)
                  .append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
          }) {}

    QStringList stdoutLines;
    QStringList devLogLines;
    QStringList all() const { return stdoutLines + devLogLines; }

private:
    trace::Capture capture_;
};

}  // namespace delivery::testing
