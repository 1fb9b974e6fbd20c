// tests/KSCLib/LSCmn/Cmn_Registry_test.cpp: typed registry reads.
#include "KSCLib/LSCmn/Cmn_Registry.h"

#include <gtest/gtest.h>

#include "tests/KSCLib/support/KsclibTestSupport.h"

using kvtest::Sz;

// GetString reads only REG_SZ values that fit: 2047 characters read, but 2100 are refused.
// REG_EXPAND_SZ, DWORD and missing values fail and leave the string empty, though it started as
// "before". GetDWORD reads only REG_DWORD and leaves v unchanged on failure.
TEST(Cmn_Registry, OnlyTheRightTypeReads) {
    kvtest::Machine m;
    m.Registry("{ \"K\": {" + Sz("Long", std::string(2100, 'x')) + "," + Sz("Fits", std::string(2047, 'y')) + "," +
               Sz("Expand", "e", "REG_EXPAND_SZ") + "," + Sz("Text", "ok") + "," +
               "\"Q\": {\"type\": \"REG_QWORD\", \"data\": 5}, \"D\": {\"type\": \"REG_DWORD\", \"data\": 7} } }");
    Cmn_Registry reg;
    ASSERT_TRUE(reg.SetRoot(kvplat::RegHive::LocalMachine, "K", Cmn_Registry::EAccess_Read));
    struct {
        const char* name;
        bool ok;
        size_t length;
    } strings[] = {{"Long", false, 0}, {"Fits", true, 2047}, {"Expand", false, 0}, {"D", false, 0},
                   {"Text", true, 2},  {"Missing", false, 0}};
    for (const auto& c : strings) {
        SCOPED_TRACE(c.name);
        Cmn_String s("before");
        EXPECT_EQ(reg.GetString(c.name, s), c.ok);
        EXPECT_EQ(static_cast<size_t>(s.Length()), c.length);
    }
    uint32_t v = 99;
    EXPECT_FALSE(reg.GetDWORD("Q", v));
    EXPECT_FALSE(reg.GetDWORD("Text", v));
    EXPECT_EQ(v, 99u);
    EXPECT_TRUE(reg.GetDWORD("D", v));
    EXPECT_EQ(v, 7u);
}

// SetRoot succeeds on an existing key, including a parent of the key holding V. It fails on a
// missing or null path and leaves the object closed. A read with no key raises a Verify and
// empties its output, and a null path is logged as a Failure.
TEST(Cmn_Registry, OpeningAndMisuse) {
    kvtest::Machine m;
    m.Registry("{ \"A\\\\B\": {" + Sz("V", "x") + "} }");
    Cmn_Registry reg;
    EXPECT_TRUE(reg.SetRoot(kvplat::RegHive::LocalMachine, "A", Cmn_Registry::EAccess_Read));  // a parent exists
    EXPECT_FALSE(reg.SetRoot(kvplat::RegHive::LocalMachine, "Missing", Cmn_Registry::EAccess_Read));
    EXPECT_FALSE(reg.IsOpen());
    Cmn_String s("x");
    EXPECT_FALSE(reg.GetString("V", s));  // no key: a Verify, and the read fails
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(reg.SetRoot(kvplat::RegHive::LocalMachine, nullptr, Cmn_Registry::EAccess_Read));
    // EAccess_All allows reads as well.
    EXPECT_TRUE(reg.SetRoot(kvplat::RegHive::LocalMachine, "A\\B", Cmn_Registry::EAccess_All));
    EXPECT_TRUE(reg.GetString("V", s));
    reg.Close();
    EXPECT_FALSE(reg.IsOpen());
    const std::string log = m.AllLogs();
    EXPECT_NE(log.find("REPORT >>> Failed Verify! "), std::string::npos);
    EXPECT_NE(log.find("'mRegistryKey != 0' failed in"), std::string::npos);
    EXPECT_NE(log.find("REPORT >>> Failure! "), std::string::npos);
    EXPECT_NE(log.find("Cmn_Registry::SetRoot invalid parameters! in"), std::string::npos);
}
