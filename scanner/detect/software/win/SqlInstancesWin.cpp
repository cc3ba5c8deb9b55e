/*
 * Finds the SQL Server instances the registry names and records each one's edition text under its
 * package's product code. The constructor reads the instance names and then their Setup keys from
 * the first view, and on a 64-bit Windows it repeats both steps from the 32-bit view. The names
 * must come first, since the info pass walks that view's names and does nothing until some
 * instance key has been found.
 */
#include "detect/software/win/SqlInstancesWin.h"

#include <windows.h>

#include "core/ScanLogger.h"
#include "detect/cpu/win/VirtualMachineWin.h"
#include "detect/software/win/RegKeyWin.h"

const char CSqlInstanceManager::kServerKey[] = "Software\\Microsoft\\Microsoft SQL Server";

CSqlInstanceManager::CSqlInstanceManager() : m_Is64(WinGetWin64Architecture() != 0 ? 1 : 0) {
    m_Editions.reserve(100);
    CollectSqlInstanceName(m_Is64 != 0);
    CollectInfoFromSQLInstance(m_Is64 != 0);
    if (m_Is64) {
        // This second pass may overwrite editions the first pass already stored under the same
        // product codes.
        CollectSqlInstanceName(false);
        CollectInfoFromSQLInstance(false);
    }
}

ERegView CSqlInstanceManager::ViewOf(bool use64) {
    // A 64-bit program names the 32-bit view, or it would read its own twice.
    return RegViewOfPass(use64 ? 1 : 0, sizeof(void*) == 8);
}

void CSqlInstanceManager::CollectSqlInstanceName(bool use64) {
    CRegKeyReader key;
    if (!key.Open(HKEY_LOCAL_MACHINE, std::string(kServerKey) + "\\Instance Names\\SQL", ViewOf(use64))) return;
    // Set once any view's key opens, which lets both info passes run.
    m_Found = 1;
    for (const auto& [name, id] : key.StringValues()) {
        LogDebug("%s, The installed MSSQL 's instance = %s, value = %s", "CSqlInstanceManager::CollectSqlInstanceName",
                 name.c_str(), id.c_str());
        Instances(use64).push_back(id);
    }
}

void CSqlInstanceManager::CollectInfoFromSQLInstance(bool use64) {
    static const char* const kMethod = "CSqlInstanceManager::CollectInfoFromSQLInstance";
    if (!m_Found) return;
    for (const std::string& id : Instances(use64)) {
        LogDebug("%s: MSSQL instance is : %s", kMethod, id.c_str());
        // The longer prefix is tested first, because "MSSQL10" is also the start of every
        // "MSSQL10_50" id.
        if (id.rfind("MSSQL10_50", 0) == 0)
            LogDebug("%s: SQL2008 R2 installed", kMethod);
        else if (id.rfind("MSSQL10", 0) == 0)
            LogDebug("%s: SQL2008 installed", kMethod);
        CRegKeyReader setup;
        if (!setup.Open(HKEY_LOCAL_MACHINE, std::string(kServerKey) + "\\" + id + "\\Setup", ViewOf(use64))) continue;
        const std::string edition = setup.GetString("Edition");
        // Instances without an Edition or without a ProductCode are skipped and stored nowhere.
        if (edition.empty()) continue;
        LogDebug("%s: Edition is %s", kMethod, edition.c_str());
        std::string editionType;
        // Only the Express edition reads an edition type; every other edition is composed with an
        // empty one.
        if (edition == "Express Edition") {
            editionType = setup.GetString("EditionType");
            if (!editionType.empty()) LogDebug("%s: Edition Type is %s", kMethod, editionType.c_str());
        }
        // Passes whether Windows is 64-bit, whichever view this pass reads.
        const std::string text = ComposeSqlEdition(edition, editionType, m_Is64 != 0);
        const std::string productCode = setup.GetString("ProductCode");
        if (productCode.empty()) continue;
        LogDebug("%s: Product code is %s", kMethod, productCode.c_str());
        m_Editions[productCode] = text;
    }
}

std::string CSqlInstanceManager::GetInstanceEditionFromGUIDHashMap(const std::string& productCode) const {
    static const char* const kMethod = "CSqlInstanceManager::GetInstanceEditionFromGUIDHashMap";
    const auto found = m_Editions.find(productCode);
    if (found == m_Editions.end()) {
        LogDebug("%s: can not find the package code %s in hashmap!", kMethod, productCode.c_str());
        return {};
    }
    LogDebug("%s: key %s 's value is %s", kMethod, productCode.c_str(), found->second.c_str());
    return found->second;
}
