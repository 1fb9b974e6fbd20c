// KSCLib/LSCmn/Cmn_StackTrace.h: stack traces with module and symbol names.
#pragma once
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

/// Cmn_StackTrace::Impl: a captured trace that prints its frames.
namespace Cmn_StackTrace {
class Impl {
public:
    virtual ~Impl() = default;
    /// Writes one line per frame from position inFramesToSkip on.
    virtual void Print(std::ostream& inStream, int inFramesToSkip) const = 0;
};
}  // namespace Cmn_StackTrace

/// Cmn_StackTrace_Win32: the return addresses of the calling thread (at most 100), or
/// the addresses handed over from an exception context. Symbol names come from the ELF
/// symbols and DWARF of each module.
/// Threads: [any thread]; symbol look-ups are serialised by one process-wide lock.
class Cmn_StackTrace_Win32 : public Cmn_StackTrace::Impl {
public:
    explicit Cmn_StackTrace_Win32(const std::vector<uint64_t>* inAddresses = nullptr);
    void Print(std::ostream& inStream, int inFramesToSkip) const override;
    const std::vector<uint64_t>& Addresses() const { return mAddresses; }

private:
    std::vector<uint64_t> mAddresses;
};

/// A captured exception context: the addresses of its frames, the first being the
/// faulting instruction.
struct Cmn_ExceptionContext {
    std::vector<uint64_t> mFrames;
};

/// CreateStackTrace: the frames of the exception context, or of the calling thread with
/// CreateStackTrace itself as frame 0.
std::unique_ptr<Cmn_StackTrace_Win32> CreateStackTrace(const Cmn_ExceptionContext* inContext);

/// ReportStackTrace: writes the trace ("Stack Trace:" first when asked) to the log,
/// without its first inFramesToSkip frames. inContext is a Cmn_ExceptionContext, or null
/// for the calling thread, whose frames 0 and 1 are CreateStackTrace and ReportStackTrace.
void ReportStackTrace(int inFramesToSkip, const void* inContext, bool inHeader);
