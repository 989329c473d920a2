#include "locks.h"
#include "thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Job {
    int index;
    int delayMs;
    std::atomic<int>* running;
    std::atomic<int>* maxRunning;
};

std::atomic<int> g_started{0};

uint32_t RunJob(void* argument) {
    ++g_started;
    Job* job = static_cast<Job*>(argument);
    const int now = ++*job->running;
    int seen = job->maxRunning->load();
    while (now > seen && !job->maxRunning->compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(job->delayMs));
    --*job->running;
    return job->index == 13 ? 0xD0000003u : 0u;
}

std::atomic<int> g_released{0};
void ReleaseJob(void* argument) {
    ++g_released;
    delete static_cast<Job*>(argument);
}

int WideWindow(void*) { return 1000; }
int WindowOfTwo(void*) { return 2; }

// Waits for `condition`, at most a minute (a bound for a hang).
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Collects finished tasks from the head, as the scan engine does.
void* Collect(ThreadPool& pool) {
    for (;;) {
        const ThreadPool::HeadTask head = pool.PeekHead();
        if (head.present && head.state == ThreadPool::TASK_FINISHED) return pool.TakeFinishedHead();
        pool.WaitForChange(1ms);
    }
}

TEST(ThreadPoolTest, DeliversInScanOrderWhateverOrderWorkersFinish) {
    std::atomic<int> running{0}, maxRunning{0};
    ThreadPool pool(WideWindow, ReleaseJob, 4);
    std::mt19937 random(7);
    constexpr int kPages = 60;
    for (int i = 0; i < kPages; ++i) {
        pool.AddTaskToThreadPool(RunJob, new Job{i, static_cast<int>(random() % 6), &running, &maxRunning});
    }
    for (int i = 0; i < kPages; ++i) {
        Job* job = static_cast<Job*>(Collect(pool));
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->index, i);
        delete job;
    }
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_LE(maxRunning.load(), 4);
    EXPECT_GE(maxRunning.load(), 2) << "workers ran side by side";
}

TEST(ThreadPoolTest, WindowBoundsPagesAheadOfDelivery) {
    std::atomic<int> running{0}, maxRunning{0};
    g_started = 0;
    ThreadPool pool(WindowOfTwo, ReleaseJob, 4);
    for (int i = 0; i < 6; ++i) pool.AddTaskToThreadPool(RunJob, new Job{i, 0, &running, &maxRunning});
    // Both pages of the window started and the head done; a pool that
    // ignored the window would start a third meanwhile (the short grace only
    // gives it the chance: the count is checked after the events).
    ASSERT_TRUE(WaitFor([] { return g_started.load() >= 2; }));
    ASSERT_TRUE(WaitFor([&] { return pool.PeekHead().state == ThreadPool::TASK_FINISHED; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(g_started.load(), 2) << "two pages in flight, none collected";
    // Nothing collected: only two tasks may have run.
    ThreadPool::HeadTask head = pool.PeekHead();
    ASSERT_TRUE(head.present);
    EXPECT_EQ(head.state, ThreadPool::TASK_FINISHED);
    delete static_cast<Job*>(pool.TakeFinishedHead());
    delete static_cast<Job*>(Collect(pool));
    // Each collection lets one more run.
    Job* third = static_cast<Job*>(Collect(pool));
    EXPECT_EQ(third->index, 2);
    delete third;
    ASSERT_TRUE(WaitFor([] { return g_started.load() >= 5; }));
    std::this_thread::sleep_for(20ms);  // the same grace for a sixth
    EXPECT_EQ(g_started.load(), 5);
}

TEST(ThreadPoolTest, FailedTaskStaysAtTheHeadWithItsResult) {
    std::atomic<int> running{0}, maxRunning{0};
    ThreadPool pool(WideWindow, ReleaseJob, 2);
    pool.AddTaskToThreadPool(RunJob, new Job{13, 0, &running, &maxRunning});
    while (pool.PeekHead().state != ThreadPool::TASK_FINISHED) pool.WaitForChange(1ms);
    EXPECT_EQ(pool.PeekHead().result, 0xD0000003u);
    EXPECT_TRUE(pool.PeekHead().present);
}

// The start waits on the pool instead of polling: it is woken when the head
// finishes, and when the list is empty and the scan thread says no task will
// come (a lost wake-up would hang here).
TEST(ThreadPoolTest, AWaitingCollectorWakesForTheFinishedHeadOrWhenNoTaskWillCome) {
    std::atomic<int> running{0}, maxRunning{0};
    ThreadPool pool(WideWindow, ReleaseJob, 2);
    pool.AddTaskToThreadPool(RunJob, new Job{3, 10, &running, &maxRunning});
    pool.AddTaskToThreadPool(RunJob, new Job{13, 0, &running, &maxRunning});
    const ThreadPool::HeadTask head = pool.WaitForFinishedHead([] { return true; });
    ASSERT_TRUE(head.present) << "a task in the list is waited for, whatever the predicate says";
    EXPECT_EQ(head.state, ThreadPool::TASK_FINISHED);
    EXPECT_EQ(static_cast<Job*>(head.argument)->index, 3) << "the head, not the task that finished first";
    delete static_cast<Job*>(pool.TakeFinishedHead());
    const ThreadPool::HeadTask failed = pool.WaitForFinishedHead([] { return true; });
    EXPECT_EQ(failed.result, 0xD0000003u);
    delete static_cast<Job*>(pool.TakeFinishedHead());

    std::atomic<bool> ended{false};
    std::thread scanThread([&] {
        std::this_thread::sleep_for(20ms);
        ended = true;
        pool.WakeWaiters();
    });
    const ThreadPool::HeadTask none = pool.WaitForFinishedHead([&] { return ended.load(); });
    EXPECT_FALSE(none.present);
    EXPECT_TRUE(ended.load());
    scanThread.join();
}

TEST(ThreadPoolTest, DestructorJoinsWorkersAndFreesEveryRecord) {
    std::atomic<int> running{0}, maxRunning{0};
    g_released = 0;
    {
        ThreadPool pool(WindowOfTwo, ReleaseJob, 4);
        for (int i = 0; i < 8; ++i) pool.AddTaskToThreadPool(RunJob, new Job{i, 20, &running, &maxRunning});
        std::this_thread::sleep_for(5ms);  // some running, some queued
    }
    EXPECT_EQ(g_released.load(), 8);
    EXPECT_EQ(running.load(), 0) << "every running task finished before the pool went";
}

TEST(ThreadPoolTest, WorkerCountIsProcessorsUpToFour) {
    const int expected = std::min(std::max<int>(std::thread::hardware_concurrency(), 1), 4);
    EXPECT_EQ(ThreadPool::DefaultWorkerCount(), expected);
    ThreadPool one(WideWindow, ReleaseJob, 1);
    EXPECT_EQ(one.WorkerCount(), 1);
}

TEST(LocksTest, RecursiveLockCountsNesting) {
    CThreadLock lock;
    EXPECT_EQ(lock.LockCount(), 0);
    lock.Lock();
    lock.Lock();
    EXPECT_EQ(lock.LockCount(), 2);
    int seenByOther = -1;
    std::thread other([&] { seenByOther = lock.LockCount(); });
    other.join();
    EXPECT_EQ(seenByOther, 0);
    lock.Unlock();
    EXPECT_EQ(lock.LockCount(), 1);
    lock.Unlock();
    EXPECT_EQ(lock.LockCount(), 0);
}

}  // namespace
