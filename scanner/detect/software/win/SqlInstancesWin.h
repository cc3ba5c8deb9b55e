// The SQL Server instances the registry lists, and each one's edition by the
// product code of its installed package.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "detect/software/InstalledApps.h"

class CSqlInstanceManager {
public:
    static const char kServerKey[];

    CSqlInstanceManager();
    virtual ~CSqlInstanceManager() = default;

    // use64: the 64-bit view; else the program's own 32-bit (default) view.
    void CollectSqlInstanceName(bool use64);
    void CollectInfoFromSQLInstance(bool use64);
    // Empty when the product code names no instance.
    std::string GetInstanceEditionFromGUIDHashMap(const std::string& productCode) const;
    bool HasInstances() const { return m_Found != 0; }

private:
    static ERegView ViewOf(bool use64);
    std::vector<std::string>& Instances(bool use64) { return use64 ? m_Instances64 : m_Instances32; }

    uint8_t m_Found = 0;
    uint8_t m_Is64 = 0;
    std::vector<std::string> m_Instances32;
    std::vector<std::string> m_Instances64;
    std::unordered_map<std::string, std::string> m_Editions;
};
