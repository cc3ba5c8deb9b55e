/*
 * Extracts an embedded RCDATA resource into a temp file and runs a helper program under a hidden
 * modal dialog built in memory. RunHelperDialog keeps an SDialogState on its own stack and passes
 * it as the dialog parameter; the dialog procedure saves it in DWLP_USER. On WM_INITDIALOG the
 * helper process is started and a timer begins to poll it. WM_COPYDATA blocks from windows of that
 * process alone go to a CHelperBlockSink over the store. The dialog ends when the process exits or
 * its ticks run out, and RunHelperDialog then returns the counted result.
 */
#include "detect/firmware/win/HelperRunner.h"

#include <windows.h>

#include <vector>

#include "core/ScanLogger.h"
#include "core/TempFileList.h"
#include "core/win/SystemError.h"
#include "detect/firmware/DriverPassStore.h"
#include "detect/firmware/HelperBlocks.h"
#include "detect/firmware/win/AdminOnlyFolder.h"

namespace {

constexpr UINT_PTR kTimerId = 1;

class CResourceData {
public:
    explicit CResourceData(const char* name) {
        HRSRC resource = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RCDATA
        if (!resource) return;
        // A zero size, a failed load or a failed lock all leave size 0, which callers treat as no
        // resource; resource memory is not freed by the caller.
        m_Size = SizeofResource(nullptr, resource);
        HGLOBAL loaded = m_Size ? LoadResource(nullptr, resource) : nullptr;
        m_Data = loaded ? LockResource(loaded) : nullptr;
        if (!m_Data) m_Size = 0;
    }
    const void* GetData() const { return m_Data; }
    DWORD GetSize() const { return m_Size; }

private:
    const void* m_Data = nullptr;
    DWORD m_Size = 0;
};

bool WriteWholeFile(const std::string& path, const void* data, DWORD size) {
    // No sharing and CREATE_ALWAYS: the empty file that GetTempFileNameA made is overwritten.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        LogDebug("ExtractResourceToTempFile() failed to create file handle for '%s': error code %lu ( %s ).",
                 path.c_str(), error, WinGetSystemErrorText(error).c_str());
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, data, size, &written, nullptr);
    CloseHandle(file);
    // A short write counts as failure.
    return ok && written == size;
}

// Close zeroes the information after closing, so the destructor after an explicit Close closes
// nothing twice.
class CProcessHandles {
public:
    ~CProcessHandles() { Close(); }
    void Close() {
        if (m_Info.hThread) CloseHandle(m_Info.hThread);
        if (m_Info.hProcess) CloseHandle(m_Info.hProcess);
        m_Info = PROCESS_INFORMATION{};
    }
    PROCESS_INFORMATION m_Info{};
};

// Lives on RunHelperDialog's stack for the whole dialog; sink and store are borrowed, not owned.
struct SDialogState {
    std::string commandLine;
    SHelperRunOptions options;
    CHelperBlockSink* sink = nullptr;
    CDriverPassStore* store = nullptr;
    CProcessHandles process;
    uint32_t ticksLeft = 0;
    SHelperRunResult result;
};

// A hidden 5 x 5 tool window "TF_WINSCN" with the font MS Sans Serif 8 and no controls.
std::vector<WORD> BuildDialogTemplate() {
    // Zeroed space for the fixed header; the variable-length parts follow as WORDs, with strings
    // written as NUL-terminated UTF-16.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
    dialog->style = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME;
    dialog->dwExtendedStyle = WS_EX_TOOLWINDOW;
    dialog->cdit = 0;
    dialog->cx = 5;
    dialog->cy = 5;
    auto appendText = [&words](const wchar_t* text) {
        for (; *text; ++text) words.push_back(static_cast<WORD>(*text));
        words.push_back(0);
    };
    words.push_back(0);  // no menu
    words.push_back(0);  // the standard dialog class
    appendText(L"TF_WINSCN");
    // The point size and face name are present only because DS_SETFONT is in the style.
    words.push_back(8);
    appendText(L"MS Sans Serif");
    return words;
}

bool StartHelper(HWND dialog, SDialogState& state) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    // CreateProcessA may write into its command-line buffer, so it gets a writable, NUL-terminated
    // copy.
    std::vector<char> commandLine(state.commandLine.begin(), state.commandLine.end());
    commandLine.push_back('\0');
    // A 16-bit helper gets a virtual machine of its own, so its process id
    // is the one that sends the blocks.
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                        NORMAL_PRIORITY_CLASS | CREATE_SEPARATE_WOW_VDM, nullptr, nullptr, &startup,
                        &state.process.m_Info)) {
        const DWORD error = GetLastError();
        LogError("CreateProcess() failed to execute %s: error code: %lu (%s)", state.commandLine.c_str(), error,
                 WinGetSystemErrorText(error).c_str());
        return false;
    }
    state.result.started = true;
    // The countdown starts only once the process exists; each WM_TIMER tick takes one off.
    state.ticksLeft = state.options.timeoutTicks;
    SetTimer(dialog, kTimerId, state.options.tickMilliseconds, nullptr);
    return true;
}

