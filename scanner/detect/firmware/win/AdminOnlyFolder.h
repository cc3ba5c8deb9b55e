// A new folder that only SYSTEM and the administrators can write, for the
// driver and helper files: nobody else can replace a file between its
// writing and its loading. The folder is held open so it cannot be renamed
// away, and removed (when empty) by Remove or with the object.
#pragma once
#include <string>

class CAdminOnlyFolder {
public:
    // path must not exist yet; an existing one is never reused.
    explicit CAdminOnlyFolder(const std::string& path);
    ~CAdminOnlyFolder();
    CAdminOnlyFolder(const CAdminOnlyFolder&) = delete;
    CAdminOnlyFolder& operator=(const CAdminOnlyFolder&) = delete;

    bool IsCreated() const { return m_Handle != nullptr; }
    // Lets go of the folder and removes it (when empty); true when it is gone.
    // A later call tries again.
    bool Remove();
    const std::string& GetPath() const { return m_Path; }
    std::string GetFilePath(const std::string& name) const { return m_Path + "\\" + name; }

private:
    std::string m_Path;
    void* m_Handle = nullptr;
    bool m_Made = false;  // made by this object and not removed yet
};

// Opens path for reading with only read sharing: while the handle lives,
// nobody writes, renames or deletes the file. Null when it cannot be opened.
void* WinLockFileForLoading(const std::string& path);
void WinCloseHandle(void* handle);
// True only when the system says path is not there ("file not found" or
// "path not found"); access denied or a sharing violation leave it standing.
bool WinIsPathGone(const std::string& path);
// True when the calling thread impersonates nobody: it acts with the
// process's own token.
bool WinThreadUsesProcessToken();
