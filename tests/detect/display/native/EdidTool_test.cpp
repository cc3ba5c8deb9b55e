// ediddump against edid-decode on EDIDs of our own making
// (tests/detect/display/data/make_edid.py), field by field. Deliberate
// differences: refresh rates are whole hertz (edid-decode prints the exact
// rate of each timing), the 1024x768 interlaced established timing is 87 Hz
// (edid-decode: 1024x768i at 43 Hz field pairs), the serial text of "SAM"
// and "ACR" monitors carries the maker's serial form, and two name
// descriptors make one name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using Fields = std::multimap<std::string, std::string>;

// Holds one generated EDID: its case name, our tool's fields, and edid-decode's full output text.
struct SCase {
    std::string name;
    Fields ours;
    std::string theirs;
};

// Both paths come from build-time macros. The dump tool is the built binary, and the generator is
// a Python script run through python3.
const std::string kDump = std::string(TM_BINARY_DIR) + "/scanner/detect/ediddump";
const std::string kGenerator = std::string(TM_SOURCE_DIR) + "/tests/detect/display/data/make_edid.py";

// Keeps each line of the form "key = value", split at the first " = ". Lines without that
// separator are dropped. The multimap keeps repeated keys such as "mode" in insertion order.
Fields ParseOurs(const std::string& out) {
    Fields fields;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos) fields.emplace(line.substr(0, eq), line.substr(eq + 3));
    }
    return fields;
}

std::string One(const Fields& f, const std::string& key) {
    auto it = f.find(key);
    return it == f.end() ? std::string("<none>") : it->second;
}

std::vector<std::string> All(const Fields& f, const std::string& key) {
    std::vector<std::string> values;
    // equal_range visits every value of the key in insertion order.
    for (auto [it, end] = f.equal_range(key); it != end; ++it) values.push_back(it->second);
    return values;
}

std::string Trim(std::string s) {
    // This strips leading spaces, then trailing spaces and carriage returns. For an all-space
    // string, find_first_not_of gives npos, and erase clears the whole string.
    s.erase(0, s.find_first_not_of(' '));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// edid-decode's lines of the base block, without indentation.
std::vector<std::string> BaseLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    // base is set by the "Block 0," header line, which is itself kept. It is cleared by the next
    // block header or by a "Checksum:" line. The base block's checksum line is pushed before base
    // is cleared, so it is kept as well.
    bool base = false;
    while (std::getline(in, line)) {
        if (line.rfind("Block 0,", 0) == 0) base = true;
        else if (line.rfind("Block ", 0) == 0 || line.rfind("Checksum:", 0) == 0) {
            if (base && line.rfind("Checksum:", 0) == 0) lines.push_back(line);
            base = false;
        }
        if (base) lines.push_back(Trim(line));
    }
    return lines;
}

// Returns the trimmed rest of a line that starts with label, or an empty string otherwise. Callers
// treat an empty result as "not this line".
std::string After(const std::string& line, const std::string& label) {
    return line.rfind(label, 0) == 0 ? Trim(line.substr(label.size())) : std::string();
}

// Takes the text between the first and the last single quote, so quotes inside the text survive.
// With fewer than two quotes, a equals b and the result is empty.
std::string Quoted(const std::string& line, const std::string& label) {
    if (line.rfind(label, 0) != 0) return {};
    const size_t a = line.find('\''), b = line.rfind('\'');
    return a != std::string::npos && b > a ? line.substr(a + 1, b - a - 1) : std::string();
}

struct STiming {
    int width = 0, height = 0;
    double hz = 0;
    bool interlaced = false;
};

// "DMT 0x52:  1920x1080   60.000000 Hz ..."; false for other lines.
bool ParseTiming(const std::string& line, STiming& t) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || line.find(" Hz") == std::string::npos) return false;
    // %3[i ] reads up to three characters from the set "i" and space. An interlaced timing stores
    // 'i' first, while a progressive one stores a space. The buffer of four holds those three
    // characters plus the terminator, and all four conversions must succeed.
    char interlace[4] = {};
    if (std::sscanf(line.c_str() + colon + 1, " %dx%d%3[i ] %lf Hz", &t.width, &t.height, interlace, &t.hz) < 4)
        return false;
    t.interlaced = interlace[0] == 'i';
    return true;
}

