// Thin wrappers of POSIX mutexes used by the controller and the worker pool.
#pragma once

#include <pthread.h>

class CMutexAttribute {
public:
    CMutexAttribute() { pthread_mutexattr_init(&m_attribute); }
    virtual ~CMutexAttribute() { pthread_mutexattr_destroy(&m_attribute); }
    CMutexAttribute(const CMutexAttribute&) = delete;
    CMutexAttribute& operator=(const CMutexAttribute&) = delete;

    int SetType(int kind) { return pthread_mutexattr_settype(&m_attribute, kind); }
    const pthread_mutexattr_t* GetAttribute() const { return &m_attribute; }

private:
    pthread_mutexattr_t m_attribute;
};

class CLock {
public:
    virtual ~CLock() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual int LockCount() = 0;
};

class CLockByMutex : public CLock {
public:
    CLockByMutex() = default;
    ~CLockByMutex() override;
    CLockByMutex(const CLockByMutex&) = delete;
    CLockByMutex& operator=(const CLockByMutex&) = delete;

    void Lock() override;
    void Unlock() override;
    // How many times the calling thread holds the mutex now.
    int LockCount() override;
    int SetAttribute(const CMutexAttribute& attribute);
    pthread_mutex_t* GetLock() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;
    // Kept beside the mutex: only the owning thread changes or reads it.
    pthread_t m_owner{};
    int m_depth = 0;
};

// A recursive mutex.
class CThreadLock : public CLockByMutex {
public:
    CThreadLock();
    ~CThreadLock() override = default;
};

// Scoped holder of a CLock.
class CLockGuard {
public:
    explicit CLockGuard(CLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CLockGuard() { m_lock.Unlock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CLock& m_lock;
};
