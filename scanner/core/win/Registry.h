// Registry helpers over the framework's key class, in either registry view.
#pragma once
#include <cstdint>
#include <string>

// The framework's registry header needs these first.
#include <wx/buffer.h>
#include <wx/string.h>
#include <wx/msw/registry.h>

// Handed to every callback of a walk and returned at its end.
struct SRegWalkContext {
    void* m_Data = nullptr;  // the caller's
    uint8_t m_Stop = 0;      // non-zero stops the walk
    int32_t m_Count = 0;     // CountKeysCallback counts visited keys here
    void* m_Extra = nullptr;  // the caller's
};

using RegWalkCallback = void (*)(wxRegKey& key, const std::string& subKey, const std::string& subSubKey,
                                 SRegWalkContext& context);

// Opens the key of the full name ("HKEY_LOCAL_MACHINE\...") for reading;
// use64 reads the 64-bit view. false for a null key or a missing key; a
// missing key logs nothing.
bool WinRegOpenKey(wxRegKey* key, const std::string& name, bool use64);
// A value as text: strings as stored (not expanded), DWORDs as "%u", other
// types as their raw bytes (full length). Empty when missing.
std::string WinRegGetKeyValue(wxRegKey& key, const std::string& valueName, uint32_t* type, bool use64);
std::string WinRegGetValue(const std::string& keyName, const std::string& valueName, uint32_t* type, bool use64);
// As WinRegGetValue, always in the 32-bit view: what a 32-bit program reads
// by default, which a 64-bit build has to ask for by name.
std::string WinRegGetValue32(const std::string& keyName, const std::string& valueName, uint32_t* type);
// Visits the subkeys (levels 1) or their subkeys (levels 2) of a key.
SRegWalkContext WinRegWalkKeys(const std::string& keyName, int32_t levels, RegWalkCallback callback,
                               SRegWalkContext context, bool use64);
void CountKeysCallback(wxRegKey& key, const std::string& subKey, const std::string& subSubKey,
                       SRegWalkContext& context);
