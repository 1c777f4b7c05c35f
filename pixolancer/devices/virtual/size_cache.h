// What a virtual camera keeps rendered for the frame sizes it was last asked
// for (a preview size, a full size, a spare), most recently used first.
#pragma once

#include <cstddef>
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
    // preview; two threads asking for the same new size both make it.
    template <typename Make> T get(cv::Size size, const Make& make) {
        {
            std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->first == size) {
                    entries_.splice(entries_.begin(), entries_, it);
                    return it->second;
                }
            }
        }
        T made = make(size);
        std::lock_guard lock(mutex_);
        entries_.emplace_front(size, made);
        if (entries_.size() > kept_)
            entries_.pop_back();
        return made;
    }

private:
    const std::size_t kept_;
    std::mutex mutex_;
    std::list<std::pair<cv::Size, T>> entries_;
};

} // namespace pixolancer
