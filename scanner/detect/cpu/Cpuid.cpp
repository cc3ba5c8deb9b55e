/*
 * Backs the CPUID seam in two ways: with the host instruction through the compiler's cpuid.h on
 * x86 (zeros elsewhere), or with leaves parsed from a text dump into a map keyed by leaf and
 * sub-leaf.
 */
#include "detect/cpu/Cpuid.h"

#include <cstdio>
#include <sstream>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define TM_HAVE_CPUID 1
#endif

bool CHostCpuid::IsAvailable() const {
#ifdef TM_HAVE_CPUID
    // On 32-bit processors this tests the ID flag before using the instruction.
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0, &a, &b, &c, &d) != 0;
#else
    return false;
#endif
}

SCpuidRegs CHostCpuid::Query(uint32_t leaf, uint32_t subLeaf) const {
    SCpuidRegs r;
#ifdef TM_HAVE_CPUID
    // Leaf 0 runs before every query. Without CPUID the registers stay zero.
    if (!IsAvailable()) return r;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subLeaf, a, b, c, d);
    r = {a, b, c, d};
#else
    (void)leaf;
    (void)subLeaf;
#endif
    return r;
}

int32_t CRecordedCpuid::ParseDump(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int32_t count = 0;
    bool seenProcessor = false;
    while (std::getline(in, line)) {
        if (line.rfind("CPU", 0) == 0) {  // "CPU:" or "CPU 1:": only the first block counts
            // Lines before the first header are still parsed.
            if (seenProcessor) break;
            seenProcessor = true;
            continue;
        }
        unsigned leaf = 0, sub = 0, a = 0, b = 0, c = 0, d = 0;
        char tail = 0;
        // Six conversions suffice, since the trailing character is optional. A repeated leaf
        // overwrites the earlier one.
        if (std::sscanf(line.c_str(), " 0x%x 0x%x: eax=0x%x ebx=0x%x ecx=0x%x edx=0x%x%c", &leaf, &sub, &a, &b, &c,
                        &d, &tail) < 6)
            continue;
        Set(leaf, sub, SCpuidRegs{a, b, c, d});
        ++count;
    }
    return count;
}

SCpuidRegs CRecordedCpuid::Query(uint32_t leaf, uint32_t subLeaf) const {
    auto it = m_Leaves.find({leaf, subLeaf});
    return it == m_Leaves.end() ? SCpuidRegs{} : it->second;
}

std::string CpuidText(uint32_t a, uint32_t b, uint32_t c) {
    std::string text;
    // Takes the lowest byte of each register first, as CPUID packs its text.
    for (uint32_t word : {a, b, c})
        for (int i = 0; i < 4; ++i) text += static_cast<char>((word >> (8 * i)) & 0xFFu);
    return text;
}
