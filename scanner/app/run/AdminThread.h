// A worker thread that keeps the process's own token while the main thread
// impersonates the logged-on user. One job at a time; the caller waits.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

using AdminJob = void (*)(void* arg);

class CAdminThread {
public:
    CAdminThread();
    ~CAdminThread();
    CAdminThread(const CAdminThread&) = delete;
    CAdminThread& operator=(const CAdminThread&) = delete;

    // Runs the job on the worker and waits for it. 0, or -1 when the job threw.
    int32_t Run(AdminJob job, void* arg);

private:
    void Entry();

    std::mutex m_Mutex;
    std::condition_variable m_JobEvent;
    std::condition_variable m_DoneEvent;
    bool m_Stop = false;
    bool m_HasJob = false;
    bool m_Done = false;
    int32_t m_Result = 0;
    AdminJob m_Job = nullptr;
    void* m_Arg = nullptr;
    std::thread m_Thread;
};

// Makes the worker unless it exists: 0, or 1 when no thread could be made.
int32_t StartAdminThread();
// Runs the job on the worker when called on the thread that impersonates a
// user, else at once on the calling thread (the worker itself included).
// 0, or -1 when the job threw.
int32_t RunOnAdminThread(AdminJob job, void* arg);
bool IsOnAdminThread();
// Turned on by the user context on the thread that runs as the user.
void SetAdminHandOff(bool on);
bool IsAdminHandOff();
// Ends the worker (made on first hand-off).
void StopAdminThread();
