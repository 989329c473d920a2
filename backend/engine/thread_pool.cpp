#include "thread_pool.h"

#include "dravo_log.h"

#include <algorithm>
#include <new>

int ThreadPool::DefaultWorkerCount() {
    const unsigned processors = std::thread::hardware_concurrency();
    return static_cast<int>(std::min(std::max(processors, 1u), 4u));
}

ThreadPool::ThreadPool(WindowFunction window, ReleaseFunction release, int workerCount)
    : m_window(window), m_release(release) {
    for (int i = 0; i < workerCount; ++i) {
        try {
            m_workers.emplace_back(&ThreadPool::DoImageProcessThread, this);
        } catch (const std::exception&) {
            WriteLog(LOG_ERROR, "ThreadPool", "failed to create a worker");
            break;  // run with the workers we have
        }
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutdown = true;
    }
    m_changed.notify_all();
    for (auto& worker : m_workers) worker.join();
    for (Task* task : m_tasks) {
        if (m_release && task->argument) m_release(task->argument);
        delete task;
    }
    m_tasks.clear();
}

void ThreadPool::AddTaskToThreadPool(TaskFunction function, void* argument) {
    WriteLog(LOG_DEBUG, "AddTaskToThreadPool", "start");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shutdown) return;
        Task* task = new (std::nothrow) Task{function, argument, TASK_QUEUED, 0};
        if (!task) {
            WriteLog(LOG_ERROR, "AddTaskToThreadPool", "stpTask == NULL");
            return;
        }
        m_tasks.push_back(task);
        ++m_pending;
    }
    m_changed.notify_all();
    WriteLog(LOG_DEBUG, "AddTaskToThreadPool", "end");
}

// Called with the lock held: the first queued task, when the window allows.
ThreadPool::Task* ThreadPool::NextRunnableTask() {
    if (m_pending == 0 || m_tasks.empty()) return nullptr;
    const int window = m_window ? m_window(m_tasks.front()->argument) : 1 << 30;
    int ahead = 0;
    for (Task* task : m_tasks) {
        if (task->state == TASK_QUEUED) return ahead < window ? task : nullptr;
        ++ahead;
    }
    return nullptr;
}

void ThreadPool::DoImageProcessThread() {
    WriteLog(LOG_DEBUG, "DoImageProcessThread", "start");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        Task* task = nullptr;
        m_changed.wait(lock, [&] { return m_shutdown || (task = NextRunnableTask()) != nullptr; });
        if (m_shutdown) return;
        --m_pending;
        task->state = TASK_RUNNING;
        lock.unlock();
        const uint32_t result = task->function(task->argument);
        lock.lock();
        task->result = result;
        task->state = TASK_FINISHED;
        m_changed.notify_all();
    }
}

ThreadPool::HeadTask ThreadPool::PeekHead() {
    std::lock_guard<std::mutex> lock(m_mutex);
    HeadTask head;
    if (m_tasks.empty()) return head;
    head.present = true;
    head.state = m_tasks.front()->state;
    head.result = m_tasks.front()->result;
    head.argument = m_tasks.front()->argument;
    return head;
}

void* ThreadPool::TakeFinishedHead() {
    void* argument = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_tasks.empty() || m_tasks.front()->state != TASK_FINISHED) return nullptr;
        Task* task = m_tasks.front();
        m_tasks.erase(m_tasks.begin());
        argument = task->argument;
        delete task;
    }
    m_changed.notify_all();  // the window moved
    return argument;
}

void ThreadPool::WaitForChange(std::chrono::microseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, timeout);
}

ThreadPool::HeadTask ThreadPool::WaitForFinishedHead(const std::function<bool()>& noMoreTasks) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] {
        if (m_shutdown) return true;
        return m_tasks.empty() ? noMoreTasks() : m_tasks.front()->state == TASK_FINISHED;
    });
    HeadTask head;
    if (m_tasks.empty() || m_shutdown) return head;
    head.present = true;
    head.state = m_tasks.front()->state;
    head.result = m_tasks.front()->result;
    head.argument = m_tasks.front()->argument;
    return head;
}

void ThreadPool::WakeWaiters() {
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_changed.notify_all();
}

bool ThreadPool::IsEmpty() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.empty();
}
