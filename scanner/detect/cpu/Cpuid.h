// The CPUID instruction behind a seam: the decoders read leaves from a
// source, which is the processor itself or a recorded dump.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

struct SCpuidRegs {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

class CCpuidSource {
public:
    virtual ~CCpuidSource() = default;
    // False when the processor has no CPUID instruction.
    virtual bool IsAvailable() const = 0;
    // A leaf the source does not know reads as zeros.
    virtual SCpuidRegs Query(uint32_t leaf, uint32_t subLeaf = 0) const = 0;
};

// The processor the calling thread runs on.
class CHostCpuid : public CCpuidSource {
public:
    bool IsAvailable() const override;
    SCpuidRegs Query(uint32_t leaf, uint32_t subLeaf = 0) const override;
};

// Leaves read from the raw dump "cpuid -r" prints (first processor only):
// lines "   0x00000001 0x00: eax=0x... ebx=0x... ecx=0x... edx=0x...".
class CRecordedCpuid : public CCpuidSource {
public:
    CRecordedCpuid() = default;
    // Lines that do not parse are ignored; returns the number of leaves read.
    int32_t ParseDump(const std::string& text);
    void Set(uint32_t leaf, uint32_t subLeaf, const SCpuidRegs& regs) { m_Leaves[{leaf, subLeaf}] = regs; }
    bool IsAvailable() const override { return !m_Leaves.empty(); }
    SCpuidRegs Query(uint32_t leaf, uint32_t subLeaf = 0) const override;

private:
    std::map<std::pair<uint32_t, uint32_t>, SCpuidRegs> m_Leaves;
};

// The 12 characters of three registers in the order given.
std::string CpuidText(uint32_t a, uint32_t b, uint32_t c);
