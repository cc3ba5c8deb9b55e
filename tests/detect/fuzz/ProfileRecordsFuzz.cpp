// libFuzzer harness: a profile key's registry values (the SID bytes, the
// state word) merged into a profile list, and a group member's WMI path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "detect/os/UserProfileRules.h"

namespace {

// Names every well-formed SID after its last byte; the system domain for one in three.
class CFuzzAccounts : public IProfileAccounts {
public:
    bool LookupSid(const std::vector<uint8_t>& sid, std::string& name, std::string& domain) override {
        const size_t length = 8 + 4u * sid[1];
        if (length > sid.size()) std::abort();  // a malformed SID reached the look-up
        name = "u" + std::to_string(sid[length - 1]);
        domain = sid[length - 1] % 3 == 0 ? "NT AUTHORITY" : (sid[length - 1] % 3 == 1 ? "PC" : "pc");
        return true;
    }
    std::string GetComputerName() override { return "PC"; }
    uint32_t GetUserGroupLevel(const std::string&) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<CUserProfileInfo> profiles(1);
    profiles[0].userName = "U1";
    CFuzzAccounts accounts;
    size_t at = 0;
    // Records: one length byte, that many SID bytes, four state bytes.
    while (at < size) {
        const size_t length = data[at++];
        SProfileKey key;
        const size_t take = length < size - at ? length : size - at;
        key.sid.assign(data + at, data + at + take);
        at += take;
        if (size - at >= 4) {
            key.hasState = true;
            key.state = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
            at += 4;
        }
        MergeProfileKey(profiles, key, accounts);
    }
    std::string member;
    ParseGroupMember(std::string(reinterpret_cast<const char*>(data), size), member);
    return 0;
}
