/*
 * Passes posted texts through a mutex-guarded deque to one thread, which writes them first in,
 * first out. Running counts of posted and written entries tell flush() when its share is done. The
 * object and the thread both hold the queue by shared_ptr, so finish() can detach a stuck thread
 * without leaving it a dangling queue.
 */
#include "ordered_writer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

namespace delivery::trace {

struct OrderedWriter::Queue {
    struct Entry {
        int stream;
        std::string text;
    };

    explicit Queue(Write w) : write(std::move(w)) {}

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            queued.wait(lock, [this] { return stopping || !entries.empty(); });
            // Stopping alone does not end the loop: the thread leaves only once the deque is empty
            // too.
            if (entries.empty()) return;
            Entry entry = std::move(entries.front());
            entries.pop_front();
            lock.unlock();
            write(entry.stream, entry.text);
            lock.lock();
            // Counted after the write returns, so flush() does not take a text that was merely
            // popped for a written one.
            ++writtenCount;
            written.notify_all();
        }
    }

    Write write;
    std::mutex mutex;
    std::condition_variable queued;
    std::condition_variable written;
    std::deque<Entry> entries;
    std::uint64_t postedCount = 0;
    std::uint64_t writtenCount = 0;
    bool stopping = false;
};

OrderedWriter::OrderedWriter(Write write) : queue_(std::make_shared<Queue>(std::move(write))) {
    thread_ = std::thread([queue = queue_] { queue->run(); });
}

OrderedWriter::~OrderedWriter() { finish(std::chrono::seconds(5)); }

void OrderedWriter::post(int stream, std::string text) {
    std::unique_lock lock(queue_->mutex);
    if (queue_->stopping) {
        // No thread to hand it to any more.
        lock.unlock();
        queue_->write(stream, text);
        return;
    }
    queue_->entries.push_back({stream, std::move(text)});
    ++queue_->postedCount;
    lock.unlock();
    queue_->queued.notify_one();
}

bool OrderedWriter::flush(std::chrono::milliseconds patience) {
    std::unique_lock lock(queue_->mutex);
    const std::uint64_t target = queue_->postedCount;
    while (queue_->writtenCount < target) {
        const std::uint64_t before = queue_->writtenCount;
        // Patience starts anew after each written entry: with 3 entries queued and 5 s of
        // patience, flush() may take nearly 15 s and still yield true.
        const bool moved = queue_->written.wait_for(lock, patience, [&] {
            return queue_->writtenCount >= target || queue_->writtenCount != before;
        });
        if (!moved) return false;
    }
    return true;
}

void OrderedWriter::finish(std::chrono::milliseconds patience) {
    // Makes a second call harmless, such as the destructor's after an explicit finish().
    if (!thread_.joinable()) return;
    const bool flushed = flush(patience);
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
    }
    queue_->queued.notify_one();
    if (flushed) {
        thread_.join();
    } else {
        // Stuck writing to a reader that does not read; it keeps the queue alive until the
        // process ends.
        thread_.detach();
    }
}

}  // namespace delivery::trace
