// One monitor's EDID base block decoded: identification, sizes, the texts
// of its display descriptors, the range limits and the display modes it
// lists. Platform-neutral; the bytes come from the monitor's registry key,
// a test or a file, and every read stays inside the 128-byte block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CEdidInfo {
public:
    static constexpr size_t kBlockSize = 128;
    enum EModeComponent : int32_t { kModeWidth = 0, kModeHeight = 1, kModeRefresh = 2 };

    // Reads at most the first 128 bytes; a shorter input reads as if padded
    // with zeros and is reported by IsComplete. Bytes beyond the base block
    // only count the extension blocks present (they are not decoded).
    CEdidInfo(const uint8_t* data, size_t size);

    // Mode m's component, counting the established timings, the standard
    // timings and those of 0xFA descriptors in that order; -1 past the last.
    int32_t GetMode(int32_t mode, int32_t component) const;
    int32_t GetModeCount() const;

    bool IsComplete() const { return m_Complete; }
    bool HasHeader() const;
    bool IsChecksumValid() const;
    // The extension count of byte 126, and how many of them the source held.
    int32_t GetExtensionCount() const { return m_Raw[126]; }
    int32_t GetExtensionsPresent() const { return m_ExtensionsPresent; }

    const uint8_t* GetRaw() const { return m_Raw; }
    uint8_t GetByte(size_t offset) const { return offset < kBlockSize ? m_Raw[offset] : 0; }
    uint16_t GetProductCode() const;
    uint32_t GetSerialNumber() const;
    int32_t GetVersion() const { return m_Raw[18]; }
    int32_t GetRevision() const { return m_Raw[19]; }
    uint8_t GetFeatures() const { return m_Raw[24]; }
    int32_t GetWeek() const { return m_Raw[16]; }
    int32_t GetYear() const { return m_Raw[17] + 1990; }
    // EDID 1.4 marks a model year (not a date of manufacture) with week 0xFF.
    bool IsModelYear() const { return GetRevision() >= 4 && m_Raw[16] == 0xFF; }
    // The week worth storing; 0 for none.
    int32_t GetStoredWeek() const { return IsModelYear() ? 0 : m_Raw[16]; }
    bool HasGamma() const { return m_Raw[23] != 0xFF; }
    double GetGamma() const { return (m_Raw[23] + 100) / 100.0; }
    // The first detailed timing (bytes 54-71); 0 when that slot holds a descriptor.
    int32_t GetPixelClock10kHz() const;
    bool IsInterlaced() const { return (m_Raw[71] & 0x80) != 0; }

    std::string m_VendorCode;
    std::string m_MonitorName;
    std::string m_AsciiText;
    std::string m_SerialText;  // after the maker-specific serial forms
    int32_t m_MaxPixelClock = -1;  // MHz
    int32_t m_MinVRate = -1, m_MaxVRate = -1;  // Hz
    int32_t m_MinHRate = -1, m_MaxHRate = -1;  // kHz

private:
    void DecodeVendorCode();
    void DecodeDescriptors();
    void DecodeRangeLimits(const uint8_t* d);
    void FormSerialText();
    bool IsDescriptor(size_t offset, uint8_t tag) const;

    uint8_t m_Raw[kBlockSize] = {};
    bool m_Complete = false;
    int32_t m_ExtensionsPresent = 0;
};

// A 2-byte standard timing's width, height or refresh for the EDID
// revision; -1 for another component. Unused slots are the caller's test.
int32_t DecodeStandardTiming(uint8_t b0, uint8_t b1, int32_t component, int32_t revision);
// 01h 01h marks an unused slot; first bytes 00h and 01h decode to no real
// width either (248 and 256 pixels).
bool IsUnusedStandardTiming(uint8_t b0, uint8_t b1);
// A descriptor's text: up to 13 bytes, ending at a line feed or a zero byte.
std::string EdidDescriptorText(const uint8_t* bytes, size_t size);
