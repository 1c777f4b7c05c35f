// The picture options the station sets, read by the capture thread for every
// frame and by every photograph: one copy, behind a lock.
#pragma once

#include "picture/picture_options.h"

#include <functional>
#include <mutex>

namespace pixolancer {

class OptionStore {
public:
    PictureOptions snapshot() const {
        std::lock_guard lock(mutex_);
        return options_;
    }

    void change(const std::function<void(PictureOptions&)>& edit) {
        std::lock_guard lock(mutex_);
        edit(options_);
    }

private:
    mutable std::mutex mutex_;
    PictureOptions options_;
};

} // namespace pixolancer