class EdidTool : public ::testing::Test {
protected:
    // The EDIDs are made and decoded once for all tests of the suite.
    static void SetUpTestSuite() {
        // Without edid-decode, s_Dir stays null and s_Cases stays empty. SetUp then skips every
        // test before File could dereference s_Dir.
        if (!tmtest::HaveTool("edid-decode")) return;
        s_Dir = new tmtest::TempDir;
        std::string names;
        // The generator writes the .bin files into the temporary directory and prints one case
        // name per line. If it fails, no cases exist, and SetUp's count check reports that.
        if (tmtest::RunCommand("python3 " + kGenerator + " " + s_Dir->Path().string(), &names) != 0) return;
        std::istringstream in(names);
        std::string name;
        while (std::getline(in, name)) {
            SCase c;
            c.name = name;
            std::string out;
            // A case whose dump fails is dropped, which lowers the count checked in SetUp.
            // edid-decode's exit status is not checked; its output, with stderr merged in, is kept
            // for comparison.
            if (tmtest::RunCommand(kDump + " " + File(name), &out) != 0) continue;
            c.ours = ParseOurs(out);
            tmtest::RunCommand("edid-decode " + File(name) + " 2>&1", &c.theirs);
            s_Cases.push_back(c);
        }
    }
    static void TearDownTestSuite() {
        // Both statics are reset, so the suite's state does not carry into a later run.
        delete s_Dir;
        s_Dir = nullptr;
        s_Cases.clear();
    }
    void SetUp() override {
        if (!tmtest::HaveTool("edid-decode")) GTEST_SKIP() << "edid-decode missing";
        // Eleven cases is the minimum for the suite to count as having run. Fewer means the
        // generator or ediddump failed for some inputs.
        ASSERT_GE(s_Cases.size(), 11u) << "the generator or ediddump failed";
    }
    // Case files are "<name>.bin" in the temporary directory. This is valid only after
    // SetUpTestSuite has created s_Dir.
    static std::string File(const std::string& name) { return s_Dir->File(name + ".bin"); }
    static const std::vector<SCase>& Cases() { return s_Cases; }

    // Inline static members are defined here in the class, with no definition outside it.
    static inline tmtest::TempDir* s_Dir = nullptr;
    static inline std::vector<SCase> s_Cases;
};

TEST_F(EdidTool, IdentificationDatesAndSizesAgree) {
    for (const SCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string vendor, product, serial = "0", version, week = "<none>", year = "<none>", model = "<none>";
        std::string width = "<none>", height = "<none>", gamma = "<none>";
        for (const std::string& line : BaseLines(c.theirs)) {
            if (!After(line, "Manufacturer:").empty()) vendor = After(line, "Manufacturer:");
            if (!After(line, "Model:").empty()) product = After(line, "Model:");
            if (!After(line, "Serial Number:").empty()) serial = After(line, "Serial Number:");
            if (!After(line, "EDID Structure Version & Revision:").empty())
                version = After(line, "EDID Structure Version & Revision:");
            if (!After(line, "Model year:").empty()) model = After(line, "Model year:");
            const std::string made = After(line, "Made in:");
            int w = 0, y = 0;
            if (std::sscanf(made.c_str(), "week %d of %d", &w, &y) == 2) {
                week = std::to_string(w);
                year = std::to_string(y);
            } else if (!made.empty()) {
                year = made;
            }
            int x = 0, z = 0;
            if (std::sscanf(line.c_str(), "Maximum image size: %d cm x %d cm", &x, &z) == 2) {
                width = std::to_string(x);
                height = std::to_string(z);
            }
            if (!After(line, "Gamma:").empty()) gamma = After(line, "Gamma:");
        }
        // Only the serial's first space-separated token is compared, so anything edid-decode
        // prints after a space is ignored.
        serial = serial.substr(0, serial.find(' '));
        EXPECT_EQ(One(c.ours, "vendor"), vendor);
        EXPECT_EQ(One(c.ours, "product"), product);
        EXPECT_EQ(One(c.ours, "serial number"), serial);
        // Our version and revision are separate fields, joined with a dot to match edid-decode's
        // single value.
        EXPECT_EQ(One(c.ours, "version") + "." + One(c.ours, "revision"), version);
        EXPECT_EQ(One(c.ours, "week"), week);
        EXPECT_EQ(One(c.ours, "year"), year);
        EXPECT_EQ(One(c.ours, "model year"), model);
        EXPECT_EQ(One(c.ours, "width cm"), width);
        EXPECT_EQ(One(c.ours, "height cm"), height);
        EXPECT_EQ(One(c.ours, "gamma"), gamma);
    }
}

