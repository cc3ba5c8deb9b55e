/*
 * Keeps stored files in temporary files until the scan file is written. Each store is a temp file
 * that starts with a header string and then holds entries back to back up to m_End. Entries are
 * appended to the current store, which is created on first use and replaced by a new one once its
 * stream goes bad. WriteStoredFiles appends the scan log once, then reads each store back from the
 * start, checks its header and turns each entry into XML. Clear closes and deletes each store's
 * file, and the destructor runs it.
 */
#include "app/scanfile/TempStorage.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <wx/filename.h>

#include "app/run/ScannerApp.h"
#include "core/MessageText.h"
#include "core/OSUtils.h"
#include "core/QSEFileStream.h"
#include "core/ScanLogger.h"
#include "swscan/QSEFile.h"

namespace {

// This header text marks a file as a store. WriteStoredFiles stops at the first store whose header
// does not match.
std::string StoreHeaderText() { return GetMessageText("msg_scn_temp_store_header"); }

bool RefuseOversize(const std::string& name, uint64_t size) {
    // A size equal to kMaxSize is still accepted, since it fits the 32-bit header field.
    if (size <= CStoredFileEntry::kMaxSize) return false;
    LogWarning("%s: %s is larger than 4 GiB (%llu bytes); not stored.", "CTempStorage", name.c_str(),
               static_cast<unsigned long long>(size));
    return true;
}

}  // namespace

CTempStorage::CTempStorage() = default;

CTempStorage::~CTempStorage() { Clear(); }

int32_t CTempStorage::InitTempStream(Store& store) {
    const char* method = "CTempStorage::InitTempStream";
    CScannerApp* app = GetScannerApp();
    // Without a running application, the temp name is made directly and is not put on any delete
    // list.
    store.m_Path = app ? app->CreateTempFile("sct", true) : wxFileName::CreateTempFileName("sct").ToStdString();
    if (store.m_Path.empty()) {
        LogDebug("%s: failed to create temp file", method);
        return -1;
    }
    if (app) app->AddFileNameToDeleteList(store.m_Path, -1);
    LogDebug("CTempStorage::InitTempStream() successfully created temp file: %s.", store.m_Path.c_str());
    store.m_Stream = std::make_unique<CQSEFileStream>(store.m_Path, "w+b");
    if (!store.m_Stream->IsGood()) return store.m_Stream->GetError();
    if (app) app->SetTempFileHandle(store.m_Path, fileno(store.m_Stream->GetFile()));
    store.m_Stream->WriteShortString(StoreHeaderText());
    store.m_Stream->Flush();
    // m_End starts just after the header, so a fresh store has no entries.
    store.m_End = store.m_Stream->Tell();
    return store.m_Stream->GetError();
}

CTempStorage::Store* CTempStorage::GetCurrentStore() {
    // A store whose stream has gone bad stays in the list while a new one becomes current. Its
    // earlier entries are still read back by WriteStoredFiles.
    if (m_Current >= 0 && m_Current < GetStoreCount() && m_Stores[m_Current]->m_Stream->IsGood())
        return m_Stores[m_Current].get();
    auto store = std::make_unique<Store>();
    const int32_t rc = InitTempStream(*store);
    if (rc != 0) {
        LogMsgError("msg_scn_cannot_create_temp");
        // On failure, the half-made file is closed, taken off the delete list and removed. Callers
        // get nullptr and return -1.
        store->m_Stream.reset();
        if (!store->m_Path.empty()) {
            if (CScannerApp* app = GetScannerApp()) app->RemoveFileNameFromDeleteList(store->m_Path, true);
            std::error_code ec;
            std::filesystem::remove(OSFileSystemPath(store->m_Path), ec);
        }
        return nullptr;
    }
    m_Stores.push_back(std::move(store));
    m_Current = GetStoreCount() - 1;
    return m_Stores.back().get();
}

template <class WriteContent>
int32_t CTempStorage::StoreEntry(CStoredFileEntry& entry, WriteContent writeContent) {
    Store* store = GetCurrentStore();
    if (!store) return -1;
    CQSEFileStream& stream = *store->m_Stream;
    // Writing always starts at m_End, so the bytes of an earlier failed entry are overwritten.
    stream.Seek(store->m_End);
    int32_t rc = stream.GetError();
    if (rc == 0) rc = writeContent(stream);
    stream.Flush();
    if (rc == 0 && stream.IsGood()) {
        // Only an entry written without any error moves m_End forward.
        store->m_End = stream.Tell();
        return 0;
    }
    // Roll back: the next entry goes where this one began.
    stream.ResetError();
    stream.Seek(store->m_End);
    return rc != 0 ? rc : -1;
}

