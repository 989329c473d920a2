/*
 * Keeps an owner and a depth beside a pthread mutex, so that a thread can ask how often it holds
 * the lock. Lock updates both after acquiring, and Unlock lowers the depth before releasing.
 */
#include "locks.h"

#include "dravo_log.h"

CLockByMutex::~CLockByMutex() { pthread_mutex_destroy(&m_mutex); }

void CLockByMutex::Lock() {
    WriteLog(LOG_DEBUG, "CLockByMutex::Lock", "start");
    pthread_mutex_lock(&m_mutex);
    m_owner = pthread_self();
    ++m_depth;
    WriteLog(LOG_DEBUG, "CLockByMutex::Lock", "end");
}

void CLockByMutex::Unlock() {
    WriteLog(LOG_DEBUG, "CLockByMutex::Unlock", "start");
    if (m_depth > 0 && pthread_equal(m_owner, pthread_self())) --m_depth;
    pthread_mutex_unlock(&m_mutex);
    WriteLog(LOG_DEBUG, "CLockByMutex::Unlock", "end");
}

int CLockByMutex::LockCount() {
    // Only meaningful for the owner; another thread sees 0.
    if (pthread_mutex_trylock(&m_mutex) != 0) return 0;
    const int held = (m_depth > 0 && pthread_equal(m_owner, pthread_self())) ? m_depth : 0;
    // Gives back the extra level trylock took; the depth was never raised for it.
    pthread_mutex_unlock(&m_mutex);
    return held;
}

int CLockByMutex::SetAttribute(const CMutexAttribute& attribute) {
    return pthread_mutex_init(&m_mutex, attribute.GetAttribute());
}

CThreadLock::CThreadLock() {
    CMutexAttribute attribute;
    // Lets the owner lock again without deadlock.
    attribute.SetType(PTHREAD_MUTEX_RECURSIVE);
    SetAttribute(attribute);
}
