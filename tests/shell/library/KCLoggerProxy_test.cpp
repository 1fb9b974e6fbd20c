// Tests of the logger proxy in a host that exports no logger (this test program). The
// host with an exported logger is the program tests/shell/library/loghost. Build 15 only.
#include "shell/library/KCLoggerProxy.h"

#if KV_BUILD == 15
#include <gtest/gtest.h>

#include "platform/Modules.h"

namespace {

using namespace kvKorvel;

TEST(LoggerProxy, DefaultProxyWithoutAHostExport) {
    sLoggerProxy* proxy = GetLoggerProxyInstance();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(GetLoggerProxyInstance(), proxy);  // made once, at load
    EXPECT_EQ(proxy->zero, 0u);
    ASSERT_TRUE(proxy->entry0 && proxy->entry1 && proxy->entry2 && proxy->entry3);
    proxy->entry0();
    proxy->entry1();
    proxy->entry3();
    EXPECT_FALSE(proxy->entry2());
    ASSERT_NE(proxy->state, nullptr);
    EXPECT_EQ(proxy->state->logger, nullptr);
    EXPECT_EQ(proxy->state->referenceCount, 1);
    // The library is linked into this program, so the program is the proxy's module.
    EXPECT_EQ(proxy->moduleBase, kvplat::GetModuleBaseAddress(kvplat::GetExecutableModule()));
}

}  // namespace
#endif
