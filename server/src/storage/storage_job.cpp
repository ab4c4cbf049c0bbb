/*
 * Lets one thread stop what a job waits on in another. Running publishes the job in a thread-local
 * pointer, code below it finds it through current() and registers an interrupt, and cutOff() calls
 * that interrupt under the mutex that guards registration and release.
 */
#include "storage/storage_job.h"

#include <utility>

namespace delivery {

namespace {

thread_local StorageJob* currentJob = nullptr;

}  // namespace

StorageJob* StorageJob::current() { return currentJob; }

StorageJob::Interruptible& StorageJob::Interruptible::operator=(Interruptible&& other) noexcept {
    if (this != &other) {
        release();
        job_ = std::exchange(other.job_, nullptr);
        registration_ = other.registration_;
    }
    return *this;
}

void StorageJob::Interruptible::release() {
    if (!job_) return;
    // Waits for an interrupt under way: what it stops must outlive it.
    std::lock_guard lock(job_->mutex_);
    // If registration 2 has replaced 1, releasing guard 1 must leave the interrupt of 2 in place.
    if (job_->registrations_ == registration_) job_->interrupt_ = nullptr;
    job_ = nullptr;
}

StorageJob::Interruptible StorageJob::interruptibleBy(std::function<void()> interrupt) {
    std::lock_guard lock(mutex_);
    interrupt_ = std::move(interrupt);
    return Interruptible(this, ++registrations_);
}

void StorageJob::cutOff() {
    std::lock_guard lock(mutex_);
    // The flag is set before the interrupt runs, so the stopped work already sees expired() as
    // true.
    if (cutOff_.exchange(true)) return;
    if (interrupt_) interrupt_();
}

StorageJob::Running::Running(StorageJob* job) : previous_(std::exchange(currentJob, job)) {}

StorageJob::Running::~Running() { currentJob = previous_; }

}  // namespace delivery
