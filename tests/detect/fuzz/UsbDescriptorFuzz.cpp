// libFuzzer harness: a USB stack whose every answer (names, node and
// connection records, descriptors, the byte counts it reports) comes from
// the input, walked by the tree builder; and the input as a configuration
// descriptor set and a string descriptor.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "detect/buses/UsbTree.h"

namespace {

class CInput {
public:
    CInput(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
    size_t Take(uint8_t* out, size_t n) {
        const size_t k = std::min(n, m_Size - m_At);
        if (k) std::memcpy(out, m_Data + m_At, k);
        m_At += k;
        return k;
    }
    bool Empty() const { return m_At >= m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

class CScriptedDevice : public IUsbDevice {
public:
    explicit CScriptedDevice(CInput& input) : m_Input(input) {}
    bool Request(EUsbRequest, const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                 uint32_t& returned) override {
        if (m_Input.Empty() || (m_Input.Byte() & 7) == 0) return false;
        if (inSize && outSize) std::memcpy(out, in, std::min(inSize, outSize));
        const size_t want = static_cast<size_t>(m_Input.Byte()) << (m_Input.Byte() & 3);
        const size_t n = m_Input.Take(out, std::min(want, outSize));
        // Sometimes a driver reports more than it wrote (never more than the buffer, as Windows checks).
        returned = static_cast<uint32_t>(std::min(outSize, n + (m_Input.Byte() & 3)));
        return true;
    }

private:
    CInput& m_Input;
};

class CScriptedSystem : public IUsbSystem {
public:
    explicit CScriptedSystem(CInput& input) : m_Input(input) {}
    std::unique_ptr<IUsbDevice> Open(const std::string&) override {
        if (m_Input.Empty() || (m_Input.Byte() & 1) == 0 || ++m_Opened > 200) return nullptr;
        return std::make_unique<CScriptedDevice>(m_Input);
    }
    std::string GetDeviceDescFromDriverKey(const std::string& key) override { return key.substr(0, 8); }

private:
    CInput& m_Input;
    int m_Opened = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    uint8_t device[18] = {};
    std::memcpy(device, data, std::min<size_t>(size, sizeof device));
    UsbStringIndexes(device, bytes);
    SUsbString string;
    string.descriptor = bytes;
    UsbStringText(string);

    CInput input(data, size);
    CScriptedSystem system(input);
    const CUsbTree tree = BuildUsbTree(system);
    for (const auto& controller : tree.controllers)
        for (const auto& hub : controller->children)
            for (const auto& port : hub->children)
                for (const SUsbString& s : port->strings) UsbStringText(s);
    return 0;
}
