// How one service of the service manager is stored.
#include <gtest/gtest.h>

#include "core/Parameters.h"
#include "detect/os/ServiceRecords.h"
#include "../network/NetworkFixture.h"

namespace {

using ServiceStore = NetworkStoreTest;

// Start types 0 to 2 give 0, 3 gives 1 and 4 gives 2; 5, 6 and 0xFFFFFFFF give -1.
TEST(ServiceRecords, StartTypes) {
    const int32_t expected[] = {0, 0, 0, 1, 2, -1, -1};
    for (uint32_t start = 0; start < 7; ++start) EXPECT_EQ(ServiceStartupValue(start), expected[start]) << start;
    EXPECT_EQ(ServiceStartupValue(0xFFFFFFFFu), -1);
}

// Three records: a driver with its configuration, a service with configuration but start type 5,
// and one whose configuration was never read.
TEST_F(ServiceStore, EachServiceIsOneInstanceWithItsConfiguration) {
    SServiceRecord driver;
    driver.name = "null";
    driver.displayName = "Null";
    driver.type = 0x1;
    driver.state = 4;
    driver.configRead = true;
    driver.startType = 1;
    driver.binaryPath = "\\SystemRoot\\system32\\DRIVERS\\null.sys";
    SServiceRecord service;
    service.name = "svc";
    service.displayName = "A service";
    service.type = 0x110;  // own process, interactive
    service.state = 1;
    service.configRead = true;
    service.startType = 5;
    service.account = "LocalSystem";
    SServiceRecord unreadable;
    unreadable.name = "locked";
    unreadable.type = 0x20;
    unreadable.state = 7;
    for (const SServiceRecord* r : {&driver, &service, &unreadable}) StoreService(m_Store, *r);

    ASSERT_EQ(m_Store.GetInstanceCount(osid::kServiceName), 3);
    EXPECT_EQ(Text(osid::kServiceName, 0), "null");
    EXPECT_EQ(Text(osid::kServiceDisplayName, 0), "Null");
    EXPECT_EQ(Text(osid::kServiceType, 0), "Kernel Driver");
    EXPECT_EQ(Text(osid::kServiceStatus, 0), "Running");
    EXPECT_EQ(Text(osid::kServiceStartup, 0), "Automatic");
    EXPECT_EQ(Text(osid::kServiceFileName, 0), driver.binaryPath);
    // Only the second record has an account, so the user value has one instance, found at that
    // service's index 1.
    EXPECT_EQ(m_Store.GetInstanceCount(osid::kServiceUser), 1);

    EXPECT_EQ(Text(osid::kServiceStatus, 1), "Stopped");
    EXPECT_EQ(Text(osid::kServiceUser, 1), "LocalSystem");
    CParameters p;
    const CHwIndex second = At(1);
    // Start type 5 maps to -1, which stores no startup; an empty binary path stores no file name.
    EXPECT_FALSE(m_Store.GetValue(osid::kServiceStartup, &second, p)) << "start type 5 stores no startup";
    EXPECT_FALSE(m_Store.GetValue(osid::kServiceFileName, &second, p));

    EXPECT_EQ(Text(osid::kServiceStatus, 2), "Paused");
    const CHwIndex third = At(2);
    // Without configuration no startup is stored, leaving the driver's as the only instance.
    EXPECT_FALSE(m_Store.GetValue(osid::kServiceStartup, &third, p));
    EXPECT_EQ(m_Store.GetInstanceCount(osid::kServiceStartup), 1);
}

}  // namespace
