#include "storage/sqlite/connection_pool.h"

namespace delivery::sqlite {

ConnectionPool::ConnectionPool(std::string path, size_t maxSize)
    : path_(std::move(path)), maxSize_(maxSize == 0 ? 1 : maxSize) {}

ConnectionPool::Lease::~Lease() {
    if (connection_) pool_->release(std::move(connection_));
}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty() || opened_ < maxSize_; });
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(connection));
    }
    ++opened_;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<Connection>(path_));
    } catch (...) {
        lock.lock();
        --opened_;
        available_.notify_one();
        throw;
    }
}

void ConnectionPool::release(std::unique_ptr<Connection> connection) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
    }
    available_.notify_one();
}

}  // namespace delivery::sqlite
