// The page workers: a FIFO list of tasks run by min(processors, 4) threads.
// Workers never remove tasks; the collector takes finished tasks from the
// head only, which keeps pages in scan order whatever order they finish in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThreadPool {
public:
    using TaskFunction = uint32_t (*)(void* argument);
    // How many tasks may be running or waiting for collection ahead of the
    // first queued one, given the head task's argument (may be null).
    using WindowFunction = int (*)(void* headArgument);
    // Frees the argument of a task still in the list when the pool goes.
    using ReleaseFunction = void (*)(void* argument);

    enum TaskState : uint32_t { TASK_QUEUED = 0, TASK_RUNNING = 1, TASK_FINISHED = 2 };

    struct HeadTask {
        bool present = false;
        TaskState state = TASK_QUEUED;
        uint32_t result = 0;
        void* argument = nullptr;
    };

    static int DefaultWorkerCount();

    ThreadPool(WindowFunction window, ReleaseFunction release, int workerCount = DefaultWorkerCount());
    virtual ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void AddTaskToThreadPool(TaskFunction function, void* argument);

    HeadTask PeekHead();
    // Unlinks a finished head task and returns its argument; null otherwise.
    void* TakeFinishedHead();
    // Waits until the list changes (a task added, finished or taken) or the
    // time passes.
    void WaitForChange(std::chrono::microseconds timeout);
    // Waits until the head task has finished, or until the list is empty
    // and `noMoreTasks()` holds; returns the head then (not present in the
    // second case). `noMoreTasks` is checked under the pool's lock: whoever
    // makes it true calls WakeWaiters afterwards, so no wake-up is lost.
    HeadTask WaitForFinishedHead(const std::function<bool()>& noMoreTasks);
    // Makes the waiters look again after a change outside the list.
    void WakeWaiters();
    bool IsEmpty();

    int WorkerCount() const { return static_cast<int>(m_workers.size()); }

private:
    struct Task {
        TaskFunction function;
        void* argument;
        TaskState state;
        uint32_t result;
    };

    void DoImageProcessThread();
    Task* NextRunnableTask();

    WindowFunction m_window;
    ReleaseFunction m_release;
    std::vector<std::thread> m_workers;
    std::vector<Task*> m_tasks;  // oldest first
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_pending = 0;
    bool m_shutdown = false;
};
