/*
 * Checks a queue that runs jobs on one worker thread. submit returns a future with the job's
 * answer, settle waits for the jobs handed in so far, and destroying the queue finishes what is
 * left.
 */
#include "session/darkroom.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>

using namespace pixolancer;

TEST(Darkroom, RunsJobsOneAtATimeInTheirOrderOnItsOwnThread) {
    Darkroom darkroom;
    std::string order;
    std::thread::id worker;
    std::vector<std::future<bool>> answers;
    for (char c : std::string("abcde"))
        answers.push_back(darkroom.submit([&, c] {
            // worker and order need no lock: jobs never overlap, and the test reads both only
            // after settle().
            if (worker == std::thread::id())
                worker = std::this_thread::get_id();
            order += c;
            return worker == std::this_thread::get_id();
        }));
    darkroom.settle();
    EXPECT_EQ(order, "abcde");
    EXPECT_NE(worker, std::this_thread::get_id());
    for (auto& answer : answers)
        EXPECT_TRUE(answer.get());
}

TEST(Darkroom, AJobThatThrowsAnswersFalseAndTheNextOneStillRuns) {
    Darkroom darkroom;
    auto failed = darkroom.submit([]() -> bool { throw std::runtime_error("no frame"); });
    auto next = darkroom.submit([] { return true; });
    EXPECT_FALSE(failed.get());
    EXPECT_TRUE(next.get());
}

TEST(Darkroom, EndingRunsTheJobsAlreadyHandedIn) {
    int ran = 0;
    {
        Darkroom darkroom;
        // The futures are dropped, so only the destructor at the closing brace waits for the jobs.
        for (int i = 0; i < 3; ++i)
            darkroom.submit([&] { return ++ran > 0; });
    }
    EXPECT_EQ(ran, 3);
}
