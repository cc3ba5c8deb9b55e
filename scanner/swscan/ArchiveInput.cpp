/*
 * Reads one file either as plain bytes or decompressed through a gzip stream, using the path the
 * constructor takes from a pattern. Open must come before any read; it drops any earlier stream
 * and cache state. Plain files get a 16384-byte read-ahead cache behind a virtual position, so
 * seeks only move m_Position and reads refill the cache from the stream. Gzip input reads and
 * seeks on the stream directly, and its length comes from the gzip trailer unless the constructor
 * was given one.
 */
#include "swscan/ArchiveInput.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <wx/log.h>
#include <wx/wfstream.h>

#include "core/GZipFileInputStream.h"
#include "core/PathHelpers.h"

namespace {

// Size of the plain-file cache; each refill reads up to this many bytes from the current position.
constexpr size_t kReadBufferSize = 16384;

size_t LastSeparator(const std::string& text) { return FindLastPathSeparator(text); }

}  // namespace

CArchiveInput::CArchiveInput(const std::string& pattern, bool decodeGZip, int64_t length)
    : m_DecodeGZip(decodeGZip), m_Length(length) {
    size_t sep = LastSeparator(pattern);
    m_Path = sep == std::string::npos ? pattern : pattern.substr(0, sep);
}

CArchiveInput::~CArchiveInput() = default;

std::string CArchiveInput::GetFileName() const {
    size_t sep = LastSeparator(m_Path);
    return sep == std::string::npos ? m_Path : m_Path.substr(sep + 1);
}

void CArchiveInput::ReadGZipTrailerLength() {
    CArchiveInput raw(m_Path + "/*", false, -1);
    int64_t rawLength = 0;
    uint32_t isize = 0;
    if (raw.Open() && raw.GetLength(rawLength) && rawLength >= 4 && raw.Seek(rawLength - 4, kFromStart) &&
        raw.ReadUInt32(isize))
        m_Length = isize;
}

bool CArchiveInput::Open() {
    // The framework's own open errors would land in the scan log; a file that
    // cannot be opened simply is not listed.
    wxLogNull quiet;
    // Reset first so a reopened input never serves cache bytes from an earlier stream.
    m_pStream.reset();
    m_Cached = false;
    m_CacheFill = 0;
    m_Position = 0;
    wxString path(m_Path.c_str(), wxConvLibc);
    if (!m_DecodeGZip) {
        std::unique_ptr<wxInputStream> file;
        // When m_OpenFile is set, it replaces opening from disk.
        if (m_OpenFile)
            file = m_OpenFile(m_Path);
        else
            file = std::make_unique<wxFileInputStream>(path);
        if (!file || !file->IsOk()) return false;
        m_pStream = std::move(file);
        m_Cached = true;
        m_Cache.resize(kReadBufferSize);
        return true;
    }
    // The trailer is read before the gzip stream opens, so GetLength can answer from m_Length.
    ReadGZipTrailerLength();
    auto gz = std::make_unique<CGZipFileInputStream>(m_Path);
    if (!gz->IsOk()) return false;
    m_pStream = std::move(gz);
    return true;
}

bool CArchiveInput::StreamInOrder() const {
    // End of file counts as in order, so a short final read is not a failure.
    return m_pStream && (m_pStream->IsOk() || m_pStream->Eof() || m_pStream->GetLastError() == wxSTREAM_EOF);
}

bool CArchiveInput::ReadCached(void* buffer, uint32_t count, uint32_t& countRead) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (countRead < count) {
        int64_t cacheEnd = m_CacheStart + m_CacheFill;
        // Example: cache start 0, fill 16384, position 16000, 1000 wanted: 384 bytes are copied,
        // then the cache is refilled from 16384.
        if (m_Position >= m_CacheStart && m_Position < cacheEnd) {
            uint32_t n = static_cast<uint32_t>(std::min<int64_t>(cacheEnd - m_Position, count - countRead));
            std::memcpy(out + countRead, m_Cache.data() + (m_Position - m_CacheStart), n);
            countRead += n;
            m_Position += n;
            continue;
        }
        if (m_pStream->SeekI(static_cast<wxFileOffset>(m_Position)) == wxInvalidOffset) return false;
        m_pStream->Read(m_Cache.data(), m_Cache.size());
        m_CacheStart = m_Position;
        m_CacheFill = static_cast<uint32_t>(m_pStream->LastRead());
        if (!StreamInOrder()) return false;
        // Zero bytes means end of file: the loop stops short and still returns true, so callers
        // must compare countRead.
        if (m_CacheFill == 0) break;
    }
    return true;
}

bool CArchiveInput::ReadBlock(void* buffer, uint32_t count, uint32_t& countRead) {
    countRead = 0;
    if (!m_pStream) return false;
    if (m_Cached) return ReadCached(buffer, count, countRead);
    // A zero-byte read still reports the stream state.
    if (count == 0) return StreamInOrder();
    m_pStream->Read(buffer, count);
    countRead = static_cast<uint32_t>(m_pStream->LastRead());
    return StreamInOrder();
}

bool CArchiveInput::ReadUInt16(uint16_t& value) {
    uint8_t b[2];
    uint32_t got = 0;
    if (!ReadBlock(b, sizeof b, got) || got != sizeof b) return false;
    value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool CArchiveInput::ReadUInt32(uint32_t& value) {
    uint8_t b[4];
    uint32_t got = 0;
    if (!ReadBlock(b, sizeof b, got) || got != sizeof b) return false;
    value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
            (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool CArchiveInput::Seek(int64_t offset, ESeekMode mode) {
    if (!m_pStream) return false;
    if (m_Cached) {
        int64_t base = 0;
        if (mode == kFromCurrent) base = m_Position;
        if (mode == kFromEnd && !GetLength(base)) return false;
        // A cached seek never touches the stream; it rejects only overflow and negative targets,
        // and past-end targets make later reads return zero bytes.
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return false;
        m_Position = base + offset;
        return true;
    }
    wxSeekMode wxMode = mode == kFromStart ? wxFromStart : mode == kFromCurrent ? wxFromCurrent : wxFromEnd;
    if (mode == kFromStart && offset < 0) return false;
    return m_pStream->SeekI(static_cast<wxFileOffset>(offset), wxMode) != wxInvalidOffset;
}

bool CArchiveInput::Tell(int64_t& position) {
    if (!m_pStream) return false;
    if (m_Cached) {
        position = m_Position;
        return true;
    }
    wxFileOffset at = m_pStream->TellI();
    if (at == wxInvalidOffset) return false;
    position = at;
    return true;
}

bool CArchiveInput::GetLength(int64_t& length) {
    // A known length overrides the stream's own, which gzip input gets from its trailer.
    if (m_Length >= 0) {
        length = m_Length;
        return true;
    }
    if (!m_pStream) return false;
    wxFileOffset len = m_pStream->GetLength();
    if (len == wxInvalidOffset) return false;
    length = len;
    return true;
}

uint32_t CArchiveInput::ReadCString(std::string& text, uint32_t maximum) {
    text.clear();
    // Up to maximum characters plus the terminator are read: with maximum 3, "abc\0" gives 3,
    // while "abcd" clears text and gives 0, which is also what an empty string returns.
    for (uint32_t i = 0; i <= maximum; ++i) {
        uint8_t c = 0;
        uint32_t got = 0;
        if (!ReadBlock(&c, 1, got) || got != 1) return 0;
        if (c == 0) return static_cast<uint32_t>(text.size());
        if (i < maximum) text.push_back(static_cast<char>(c));
    }
    // No terminator within reach: the entry is not well formed.
    text.clear();
    return 0;
}
