// A registry key opened for reading in a chosen view, closed with the object.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "detect/software/InstalledApps.h"

class CRegKeyReader {
public:
    CRegKeyReader() = default;
    ~CRegKeyReader() { Close(); }
    CRegKeyReader(const CRegKeyReader&) = delete;
    CRegKeyReader& operator=(const CRegKeyReader&) = delete;

    static REGSAM ViewAccess(ERegView view);

    bool Open(HKEY root, const std::string& path, ERegView view);
    // A subkey in the parent's view.
    bool Open(const CRegKeyReader& parent, const std::string& name);
    void Close();
    bool IsOpen() const { return m_Key != nullptr; }

    std::vector<std::string> SubKeyNames() const;
    // Names and texts of the string values.
    std::vector<std::pair<std::string, std::string>> StringValues() const;
    // A string value's text (DWORDs as decimal); empty when missing.
    std::string GetString(const char* name) const;
    // A string value's text as stored, for texts the code page may not hold;
    // empty when missing or of another type.
    std::wstring GetWideString(const char* name) const;
    bool GetBinary(const char* name, std::vector<uint8_t>& data) const;

private:
    bool Query(const char* name, DWORD& type, std::vector<uint8_t>& data) const;

    HKEY m_Key = nullptr;
    REGSAM m_View = 0;
};

// Registry string bytes as text: up to the first terminator, none required.
std::string RegStringFromBytes(const std::vector<uint8_t>& data);
