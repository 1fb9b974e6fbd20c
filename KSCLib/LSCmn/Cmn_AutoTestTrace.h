// KSCLib/LSCmn/Cmn_AutoTestTrace.h: where report lines go in automatic test mode.
#pragma once

namespace Cmn_AutoTestTrace {

/// StrategyTraceSender_IF: receives each report line ("severity | date and time|text").
/// The default sender does nothing; in automatic test mode a registered sender gets the
/// lines. Threads: Send is called on the reporting thread.
class StrategyTraceSender_IF {
public:
    virtual ~StrategyTraceSender_IF() = default;
    virtual void Send(const char* inLine) { (void)inLine; }
};

/// The sender in use (a default one that does nothing when none is registered).
StrategyTraceSender_IF& GetSender();
/// Registers a sender (null: the default again); the caller keeps it alive.
void SetSender(StrategyTraceSender_IF* inSender);

}  // namespace Cmn_AutoTestTrace
