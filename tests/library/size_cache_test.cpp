#include "devices/virtual/size_cache.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using pixolancer::SizeCache;

namespace {

const cv::Size kFull{4208, 3120};

// A make that counts its runs and, when asked to, holds on until released:
// a full-size render in progress.
struct HeldMake {
    std::atomic<int> runs{0};
    std::promise<void> started;
    std::shared_future<void> release;

    int operator()(cv::Size size) {
        if (++runs == 1) {
            started.set_value();
            release.wait();
        }
        return size.width;
    }
};

} // namespace

TEST(SizeCache, AskerOfASizeBeingMadeWaitsForItInsteadOfMakingItAgain) {
    SizeCache<int> cache(3);
    std::promise<void> release;
    HeldMake make;
    make.release = release.get_future().share();
    auto first = std::async(std::launch::async, [&] { return cache.get(kFull, std::ref(make)); });
    make.started.get_future().wait();
    auto second = std::async(std::launch::async, [&] { return cache.get(kFull, std::ref(make)); });
    // Give the second asker time to arrive while the first one is still making.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
    EXPECT_EQ(first.get(), kFull.width);
    EXPECT_EQ(second.get(), kFull.width);
    EXPECT_EQ(make.runs, 1);
}

TEST(SizeCache, AFailedMakeReachesItsAskerAndTheNextAskerMakesAgain) {
    SizeCache<int> cache(3);
    int runs = 0;
    const auto failing = [&](cv::Size) -> int {
        ++runs;
        throw std::runtime_error("out of memory");
    };
    EXPECT_THROW(cache.get(kFull, failing), std::runtime_error);
    EXPECT_EQ(cache.get(kFull, [&](cv::Size size) { return ++runs, size.height; }), kFull.height);
    EXPECT_EQ(runs, 2);
}

TEST(SizeCache, KeepsTheSizesLastAskedFor) {
    SizeCache<int> cache(2);
    int runs = 0;
    const auto make = [&](cv::Size size) { return ++runs, size.width; };
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720), cv::Size(640, 480)})
        cache.get(size, make);
    EXPECT_EQ(runs, 2);     // 640 x 480 came from the cache
    cache.get(kFull, make); // pushes out 1280 x 720, the least recently used
    cache.get(cv::Size(640, 480), make);
    EXPECT_EQ(runs, 3);
    cache.get(cv::Size(1280, 720), make);
    EXPECT_EQ(runs, 4);
}
