// A child process whose standard output and error are collected in memory.
#pragma once
#include <cstdint>
#include <string>

#include <wx/process.h>

class CPipeInputStream;

class CRedirectedProcess : public wxProcess {
public:
    CRedirectedProcess();
    ~CRedirectedProcess() override;

    void OnTerminate(int pid, int status) override;
    // Moves whatever both pipes hold into memory; true when anything moved.
    virtual bool Drain();

    std::string GetOutput() const;
    uint32_t GetExitCode() const { return m_ExitCode; }

private:
    bool Move(wxInputStream* stream);
    // A string grows geometrically; the framework's memory stream grew by
    // each write's size, copying all it held for every small piece.
    std::string m_Collected;
    uint32_t m_ExitCode = 0;
};

// Runs commandLine with redirected standard handles, drains the output while
// it runs, and kills it at the time limit. applicationName, when given, is
// the program file itself. true when the child was started.
bool wxExecute(const std::string& commandLine, CRedirectedProcess* process,
               const std::string& applicationName = std::string());
