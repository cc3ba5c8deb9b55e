/*
 * Reads every Win32_SoftwareFeature row from WMI and stores each non-empty cell under the id
 * paired with its column, indexed by its row number. LastUse cells are parsed and stored as dates,
 * and dropped when they do not parse. Nothing is stored when the query fails.
 */
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/WmiQuery.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/software/InstalledApps.h"
#include "detect/software/SoftwareIds.h"

void CHWWin32::DetectWMISoftwareFeatures() {
    static const struct {
        const char* column;
        int32_t id;
    } kColumns[] = {
        {"Accesses", appid::kWmiFeatureAccesses},
        {"Attributes", appid::kWmiFeatureAttributes},
        {"Caption", appid::kWmiFeatureCaption},
        {"Description", appid::kWmiFeatureDescription},
        {"IdentifyingNumber", appid::kWmiFeatureIdentifyingNumber},
        {"InstallState", appid::kWmiFeatureInstallState},
        {"LastUse", appid::kWmiFeatureLastUse},
        {"Name", appid::kWmiFeatureName},
        {"ProductName", appid::kWmiFeatureProductName},
        {"Vendor", appid::kWmiFeatureVendor},
        {"Version", appid::kWmiFeatureVersion},
    };
    CWmiQuery query("root\\CIMV2", "select * from Win32_SoftwareFeature", 10800, true);
    // Properties are added in table order, so column k of each row is kColumns[k].
    for (const auto& c : kColumns) query.m_Properties.push_back(c.column);
    if (!query.Execute()) return;
    CHwRoot& store = GetStore();
    for (int32_t row = 0; row < query.GetRowCount(); ++row) {
        // Every cell of a row shares that row's index, which keeps one feature's values together.
        const CHwIndex index = CHwIndex::Single(row);
        for (int32_t column = 0; column < static_cast<int32_t>(std::size(kColumns)); ++column) {
            const std::string cell = query.GetCell(row, column);
            if (cell.empty()) continue;
            if (kColumns[column].id == appid::kWmiFeatureLastUse) {
                const int64_t date = ParseWmiLastUse(cell);
                if (date != CParameters::kNoDate) store.AddDate(appid::kWmiFeatureLastUse, &index, date);
                continue;
            }
            store.AddFromString(kColumns[column].id, &index, cell);
        }
    }
}
