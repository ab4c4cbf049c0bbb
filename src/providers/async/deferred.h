#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace delivery::async {

// The value of an operation that yields nothing. (QCoro reserves std::monostate.)
struct Unit {};

// A one-shot result that a callback-driven operation settles later and that a coroutine
// co_awaits. Settling resumes the waiting coroutine right away, on the caller's thread, so
// producers settle only from the event loop, never from inside a library callback.
template <typename T>
class Deferred {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool settled = false;
    };

public:
    Deferred() : state_(std::make_shared<State>()) {}

    bool settled() const { return state_->settled; }

    void resolve(T value) {
        if (state_->settled) return;
        state_->value.emplace(std::move(value));
        settle();
    }

    void reject(std::exception_ptr error) {
        if (state_->settled) return;
        state_->error = std::move(error);
        settle();
    }

    template <typename E>
    void reject(E error) {
        reject(std::make_exception_ptr(std::move(error)));
    }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->settled; }
            void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
            T await_resume() {
                if (state->error) std::rethrow_exception(state->error);
                return std::move(*state->value);
            }
        };
        return Awaiter{state_};
    }

private:
    void settle() {
        state_->settled = true;
        // Keep the state alive while the coroutine runs: it may drop its last reference.
        auto keep = state_;
        if (auto waiter = std::exchange(keep->waiter, {})) waiter.resume();
    }

    std::shared_ptr<State> state_;
};

}  // namespace delivery::async
