// Deterministic scan-like XML for the delta tests and the benchmark: a
// hardware section and a long file listing, and an editor that changes a
// given share of it the way a rescan does (values change, files come and go).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace scanxml {

// A 64-bit xorshift generator. The same seed always gives the same sequence, which keeps the
// generated and edited documents repeatable.
class Random {
public:
    // The seed is mixed by a multiply and an add, so seed 0 starts from state 1 instead of 0. A
    // zero state would stay zero under the shifts and XORs.
    explicit Random(uint64_t seed) : m_State(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 7;
        m_State ^= m_State << 17;
        return m_State;
    }
    // Returns a value in [0, n) by remainder. An n of 0 gives 0 instead of dividing by zero.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }

private:
    uint64_t m_State;
};

// Concatenates between minLen and maxLen syllables, both bounds included; Word(rng, 1, 3) gives
// one to three.
inline std::string Word(Random& rng, int minLen, int maxLen) {
    static const char* const syllables[] = {"sys", "win", "lib", "core", "net", "data", "app",  "mon", "dev",
                                            "cfg", "host", "svc", "log", "util", "x",   "ms",  "io", "ui"};
    std::string w;
    const int n = minLen + static_cast<int>(rng.Below(static_cast<uint32_t>(maxLen - minLen + 1)));
    // 18 is the number of entries in syllables.
    for (int i = 0; i < n; ++i) w += syllables[rng.Below(18)];
    return w;
}

// One file record line.
inline std::string FileRecord(Random& rng) {
    static const char* const exts[] = {"dll", "exe", "sys", "txt", "xml", "ini", "log", "dat"};
    char buf[512];
    // Each record is one line ending in a newline, so Edit can treat it as a unit. The year runs
    // from 2010 to 2024, and the signature is two 32-bit draws in hex.
    std::snprintf(buf, sizeof(buf),
                  "      <file name=\"%s.%s\" size=\"%u\" modified=\"20%02u-%02u-%02uT%02u:%02u:%02u\" "
                  "attr=\"%u\" version=\"%u.%u.%u.%u\" signature=\"%08X%08X\"/>\n",
                  Word(rng, 1, 3).c_str(), exts[rng.Below(8)], rng.Below(40000000), 10 + rng.Below(15),
                  1 + rng.Below(12), 1 + rng.Below(28), rng.Below(24), rng.Below(60), rng.Below(60), rng.Below(64),
                  rng.Below(12), rng.Below(10), rng.Below(30000), rng.Below(100),
                  static_cast<uint32_t>(rng.Next()), static_cast<uint32_t>(rng.Next()));
    return buf;
}

// Holds the text as separate lines so Edit can change, add or drop single records; Text joins them
// back unchanged.
struct Document {
    std::vector<std::string> lines;
    std::string Text() const {
        std::string t;
        for (const auto& l : lines) t += l;
        return t;
    }
};

// About targetBytes of scan-like XML.
inline Document Generate(uint64_t seed, size_t targetBytes) {
    Random rng(seed);
    Document d;
    size_t size = 0;
    // Every added piece counts toward size, which is what the generation loops compare with
    // targetBytes.
    auto add = [&](std::string s) {
        size += s.size();
        d.lines.push_back(std::move(s));
    };
    add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<inventory>\n  <hardwaredata>\n");
    for (int i = 0; i < 40; ++i) {
        char buf[256];
        std::snprintf(buf, sizeof(buf), "    <value name=\"hw%s\" index=\"%d\">%s %u</value>\n",
                      Word(rng, 1, 3).c_str(), i, Word(rng, 1, 4).c_str(), rng.Below(100000));
        add(buf);
    }
    add("  </hardwaredata>\n  <filedata>\n");
    // Directories are added until the target is reached. The file loop may stop inside a
    // directory, which still gets its closing tag, and the closing lines follow, so the result
    // ends slightly above targetBytes.
    while (size < targetBytes) {
        add("    <dir name=\"C:\\" + Word(rng, 1, 2) + "\\" + Word(rng, 1, 3) + "\">\n");
        const uint32_t files = 3 + rng.Below(40);
        for (uint32_t i = 0; i < files && size < targetBytes; ++i) add(FileRecord(rng));
        add("    </dir>\n");
    }
    add("  </filedata>\n</inventory>\n");
    return d;
}

// Changes about percent % of the lines: a changed value, a new file or a
// removed one, in equal shares.
inline Document Edit(const Document& in, uint64_t seed, double percent) {
    Random rng(seed);
    Document out;
    // percent is scaled to parts in 10000. For example, percent 5 gives threshold 500, so a file
    // line is picked when its draw falls below 500, about one in twenty.
    const uint32_t threshold = static_cast<uint32_t>(percent * 100.0);
    for (const auto& line : in.lines) {
        if (rng.Below(10000) >= threshold || line.find("<file ") == std::string::npos) {
            out.lines.push_back(line);
            continue;
        }
        switch (rng.Below(3)) {
            case 0: {  // changed size and time
                std::string l = line;
                const size_t p = l.find("size=\"");
                if (p != std::string::npos) {
                    const size_t e = l.find('"', p + 6);
                    // Replaces the digits between size=" and the next quote with a new number.
                    l.replace(p + 6, e - (p + 6), std::to_string(rng.Below(40000000)));
                }
                // The first "T" in a record is the one between date and time, because names and
                // extensions are lowercase. So m + 2 is the hour's second digit.
                const size_t m = l.find("T");
                if (m != std::string::npos && m + 3 < l.size()) l[m + 2] = static_cast<char>('0' + rng.Below(10));
                out.lines.push_back(l);
                break;
            }
            case 1:  // new file
                out.lines.push_back(line);
                // The new record follows the line it was drawn beside, so the original line stays
                // in place.
                out.lines.push_back(FileRecord(rng));
                break;
            default:  // removed file
                break;
        }
    }
    return out;
}

}  // namespace scanxml
