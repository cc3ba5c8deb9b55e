/*
 * Runs jobs either inline on the caller's thread or on one shared worker thread, depending on the
 * hand-off switch. With hand-off on, RunOnAdminThread creates the worker on first use. It passes
 * one job at a time through m_Job, m_Arg and the flags guarded by m_Mutex, then blocks until the
 * worker posts m_Result. On either path an exception from a job becomes -1, and it is logged by
 * the caller only after the worker has let go of the lock. StopAdminThread destroys the worker,
 * which leaves its loop and is joined.
 */
#include "app/AdminThread.h"

#include <atomic>
#include <exception>
#include <memory>

#include "core/ScanLogger.h"

namespace {
std::unique_ptr<CAdminThread> g_AdminThread;
std::mutex g_AdminThreadMutex;
std::atomic<bool> g_HandOff{false};
}  // namespace

CAdminThread::CAdminThread() : m_Thread([this] { Entry(); }) {}

CAdminThread::~CAdminThread() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_JobEvent.notify_one();
    if (m_Thread.joinable()) m_Thread.join();
}

int32_t CAdminThread::Run(AdminJob job, void* arg) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Job = job;
    m_Arg = arg;
    m_HasJob = true;
    // m_Done is cleared before the worker is woken, so the wait below cannot return on the flag
    // left by the previous job.
    m_Done = false;
    m_JobEvent.notify_one();
    m_DoneEvent.wait(lock, [this] { return m_Done; });
    return m_Result;
}

void CAdminThread::Entry() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        // The stop flag is checked before a pending job, so a stop request ends the loop even when
        // a job has been posted.
        m_JobEvent.wait(lock, [this] { return m_Stop || m_HasJob; });
        if (m_Stop) return;
        AdminJob job = m_Job;
        void* arg = m_Arg;
        m_HasJob = false;
        lock.unlock();
        int32_t result = 0;
        try {
            job(arg);
        } catch (...) {
            // Reported by the waiting caller: logging here could meet a
            // caller that holds the logger while it waits.
            result = -1;
        }
        lock.lock();
        m_Result = result;
        m_Done = true;
        m_DoneEvent.notify_one();
    }
}

int32_t RunOnAdminThread(AdminJob job, void* arg) {
    if (!job) return -1;
    int32_t result = 0;
    if (g_HandOff.load()) {
        // The global mutex serializes callers, so the single set of job fields never holds two
        // jobs at once.
        std::lock_guard<std::mutex> lock(g_AdminThreadMutex);
        if (!g_AdminThread) g_AdminThread = std::make_unique<CAdminThread>();
        result = g_AdminThread->Run(job, arg);
    } else {
        try {
            job(arg);
        } catch (...) {
            result = -1;
        }
    }
    if (result != 0) LogDebug("%s: a job ended with an exception", "RunOnAdminThread");
    return result;
}

void SetAdminHandOff(bool on) { g_HandOff.store(on); }
bool IsAdminHandOff() { return g_HandOff.load(); }

void StopAdminThread() {
    std::lock_guard<std::mutex> lock(g_AdminThreadMutex);
    g_AdminThread.reset();
}