TEST_F(EdidTool, DescriptorsRangesAndChecksumAgree) {
    for (const SCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string name, ascii, serialText, clock = "<none>", interlaced = "<none>";
        std::string ranges = "<none>", checksum = "valid";
        int blocks = 0;
        for (const std::string& line : BaseLines(c.theirs)) {
            name += Quoted(line, "Display Product Name:");
            ascii += Quoted(line, "Alphanumeric Data String:");
            serialText += Quoted(line, "Display Product Serial Number:");
            // The clock is the number just before " MHz" on the first detailed timing line, found
            // by searching back to the previous space. It is reprinted with two decimals, so 148.5
            // becomes "148.50" to match our field.
            if (line.rfind("DTD 1:", 0) == 0) {
                const size_t mhz = line.find(" MHz");
                const size_t start = line.rfind(' ', mhz - 1) + 1;
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.2f", std::atof(line.substr(start, mhz - start).c_str()));
                clock = buffer;
                STiming t;
                // "yes" requires both a line that parses as a timing and the 'i' marker. A DTD
                // line that fails to parse counts as "no".
                interlaced = ParseTiming(line, t) && t.interlaced ? "yes" : "no";
            }
            int v0, v1, h0, h1, dot;
            const size_t colon = line.find("):");
            // Parsing starts after "):", skipping the label's parenthesised part. All five numbers
            // must parse, and they are rebuilt as "v0-v1 h0-h1 dot".
            if (line.rfind("Monitor ranges", 0) == 0 && colon != std::string::npos &&
                std::sscanf(line.c_str() + colon + 2, " %d-%d Hz V, %d-%d kHz H, max dotclock %d MHz", &v0, &v1, &h0,
                            &h1, &dot) == 5)
                ranges = std::to_string(v0) + "-" + std::to_string(v1) + " " + std::to_string(h0) + "-" +
                         std::to_string(h1) + " " + std::to_string(dot);
            // A checksum line counts as invalid only when it contains "should be".
            if (line.rfind("Checksum:", 0) == 0 && line.find("should be") != std::string::npos) checksum = "invalid";
        }
        // Each "\nBlock " in the full report counts one block. blocks - 1 is compared with our
        // extension count, so the tally is taken to include the base block.
        for (size_t at = c.theirs.find("\nBlock "); at != std::string::npos; at = c.theirs.find("\nBlock ", at + 1))
            ++blocks;
        EXPECT_EQ(One(c.ours, "monitor name"), name.empty() ? "<none>" : name);
        EXPECT_EQ(One(c.ours, "ascii text"), ascii.empty() ? "<none>" : ascii);
        const std::string vendor = One(c.ours, "vendor");
        // For these two vendors, edid-decode must show a serial text and ours must differ from it.
        // For other vendors, ours must equal edid-decode's whenever edid-decode prints one.
        if (vendor == "SAM" || vendor == "ACR") {
            EXPECT_NE(serialText, "");
            EXPECT_NE(One(c.ours, "serial text"), serialText);
        } else if (!serialText.empty()) {
            EXPECT_EQ(One(c.ours, "serial text"), serialText);
        }
        EXPECT_EQ(One(c.ours, "pixel clock MHz"), clock);
        EXPECT_EQ(One(c.ours, "interlaced"), interlaced);
        // Our ranges exist only when the max pixel clock key is present. They are built in the
        // same "v0-v1 h0-h1 dot" shape as the parsed edid-decode line.
        const std::string ourRanges =
            c.ours.count("max pixel clock MHz")
                ? One(c.ours, "min vertical rate Hz") + "-" + One(c.ours, "max vertical rate Hz") + " " +
                      One(c.ours, "min horizontal rate kHz") + "-" + One(c.ours, "max horizontal rate kHz") + " " +
                      One(c.ours, "max pixel clock MHz")
                : std::string("<none>");
        EXPECT_EQ(ourRanges, ranges);
        EXPECT_EQ(One(c.ours, "checksum"), checksum);
        EXPECT_EQ(One(c.ours, "extensions present"), std::to_string(blocks - 1));
    }
}

