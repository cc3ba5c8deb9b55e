// Writes shortcut files through the shell's own link object, the way
// installers and users make them.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>

namespace lnktest {

struct SLinkRequest {
    std::wstring file;         // the .lnk to write
    std::wstring target;       // empty: no path is set
    std::wstring arguments;
    std::wstring description;
    std::wstring workingDirectory;
    int showCommand = SW_SHOWNORMAL;
    int specialFolder = -1;    // an ID list of this shell folder instead of a path
};

inline const CLSID kClsidShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline const IID kIidShellLinkW = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline const IID kIidPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// S_OK or the first failing call's result.
inline HRESULT WriteShellLink(const SLinkRequest& request) {
    IShellLinkW* link = nullptr;
    HRESULT hr = CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkW,
                                  reinterpret_cast<void**>(&link));
    if (FAILED(hr)) return hr;
    if (request.specialFolder >= 0) {
        LPITEMIDLIST pidl = nullptr;
        hr = SHGetSpecialFolderLocation(nullptr, request.specialFolder, &pidl);
        if (SUCCEEDED(hr)) {
            hr = link->SetIDList(pidl);
            CoTaskMemFree(pidl);
        }
    } else if (!request.target.empty()) {
        hr = link->SetPath(request.target.c_str());
    }
    if (SUCCEEDED(hr) && !request.arguments.empty()) hr = link->SetArguments(request.arguments.c_str());
    if (SUCCEEDED(hr) && !request.description.empty()) hr = link->SetDescription(request.description.c_str());
    if (SUCCEEDED(hr) && !request.workingDirectory.empty()) hr = link->SetWorkingDirectory(request.workingDirectory.c_str());
    if (SUCCEEDED(hr)) hr = link->SetShowCmd(request.showCommand);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(hr)) hr = link->QueryInterface(kIidPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) hr = file->Save(request.file.c_str(), TRUE);
    if (file) file->Release();
    link->Release();
    return hr;
}

// The links the tests compare: a local program with every text, a minimised
// one with a blank in its folder, a share, and a shell folder without a path.
inline SLinkRequest StandardLinks(const std::wstring& folder, int i) {
    SLinkRequest s;
    switch (i) {
        case 0:
            s.file = folder + L"\\Notepad.lnk";
            s.target = L"C:\\windows\\notepad.exe";
            s.arguments = L"/p \"C:\\some file.txt\"";
            s.description = L"Edits text";
            s.workingDirectory = L"C:\\windows\\temp";
            s.showCommand = SW_SHOWMAXIMIZED;
            return s;
        case 1:
            s.file = folder + L"\\Minimised.lnk";
            s.target = L"C:\\Program Files\\Common Files";
            s.showCommand = SW_SHOWMINNOACTIVE;
            return s;
        case 2:
            s.file = folder + L"\\Share.lnk";
            s.target = L"\\\\fileserver\\apps\\tools\\run.exe";
            s.arguments = L"-x";
            return s;
        case 3:
            s.file = folder + L"\\Drives.lnk";
            s.specialFolder = CSIDL_DRIVES;
            s.description = L"No file-system target";
            return s;
        default:
            return s;
    }
}
constexpr int kStandardLinkCount = 4;

}  // namespace lnktest
