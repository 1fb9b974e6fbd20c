// KSCLib/LSCmn/Cmn_AutoTestTrace.cpp: the automatic-test trace sender.
#include "KSCLib/LSCmn/Cmn_AutoTestTrace.h"

#include <atomic>

namespace Cmn_AutoTestTrace {
namespace {
StrategyTraceSender_IF gDefault;
// Null means that no sender is registered. The atomic lets SetSender run while another thread
// calls GetSender; keeping the sender alive is still the caller's job.
std::atomic<StrategyTraceSender_IF*> gSender{nullptr};
}  // namespace

StrategyTraceSender_IF& GetSender() {
    StrategyTraceSender_IF* s = gSender.load();
    return s ? *s : gDefault;
}

void SetSender(StrategyTraceSender_IF* inSender) { gSender.store(inSender); }

}  // namespace Cmn_AutoTestTrace
