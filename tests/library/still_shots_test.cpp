/*
 * Runs StillShots with a taking and a reporting callback that each throw for one path, and checks
 * which shots get reported and in what order.
 */
#include "session/still_shots.h"

#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pixolancer;
using namespace std::chrono_literals;

// A shot whose taking or reporting throws has failed; the worker lives on
// and takes the shots after it.
TEST(StillShots, AShotThatThrowsFailsAloneAndTheWorkerGoesOn) {
    std::mutex mutex;
    std::vector<std::string> reported;
    StillShots shots(
        [](const std::string& path) {
            if (path == "out-of-memory.jpg")
                throw std::bad_alloc();
            return true;
        },
        [&](const std::string& path) {
            if (path == "report-fails.jpg")
                throw std::runtime_error("callback");
            std::lock_guard lock(mutex);
            reported.push_back(path);
        },
        1ms);

    // Each failing shot is followed by a good one, so a worker stopped by either exception would
    // leave a path out of `reported`.
    for (const char* path : {"out-of-memory.jpg", "first.jpg", "report-fails.jpg", "second.jpg"})
        ASSERT_TRUE(shots.ask(path));
    // Has to come before `reported` is read below, which happens without the mutex.
    shots.finish();

    EXPECT_EQ(reported, (std::vector<std::string>{"first.jpg", "second.jpg"}));
}
