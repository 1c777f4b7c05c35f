#include "image_allocator.h"

#include "jpeg/huge_pages.h"

#include <mutex>
#include <opencv2/core.hpp>

namespace pixolancer {

namespace {

// OpenCV's own allocator, asking for huge pages for what it has just made;
// freeing stays with OpenCV's allocator, which every image it made names.
class HugePageAllocator final : public cv::MatAllocator {
public:
    explicit HugePageAllocator(cv::MatAllocator* standard) : standard_(standard) {}
    // Images made while the process's static objects go use OpenCV's own.
    ~HugePageAllocator() override {
        if (cv::Mat::getDefaultAllocator() == this)
            cv::Mat::setDefaultAllocator(standard_);
    }

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        cv::UMatData* made = standard_->allocate(dims, sizes, type, data, step, flags, usage);
        if (made != nullptr && data == nullptr)
            adviseHugePages(made->origdata, made->size);
        return made;
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag flags,
                  cv::UMatUsageFlags usage) const override {
        return standard_->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData* data) const override { standard_->deallocate(data); }

private:
    cv::MatAllocator* const standard_;
};

} // namespace

void useHugePagesForBigPictures() {
    static HugePageAllocator allocator(cv::Mat::getStdAllocator());
    static std::once_flag installed;
    std::call_once(installed, [] { cv::Mat::setDefaultAllocator(&allocator); });
}

} // namespace pixolancer
