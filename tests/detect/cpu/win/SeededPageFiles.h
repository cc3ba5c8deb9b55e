// Page files a test lists under Wine: files in a scratch folder, named in
// the memory manager's registry values, which are put back afterwards.
// Wine reports Windows 6.1 and keeps only "PagingFiles"; the scanner reads
// "ExistingPageFiles" there, so both are set, each to other files.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace tmtest {

class CSeededPageFiles {
public:
    static constexpr const char* kKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

    CSeededPageFiles() {
        Save("ExistingPageFiles", m_Existing);
        Save("PagingFiles", m_Paging);
        Create("three.sys", 3 * 1048576 + 1000);
        Create("empty.sys", 0);
        Create("older.sys", 1048576);
        // "\??\" before the first, the second plain, the third not there.
        SetMulti("ExistingPageFiles", {"\\??\\" + Listed(0), Listed(1), Listed(2)});
        // What an older Windows would list: path, initial and maximum size.
        SetMulti("PagingFiles", {m_Dir.File("older.sys") + " 16 32"});
    }
    ~CSeededPageFiles() {
        Restore("ExistingPageFiles", m_Existing);
        Restore("PagingFiles", m_Paging);
    }
    CSeededPageFiles(const CSeededPageFiles&) = delete;
    CSeededPageFiles& operator=(const CSeededPageFiles&) = delete;

    // The paths as the scanner should list them.
    std::string Listed(int index) const {
        static const char* const kNames[] = {"three.sys", "empty.sys", "missing.sys"};
        return m_Dir.File(kNames[index]);
    }

private:
    struct SValue {
        bool present = false;
        DWORD type = 0;
        std::vector<BYTE> data;
    };

    static void Save(const char* name, SValue& value) {
        DWORD size = 0;
        if (RegGetValueA(HKEY_LOCAL_MACHINE, kKey, name, RRF_RT_ANY, &value.type, nullptr, &size) != ERROR_SUCCESS)
            return;
        value.data.resize(size);
        value.present = RegGetValueA(HKEY_LOCAL_MACHINE, kKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                                     value.data.data(), &size) == ERROR_SUCCESS;
        value.data.resize(size);
    }
    static void Write(const char* name, DWORD type, const void* data, size_t size) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
        RegCloseKey(key);
    }
    static void SetMulti(const char* name, const std::vector<std::string>& entries) {
        std::string list;
        for (const std::string& e : entries) list += e + '\0';
        list += '\0';
        Write(name, REG_MULTI_SZ, list.data(), list.size());
    }
    static void Restore(const char* name, const SValue& value) {
        if (value.present) {
            Write(name, value.type, value.data.data(), value.data.size());
        } else {
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kKey, name);
        }
    }
    void Create(const char* name, size_t size) {
        WriteFileBytes(m_Dir.File(name), std::string(size, 'p').data(), size);
    }

    TempDir m_Dir;
    SValue m_Existing, m_Paging;
};

}  // namespace tmtest
