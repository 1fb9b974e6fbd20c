// shell/library/Utils/KCRunCommandLine.h: starting an external program, with or without
// waiting for it and capturing what it writes.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace Utils {

/// KCProcessCreateOptions: how KCRunCommandLine::RunWithOptions starts a program.
/// Plain data; the texts are UTF-8, paths in Windows form (or host form).
struct KCProcessCreateOptions {
    KCFixedString<2047> executablePath;
    KCFixedString<2047> arguments;
    KCFixedString<2047> workingFolder;  // empty: the caller's
    KCFixedString<2047> pathValue;      // the child's PATH when usePath is set
    uint32_t timeoutMs = 0;             // for a waiting run; 0xFFFFFFFF waits for ever
    bool waitForOutput = false;
    bool showWindow = false;
    bool usePath = false;
};

/// KCRunCommandLine: runs one program at a time, keeping its exit code and its output.
/// The command line goes to the program as an argument vector, never through a shell.
/// Errors:  RunWithOptions returns 0, -11 (eCommandLineParameter) for a command line
///          too long to hold, -15 (eTimeOut) when a waiting run's program did not end in
///          time (it is then ended), or the converted system error of a failed start
///          (-1002 for a missing program). The exit code is -23 when it could not
///          be read, and -1 until a waiting run ended.
/// Threads: one thread at a time. A waiting run blocks its thread. Runs of different
///          objects may overlap on several threads: the PATH given to a child is never
///          set in the caller's own environment.
/// Locks:   none.
/// Owner:   its creator; every pipe and process handle of a run is closed before the run
///          returns, on every path.
class KCRunCommandLine {
public:
    KCRunCommandLine();
    KCRunCommandLine(const KCRunCommandLine& other);
    KCRunCommandLine& operator=(const KCRunCommandLine& other);
    virtual ~KCRunCommandLine();

    /// AdjustPathToAvoidSpaceProblems: appends '"', path and '"' to text (cut at its
    /// capacity); returns 0.
    static int AdjustPathToAvoidSpaceProblems(const char* path, KCFixedString<1023>& text);

    /// RunWithOptions: builds the command line ("executable" then " " and the arguments
    /// when there are any) and runs it, waiting for the output when the options say so.
    /// A command line over 1023 characters is refused with -11 (eCommandLineParameter):
    /// nothing runs and the object is unchanged.
    int RunWithOptions(const KCProcessCreateOptions& options);

    /// GetReturnValue: the exit code of the last waiting run (-1 before any).
    int GetReturnValue() const;

    /// GetOutput: what the waiting runs captured, assigned to output.
    void GetOutput(std::string& output) const;

protected:
    /// RunAndForget: starts the program without waiting; its output goes nowhere.
    int RunAndForget(const char* commandLine, const KCProcessCreateOptions& options);
    /// RunAndWaitForOutput: starts the program, reads its standard output and error
    /// while it runs and appends them to the captured output (each chunk up to its first
    /// zero byte, the whole up to 100000 characters), and stores its exit code. A program
    /// still running at the time-out is ended, and its output of this run is dropped.
    int RunAndWaitForOutput(const char* commandLine, const KCProcessCreateOptions& options);

    KCFixedString<1023> mCommand;
    int64_t mExitCode;  // a 32-bit code
    KCFixedString<100000> mOutput;
};

}  // namespace Utils
KV_END_NAMESPACE
