// KSCLib/LSCmn/Cmn_OrderedInit.cpp: the ordered-init table.
#include "KSCLib/LSCmn/Cmn_OrderedInit.h"

#include "KSCLib/LSCmn/Cmn_Failure.h"

namespace {
// Zero-initialised before any constructor runs, so registrations from any unit land.
OrderedInitFunction sSlots[EOrderedInitPriority_Max + 1];
// Set by the first run with priority 0, so any later run is refused.
bool sInited;
}  // namespace

OrderedInitFunction OrderedInit(OrderedInitFunction inFunction, int inPriority) {
    if (!(inPriority >= EOrderedInitPriority_Run && inPriority <= EOrderedInitPriority_Max))
        ASSERT_FAILED("inPriority >= EOrderedInitPriority_Run && inPriority <= EOrderedInitPriority_Max");
    // Slots 1 to 6 hold one function each; registering again replaces it and returns the replaced
    // one.
    if (inPriority != EOrderedInitPriority_Run) {
        OrderedInitFunction old = sSlots[inPriority];
        sSlots[inPriority] = inFunction;
        return old;
    }
    if (sInited) {
        VERIFY_FAILED("!sInited");
        return nullptr;
    }
    sInited = true;
    // Slots run in ascending priority, slot 1 first; empty slots are skipped, and slot 0 is never
    // used.
    for (int i = 1; i <= EOrderedInitPriority_Max; ++i)
        if (sSlots[i])
            sSlots[i]();
    return nullptr;
}

void TestResetOrderedInit() {
    for (auto& s : sSlots)
        s = nullptr;
    sInited = false;
}
