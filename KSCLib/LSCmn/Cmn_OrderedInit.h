// KSCLib/LSCmn/Cmn_OrderedInit.h: start-up work run in priority order by main.
#pragma once

enum EOrderedInitPriority {
    EOrderedInitPriority_Run = 0,
    EOrderedInitPriority_1 = 1,
    EOrderedInitPriority_2 = 2,
    EOrderedInitPriority_3 = 3,
    EOrderedInitPriority_4 = 4,
    EOrderedInitPriority_5 = 5,
    EOrderedInitPriority_6 = 6,
    EOrderedInitPriority_Max = 6,
};

using OrderedInitFunction = void (*)();

/// OrderedInit: priority 1 to 6 stores the function in that slot and returns the one
/// that was there; priority 0 runs slots 1 to 6 once (a second run is refused with a
/// Verify) and returns null. Another priority raises an Assert (throws).
/// Threads: the start-up thread only, before other threads exist; no lock.
OrderedInitFunction OrderedInit(OrderedInitFunction inFunction, int inPriority);

/// Test hook: empties the table and forgets that it ran.
void TestResetOrderedInit();
