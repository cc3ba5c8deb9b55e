#include "app/run/AdminThread.h"

#include <atomic>
#include <exception>
#include <memory>
#include <system_error>

#include "core/ScanLogger.h"

namespace {
std::unique_ptr<CAdminThread> g_AdminThread;
std::mutex g_AdminThreadMutex;
std::atomic<bool> g_HandOff{false};
// The thread that impersonates the user; every other thread keeps the
// process's own token and runs its jobs itself.
std::atomic<std::thread::id> g_ImpersonatingThread{};
thread_local bool t_OnAdminThread = false;

// The job's own failure, never an exception past the thread.
int32_t RunGuarded(AdminJob job, void* arg) {
    try {
        job(arg);
        return 0;
    } catch (...) {
        return -1;
    }
}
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
    m_Done = false;
    m_JobEvent.notify_one();
    m_DoneEvent.wait(lock, [this] { return m_Done; });
    return m_Result;
}

void CAdminThread::Entry() {
    t_OnAdminThread = true;
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_JobEvent.wait(lock, [this] { return m_Stop || m_HasJob; });
        if (m_Stop) return;
        AdminJob job = m_Job;
        void* arg = m_Arg;
        m_HasJob = false;
        lock.unlock();
        int32_t result = RunGuarded(job, arg);
        lock.lock();
        m_Result = result;
        m_Done = true;
        m_DoneEvent.notify_one();
    }
}

int32_t StartAdminThread() {
    std::lock_guard<std::mutex> lock(g_AdminThreadMutex);
    if (g_AdminThread) return 0;
    try {
        g_AdminThread = std::make_unique<CAdminThread>();
    } catch (const std::system_error&) {
        return 1;
    }
    return 0;
}

int32_t RunOnAdminThread(AdminJob job, void* arg) {
    if (!job) return -1;
    int32_t result = 0;
    // Only the impersonating thread lacks the rights. A job that logs comes
    // back here through the run-state write of its status line: on the
    // worker, or on a console-event thread that holds the logger, handing it
    // over would wait on a worker that waits for that very logger.
    bool handOff = g_HandOff.load() && !IsOnAdminThread() &&
                   g_ImpersonatingThread.load() == std::this_thread::get_id();
    if (handOff && StartAdminThread() == 0) {
        std::lock_guard<std::mutex> lock(g_AdminThreadMutex);
        result = g_AdminThread ? g_AdminThread->Run(job, arg) : RunGuarded(job, arg);
    } else {
        result = RunGuarded(job, arg);
    }
    if (result != 0) LogDebug("%s: a job ended with an exception", "RunOnAdminThread");
    return result;
}

bool IsOnAdminThread() { return t_OnAdminThread; }

void SetAdminHandOff(bool on) {
    g_ImpersonatingThread.store(on ? std::this_thread::get_id() : std::thread::id());
    g_HandOff.store(on);
}
bool IsAdminHandOff() { return g_HandOff.load(); }

void StopAdminThread() {
    std::lock_guard<std::mutex> lock(g_AdminThreadMutex);
    g_AdminThread.reset();
}