void OnTimer(HWND dialog, SDialogState& state) {
    if (state.ticksLeft > 0) --state.ticksLeft;
    // Example: with 600 ticks of 1000 ms, each tick returns early while ticks remain and the
    // process is still running after a 50 ms wait. When the count reaches 0 or the process has
    // ended, execution falls through.
    if (state.ticksLeft > 0 && WaitForSingleObject(state.process.m_Info.hProcess, 50) == WAIT_TIMEOUT) return;
    if (WaitForSingleObject(state.process.m_Info.hProcess, 0) == WAIT_TIMEOUT) {
        // Still running with no ticks left: the process is marked timed out, terminated, and given
        // up to a second to go.
        state.result.timedOut = true;
        TerminateProcess(state.process.m_Info.hProcess, 1);
        WaitForSingleObject(state.process.m_Info.hProcess, 1000);
    }
    // Handles are closed before the dialog ends, so IsFromHelper refuses any later block because
    // hProcess is null.
    state.process.Close();
    KillTimer(dialog, kTimerId);
    EndDialog(dialog, 0);
}

// Only a window of the helper's own process may hand over data.
bool IsFromHelper(const SDialogState& state, WPARAM sender) {
    // For WM_COPYDATA, wParam is the sending window's handle.
    if (!sender || !state.process.m_Info.hProcess) return false;
    DWORD processId = 0;
    GetWindowThreadProcessId(reinterpret_cast<HWND>(sender), &processId);
    // A vanished window yields process id 0, which is refused.
    return processId != 0 && processId == state.process.m_Info.dwProcessId;
}

BOOL OnCopyData(SDialogState& state, WPARAM sender, const COPYDATASTRUCT* block) {
    bool accepted = false;
    if (block && IsFromHelper(state, sender))
        accepted = state.sink->Accept(static_cast<uint32_t>(block->dwData), static_cast<const uint8_t*>(block->lpData),
                                      block->cbData);
    // Every block is counted: accepted or refused.
    ++(accepted ? state.result.blocksAccepted : state.result.blocksRefused);
    return accepted ? TRUE : FALSE;
}

INT_PTR CALLBACK HelperDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores it, because some messages arrive earlier; the handlers check
    // for that.
    auto* state = reinterpret_cast<SDialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        state = reinterpret_cast<SDialogState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        if (!StartHelper(dialog, *state)) {
            // The helper never ran: the store's BIOS image is freed, and result.started stays
            // false.
            state->store->FreeBiosImage();
            EndDialog(dialog, 0);
        }
        return TRUE;
    case WM_TIMER:
        if (state && wParam == kTimerId) OnTimer(dialog, *state);
        return TRUE;
    case WM_COPYDATA:
        if (!state) return FALSE;
        // A dialog procedure returns a message's value through DWLP_MSGRESULT and returns TRUE to
        // say it handled the message.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, OnCopyData(*state, wParam, reinterpret_cast<COPYDATASTRUCT*>(lParam)));
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

std::string ExtractResourceToTempFile(const char* resourceName, const CAdminOnlyFolder& folder) {
    const char* method = "ExtractResourceToTempFile";
    char name[MAX_PATH] = {};
    // Passing 0 makes GetTempFileNameA create the empty file inside the folder.
    if (!folder.IsCreated() || !GetTempFileNameA(folder.GetPath().c_str(), "scr", 0, name)) {
        LogDebug("%s: failed to create temp file", method);
        return std::string();
    }
    const std::string path = name;
    // Registered at once, so the file is in the delete list before any later step can fail.
    RegisterTempFile(path);
    LogDebug("%s: successfully created temp file name: %s", method, path.c_str());
    const CResourceData resource(resourceName);
    if (resource.GetSize() == 0 || !WriteWholeFile(path, resource.GetData(), resource.GetSize())) {
        UnregisterTempFile(path, true);
        return std::string();
    }
    return path;
}

SHelperRunResult RunHelperDialog(const std::string& helperPath, const SHelperRunOptions& options,
                                 CDriverPassStore& store) {
    CHelperBlockSink sink(store);
    SDialogState state;
    // Example: helper path C:\x\h.exe gives "C:\x\h.exe" in quotes, a space, then the letters for
    // the two options.
    state.commandLine = "\"" + helperPath + "\" " + BuildHelperLetters(options.optionRoms, options.smbios);
    state.options = options;
    // A zero timeout becomes 1, so the first tick already ends the run.
    if (state.options.timeoutTicks == 0) state.options.timeoutTicks = 1;
    state.sink = &sink;
    state.store = &store;
    const std::vector<WORD> dialogTemplate = BuildDialogTemplate();
    // Blocks until EndDialog; the result returned is whatever the handlers put into state.
    const INT_PTR rc = DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                                               reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()), nullptr,
                                               HelperDialogProc, reinterpret_cast<LPARAM>(&state));
    // -1 means the dialog was never created, so the returned result is still its default.
    if (rc == -1) LogDebug("%s: the dialog TF_WINSCN cannot be created: %lu", "RunHelperProgram", GetLastError());
    return state.result;
}
