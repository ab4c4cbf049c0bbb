#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace delivery::trace {

// Writes texts on a thread of its own, in exactly the order they were posted, whichever thread
// posts them: a reader of the stream that does not keep up holds up this thread, never the
// one posting. Nothing is dropped; what was posted stays queued until it is written.
class OrderedWriter {
public:
    using Write = std::function<void(int stream, std::string_view text)>;

    explicit OrderedWriter(Write write);
    // Writes what is still queued, as finish() does.
    ~OrderedWriter();
    OrderedWriter(const OrderedWriter&) = delete;
    OrderedWriter& operator=(const OrderedWriter&) = delete;

    void post(int stream, std::string text);
    // Waits until everything posted before the call is written. Gives up, yielding false, when
    // nothing was written for `patience`: the reader has stopped reading.
    bool flush(std::chrono::milliseconds patience);
    // Flushes, then stops the thread. A thread still stuck in a write after `patience` is left
    // to the process's end. Later posts are written at once, on the posting thread.
    void finish(std::chrono::milliseconds patience);

private:
    struct Queue;  // shared with the thread, which may outlive this object (see finish())

    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

}  // namespace delivery::trace
