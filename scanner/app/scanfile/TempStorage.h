// The files and texts that go into the scan file's stored-files section,
// kept in temporary store files ("sct") during the run so that memory stays
// small, and written back into each scan file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/scanfile/StoredFileEntry.h"

class CBasicXmlWriter;
class CQSEFile;
class CQSEFileStream;

class CTempStorage {
public:
    CTempStorage();
    ~CTempStorage();
    CTempStorage(const CTempStorage&) = delete;
    CTempStorage& operator=(const CTempStorage&) = delete;

    // Producers: each appends one entry and returns 0; a failed entry is
    // rolled back and leaves nothing behind.
    int32_t StoreText(uint8_t type, const std::string& name, const std::string& directory, const std::string& text);
    int32_t StoreBuffer(uint8_t type, const std::string& name, const std::string& directory, const void* buffer,
                        uint64_t size);
    int32_t StoreWithWriter(uint8_t type, const std::string& name, const std::string& directory,
                            const StoredContentWriter& writer);
    // The whole file, copied in pieces; files over 4 GiB are refused.
    int32_t StoreFile(uint8_t type, const std::string& name, const std::string& directory, CQSEFile& file);

    // Writes every entry as a storedfile element. The first call stores the
    // run's log first.
    void WriteStoredFiles(CBasicXmlWriter& writer);
    // Closes and deletes every store.
    void Clear();

    int32_t GetStoreCount() const { return static_cast<int32_t>(m_Stores.size()); }
    bool IsLogStored() const { return m_LogStored; }

private:
    struct Store {
        std::string m_Path;
        std::unique_ptr<CQSEFileStream> m_Stream;
        // Where the next entry goes; a rolled-back entry's bytes lie beyond.
        int64_t m_End = 0;
    };

    int32_t InitTempStream(Store& store);
    Store* GetCurrentStore();
    template <class WriteContent>
    int32_t StoreEntry(CStoredFileEntry& entry, WriteContent writeContent);
    void WriteStore(Store& store, CBasicXmlWriter& writer);

    int32_t m_Current = -1;
    std::vector<std::unique_ptr<Store>> m_Stores;
    bool m_LogStored = false;
};
