// tests/KSCLib/LSCmn/Cmn_OrderedInit_test.cpp: the ordered-init table.
#include "KSCLib/LSCmn/Cmn_OrderedInit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/KSCLib/support/KsclibTestSupport.h"

namespace {
std::string gCalls;
OrderedInitFunction gBeforeSecond = nullptr;
void First() { gCalls += "1"; }
void Second() {
    if (gBeforeSecond)
        gBeforeSecond();  // a unit that shares a slot calls its predecessor first
    gCalls += "2";
}
void Sixth() { gCalls += "6"; }
void Slot1() { gCalls += "s1"; }

// The table of the test process, emptied for a test and left empty afterwards.
struct FreshTable {
    FreshTable() { TestResetOrderedInit(); }
    ~FreshTable() { TestResetOrderedInit(); }
};
}  // namespace

TEST(Cmn_OrderedInit, SlotsRunInPriorityOrder) {
    kvtest::LogRoot root;
    FreshTable table;
    gCalls.clear();
    EXPECT_EQ(OrderedInit(&Sixth, EOrderedInitPriority_6), nullptr);
    EXPECT_EQ(OrderedInit(&First, EOrderedInitPriority_3), nullptr);
    gBeforeSecond = OrderedInit(&Second, EOrderedInitPriority_3);
    EXPECT_EQ(gBeforeSecond, &First);
    EXPECT_EQ(OrderedInit(&Slot1, EOrderedInitPriority_1), nullptr);
    EXPECT_EQ(OrderedInit(nullptr, EOrderedInitPriority_Run), nullptr);
    EXPECT_EQ(gCalls, "s1126");
    // A second run is refused with a Verify and runs nothing.
    EXPECT_EQ(OrderedInit(nullptr, EOrderedInitPriority_Run), nullptr);
    EXPECT_EQ(gCalls, "s1126");
    EXPECT_NE(root.AllLogs().find("'!sInited' failed in"), std::string::npos);
    gBeforeSecond = nullptr;
}

TEST(Cmn_OrderedInit, EmptyTableAndBadPriorities) {
    kvtest::LogRoot root;
    FreshTable table;
    gCalls.clear();
    OrderedInit(&Sixth, EOrderedInitPriority_6);
    for (int bad : {7, -1, 100}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(OrderedInit(&First, bad), std::runtime_error);
    }
    EXPECT_EQ(OrderedInit(&Sixth, EOrderedInitPriority_6), &Sixth);  // unchanged by the bad calls
    EXPECT_NE(root.AllLogs().find("'inPriority >= EOrderedInitPriority_Run && inPriority <= EOrderedInitPriority_Max' failed in"),
              std::string::npos);
    TestResetOrderedInit();
    EXPECT_EQ(OrderedInit(nullptr, EOrderedInitPriority_Run), nullptr);
    EXPECT_EQ(gCalls, "");
}
