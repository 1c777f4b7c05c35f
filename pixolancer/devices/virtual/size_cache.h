// What a virtual camera keeps rendered for the frame sizes it was last asked
// for (a preview size, a full size, a spare), most recently used first.
#pragma once

#include <cstddef>
#include <exception>
#include <future>
#include <list>
#include <mutex>
#include <opencv2/core.hpp>
#include <utility>

namespace pixolancer {

template <typename T> class SizeCache {
public:
    explicit SizeCache(std::size_t kept) : kept_(kept) {}

    // The entry for `size`, made by `make(size)` when there is none. `make`
    // runs without the lock, so that a full-size render does not stall the
    // preview; a thread asking for a size being made waits for that one
    // rather than making it again (a 13 MP render twice at once doubles the
    // wait of the first photograph). When `make` throws, every asker gets
    // the exception and the next one tries again.
    template <typename Make> T get(cv::Size size, const Make& make) {
        std::promise<T> promise;
        std::shared_future<T> entry;
        {
            std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->first == size) {
                    entries_.splice(entries_.begin(), entries_, it);
                    entry = it->second;
                    break;
                }
            }
            if (!entry.valid()) {
                entries_.emplace_front(size, promise.get_future().share());
                if (entries_.size() > kept_)
                    entries_.pop_back();
            }
        }
        if (entry.valid())
            return entry.get();
        try {
            T made = make(size);
            promise.set_value(made);
            return made;
        } catch (...) {
            forget(size);
            promise.set_exception(std::current_exception());
            throw;
        }
    }

private:
    void forget(cv::Size size) {
        std::lock_guard lock(mutex_);
        entries_.remove_if([&](const auto& entry) { return entry.first == size; });
    }

    const std::size_t kept_;
    std::mutex mutex_;
    std::list<std::pair<cv::Size, std::shared_future<T>>> entries_;
};

} // namespace pixolancer