// Established timings carry nominal rates (640x480 at 72 Hz is 72.809 Hz),
// so a mode agrees within 0.85 Hz.
TEST_F(EdidTool, ModesAgree) {
    for (const SCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<STiming> theirs;
        // Collection starts after an "Established Timings" or "Standard Timing" header. It ends at
        // a DTD line, a line containing a quote, or a line ending in a colon. Only timing lines
        // inside that span are gathered.
        bool inTimings = false;
        for (const std::string& line : BaseLines(c.theirs)) {
            if (line.rfind("Established Timings", 0) == 0 || line.rfind("Standard Timing", 0) == 0) {
                inTimings = true;
                continue;
            }
            STiming t;
            if (inTimings && line.rfind("DTD", 0) != 0 && ParseTiming(line, t)) {
                if (t.interlaced && t.width == 1024 && t.height == 768) t.hz = 87;
                theirs.push_back(t);
            } else if (line.rfind("DTD", 0) == 0 || line.find('\'') != std::string::npos ||
                       (!line.empty() && line.back() == ':')) {
                inTimings = false;
            }
        }
        const std::vector<std::string> ours = All(c.ours, "mode");
        // The counts must agree first. Then each of our modes removes one matching timing, so a
        // repeated mode must appear as often on both sides.
        EXPECT_EQ(ours.size(), theirs.size());
        for (const std::string& mode : ours) {
            int w = 0, h = 0, r = 0;
            // ASSERT stops this test at the first mode that is not in "WxH@R" form.
            ASSERT_EQ(std::sscanf(mode.c_str(), "%dx%d@%d", &w, &h, &r), 3) << mode;
            const auto match = std::find_if(theirs.begin(), theirs.end(), [&](const STiming& t) {
                return t.width == w && t.height == h && std::fabs(t.hz - r) < 0.85;
            });
            EXPECT_NE(match, theirs.end()) << mode;
            if (match != theirs.end()) theirs.erase(match);
        }
    }
}

TEST_F(EdidTool, HexTextReadsAsTheBinary) {
    for (const SCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Our tool must read the same fields from edid-decode's hex output and from its full
        // report as it read from the binary.
        const std::string hex = s_Dir->File(c.name + ".hex");
        // "-o hex" writes the hex form to the second path, and the command must exit with status
        // zero.
        ASSERT_EQ(tmtest::RunCommand("edid-decode -o hex " + File(c.name) + " " + hex + " >/dev/null 2>&1"), 0);
        // edid-decode's full report starts with the same hex text.
        const std::string report = s_Dir->File(c.name + ".txt");
        tmtest::WriteFileText(report, c.theirs);
        for (const std::string& file : {hex, report}) {
            std::string out;
            ASSERT_EQ(tmtest::RunCommand(kDump + " " + file, &out), 0);
            // multimap equality compares elements in order, so repeated keys such as "mode" must
            // come out in the same order from every input.
            EXPECT_EQ(ParseOurs(out), c.ours) << file;
        }
    }
}

TEST(EdidToolUsage, ErrorsExitNonZero) {
    tmtest::TempDir dir;
    // Without an argument the tool must return 2. A missing file, or a file holding no EDID text,
    // must return 1.
    EXPECT_EQ(tmtest::RunCommand(kDump + " >/dev/null 2>&1"), 2);
    EXPECT_EQ(tmtest::RunCommand(kDump + " " + dir.File("missing") + " 2>/dev/null"), 1);
    tmtest::WriteFileText(dir.File("words"), "no edid here\n");
    EXPECT_EQ(tmtest::RunCommand(kDump + " " + dir.File("words") + " 2>/dev/null"), 1);
}

}  // namespace
