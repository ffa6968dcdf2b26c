/*
 * Runs tasks on the link's clock, one pending at a time. Each run owns a fresh token_, and its
 * tasks hold it weakly: stop() or a restart drops the token, and a late task that finds another
 * one returns.
 */
#include "ticker.h"

#include <algorithm>

namespace trelvano::ble::sim {

void Ticker::every(FirmwareLink& link, uint32_t perSecond, std::function<bool(uint64_t)> onTick) {
    stop();
    link_ = &link;
    token_ = std::make_shared<const int>(0);
    start_ = link.now();
    perSecond_ = perSecond;
    onTick_ = std::move(onTick);
    scheduleTick(1);
}

void Ticker::once(FirmwareLink& link, Micros delay, std::function<void()> task) {
    stop();
    link_ = &link;
    token_ = std::make_shared<const int>(0);
    std::weak_ptr<const int> run = token_;
    task_ = link.schedule(delay, [this, run, task = std::move(task)] {
        if (run.expired() || run.lock() != token_) return;
        task_ = 0;
        token_.reset();
        task();
    });
}

void Ticker::stop() {
    if (!token_) return;
    token_.reset();
    if (task_ != 0) link_->cancel(task_);  // 0: the task is running now
    task_ = 0;
}

void Ticker::scheduleTick(uint64_t tick) {
    // Counted from start_, so rounding never adds up: at 60 per second, ticks 1, 2 and 3 fall due
    // at 16666, 33333 and 50000.
    const Micros due = start_ + Micros(static_cast<int64_t>(tick * 1000000 / perSecond_));
    const Micros delay = std::max(Micros(0), due - link_->now());
    std::weak_ptr<const int> run = token_;
    task_ = link_->schedule(delay, [this, run, tick] {
        const std::shared_ptr<const int> current = run.lock();
        if (!current || current != token_) return;
        task_ = 0;
        if (!onTick_(tick)) {
            // onTick_ may have started another run, whose token must stay.
            if (token_ == current) token_.reset();
            return;
        }
        if (token_ == current) scheduleTick(tick + 1);
    });
}

}  // namespace trelvano::ble::sim