int32_t CTempStorage::StoreText(uint8_t type, const std::string& name, const std::string& directory,
                                const std::string& text) {
    return StoreBuffer(type, name, directory, text.data(), text.size());
}

int32_t CTempStorage::StoreBuffer(uint8_t type, const std::string& name, const std::string& directory,
                                  const void* buffer, uint64_t size) {
    // The size is checked before being narrowed to 32 bits, so an oversized buffer is refused
    // rather than truncated.
    if (RefuseOversize(name, size)) return -1;
    CStoredFileEntry entry(type, name, directory, static_cast<uint32_t>(size));
    return StoreEntry(entry, [&](CQSEStream& stream) {
        if (entry.WriteHeader(stream) != 0) return stream.GetError();
        return entry.WriteBytes(stream, buffer);
    });
}

int32_t CTempStorage::StoreWithWriter(uint8_t type, const std::string& name, const std::string& directory,
                                      const StoredContentWriter& writer) {
    CStoredFileEntry entry(type, name, directory, 0);
    // The size is not known in advance; WriteWithWriter measures it while writing.
    return StoreEntry(entry, [&](CQSEStream& stream) { return entry.WriteWithWriter(stream, writer); });
}

int32_t CTempStorage::StoreFile(uint8_t type, const std::string& name, const std::string& directory,
                                CQSEFile& file) {
    if (RefuseOversize(name, file.GetSize())) return -1;
    CStoredFileEntry entry(type, name, directory, static_cast<uint32_t>(file.GetSize()));
    // Only file entries carry the source file's attributes; the other entry kinds keep default
    // attributes.
    entry.m_Attributes = file.GetAttributes();
    return StoreEntry(entry, [&](CQSEStream& stream) {
        if (entry.WriteHeader(stream) != 0) return stream.GetError();
        return entry.WriteFromFile(stream, file);
    });
}

void CTempStorage::WriteStoredFiles(CBasicXmlWriter& writer) {
    // The scan log is appended at most once per storage, even if WriteStoredFiles runs again.
    if (!m_LogStored) {
        m_LogStored = true;
        StoreWithWriter(kStoredScanLogFile, "Log file", std::string(), [](CQSEStream& stream) {
            return CopyLogToSink([&stream](const void* bytes, size_t n) { return stream.Write(bytes, n) == 0; });
        });
    }
    int64_t total = 0;
    for (const auto& store : m_Stores) total += store->m_End;
    // With no stores, the total is 0 and nothing is written.
    if (total < 1) return;
    for (const auto& store : m_Stores) {
        // A store without a stream, or with a wrong header, ends the whole walk, not just that
        // store.
        if (!store->m_Stream) break;
        // Errors left over from earlier writes are cleared before reading back.
        store->m_Stream->ResetError();
        store->m_Stream->Seek(0);
        if (store->m_Stream->ReadShortString() != StoreHeaderText() || !store->m_Stream->IsGood()) break;
        WriteStore(*store, writer);
    }
}

void CTempStorage::WriteStore(Store& store, CBasicXmlWriter& writer) {
    CQSEFileStream& stream = *store.m_Stream;
    // Reading stops at m_End, so bytes from a rolled-back entry beyond it are never read.
    while (stream.IsGood() && stream.Tell() < store.m_End) {
        CStoredFileEntry entry;
        // A damaged entry ends this store's walk, but entries already turned into XML stay
        // written.
        if (entry.ReadHeader(stream, store.m_End) != 0) break;
        if (entry.LoadContent(stream) != 0) break;
        entry.WriteXml(writer);
        entry.FreeContent();
        // The next header starts right after this entry's content.
        stream.Seek(entry.m_ContentOffset + entry.m_Size);
    }
    // The store takes more entries after this read.
    stream.ResetError();
}

void CTempStorage::Clear() {
    CScannerApp* app = GetScannerApp();
    for (auto& store : m_Stores) {
        // The stream is closed before its file is removed.
        store->m_Stream.reset();
        if (app) app->RemoveFileNameFromDeleteList(store->m_Path, true);
        std::error_code ec;
        std::filesystem::remove(OSFileSystemPath(store->m_Path), ec);
    }
    m_Stores.clear();
    // After Clear, the next entry opens a fresh store.
    m_Current = -1;
}
