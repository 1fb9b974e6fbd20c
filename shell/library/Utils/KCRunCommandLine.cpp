// shell/library/Utils/KCRunCommandLine.cpp: the command-line runner over the platform's
// process service.
#include "shell/library/Utils/KCRunCommandLine.h"

#include <chrono>

#include "foundation/KUValidatable.h"
#include "platform/Errors.h"
#include "platform/Process.h"

KV_BEGIN_NAMESPACE
namespace Utils {

KCRunCommandLine::KCRunCommandLine() : mExitCode(-1) {}

KCRunCommandLine::KCRunCommandLine(const KCRunCommandLine& other)
    : mCommand(other.mCommand), mExitCode(other.mExitCode), mOutput(other.mOutput) {}

KCRunCommandLine& KCRunCommandLine::operator=(const KCRunCommandLine& other) {
    mCommand = other.mCommand;
    mExitCode = other.mExitCode;
    mOutput = other.mOutput;
    return *this;
}

KCRunCommandLine::~KCRunCommandLine() {}

int KCRunCommandLine::AdjustPathToAvoidSpaceProblems(const char* path, KCFixedString<1023>& text) {
    text.append("\"");
    text.append(path);
    text.append("\"");
    return eNoErr;
}

int KCRunCommandLine::GetReturnValue() const { return static_cast<int>(mExitCode); }

void KCRunCommandLine::GetOutput(std::string& output) const { output.assign(mOutput.c_str(), mOutput.size()); }

namespace {

// The start settings shared by both runs.
kvplat::ProcessStart StartFor(const char* commandLine, const KCProcessCreateOptions& options) {
    kvplat::ProcessStart start;
    start.commandLine = commandLine;
    start.workingFolder = options.workingFolder.empty() ? nullptr : options.workingFolder.c_str();
    // The child gets the given PATH and finds the program with it; the caller's own
    // environment is left alone, so runs on several threads cannot disturb each other.
    start.pathValue = options.usePath ? options.pathValue.c_str() : nullptr;
    start.showWindow = options.showWindow;
    return start;
}

}  // namespace

int KCRunCommandLine::RunWithOptions(const KCProcessCreateOptions& options) {
    // A command line longer than its text holds is refused: the cut one would run
    // another program or other arguments.
    size_t needed = 2 + options.executablePath.size();
    if (!options.arguments.empty())
        needed += 1 + options.arguments.size();
    KCFixedString<1023> commandLine;
    if (needed > commandLine.capacity())
        return eCommandLineParameter;
    commandLine.append("\"");
    commandLine.append(options.executablePath.c_str());
    commandLine.append("\"");
    if (!options.arguments.empty()) {
        commandLine.append(" ");
        commandLine.append(options.arguments.c_str());
    }
    mCommand = commandLine;
    if (options.waitForOutput)
        return RunAndWaitForOutput(commandLine.c_str(), options);
    return RunAndForget(commandLine.c_str(), options);
}

int KCRunCommandLine::RunAndForget(const char* commandLine, const KCProcessCreateOptions& options) {
    kvplat::ProcessStart start = StartFor(commandLine, options);
    start.noOutput = true;
    kvplat::Process* process = kvplat::CreateProcess(start);
    if (!process)
        return ConvertLastErrorWIN();
    kvplat::CloseProcess(process);
    return eNoErr;
}

int KCRunCommandLine::RunAndWaitForOutput(const char* commandLine, const KCProcessCreateOptions& options) {
    kvplat::Pipe* readEnd = nullptr;
    kvplat::Pipe* writeEnd = nullptr;
    if (!kvplat::CreatePipe(&readEnd, &writeEnd))
        return ConvertLastErrorWIN();

    kvplat::ProcessStart start = StartFor(commandLine, options);
    start.stdOutput = writeEnd;
    start.stdError = writeEnd;
    kvplat::Process* process = kvplat::CreateProcess(start);
    const uint32_t startError = kvplat::GetLastError();
    // Our copy of the write end goes at once, so that the pipe reports its end when the
    // child (and whatever it started) has closed its own.
    kvplat::ClosePipe(writeEnd);
    if (!process) {
        kvplat::ClosePipe(readEnd);
        return ConvertErrorWIN(startError);
    }

    const size_t sizeBefore = mOutput.size();
    bool pipeOpen = true;
    // Reads what is there now, without waiting; the pipe is done once its writers are gone.
    auto drain = [&] {
        char chunk[4096];
        while (pipeOpen) {
            uint32_t available = 0;
            if (!kvplat::PeekPipe(readEnd, &available)) {
                pipeOpen = false;
                break;
            }
            if (available == 0)
                break;
            uint32_t got = 0;
            if (!kvplat::ReadPipe(readEnd, chunk, sizeof chunk, &got)) {
                pipeOpen = false;
                break;
            }
            // Each chunk up to its first zero byte; beyond the capacity it is read and
            // dropped, so that the child never blocks on a full pipe.
            mOutput.append(chunk, got);
        }
    };

    using Clock = std::chrono::steady_clock;
    const bool forever = options.timeoutMs == kvplat::kInfinite;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : options.timeoutMs);
    int result = eNoErr;
    for (;;) {
        uint32_t left = kvplat::kInfinite;
        if (!forever) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = ms > 0 ? static_cast<uint32_t>(ms) : 0;
        }
        const uint32_t wait = pipeOpen ? kvplat::WaitForProcessOrPipe(process, readEnd, left)
                                       : kvplat::WaitForProcess(process, left);
        if (wait == kvplat::kWaitPipe) {
            drain();
            continue;
        }
        if (wait == kvplat::kWaitObject0) {
            drain();  // what the child wrote before it ended
            break;
        }
        result = wait == kvplat::kWaitTimeout ? eTimeOut : ConvertLastErrorWIN();
        break;
    }

    if (result != eNoErr) {
        // The child is ended; this run's output is dropped and the exit code stays.
        kvplat::TerminateProcess(process, 1);
        kvplat::WaitForProcess(process, kvplat::kInfinite);
        mOutput.resize(sizeBefore);
    } else {
        uint32_t code = 0;
        if (kvplat::GetExitCodeProcess(process, &code))
            mExitCode = static_cast<int32_t>(code);
        else
            mExitCode = eAppTerminateFailed;
    }
    kvplat::ClosePipe(readEnd);
    kvplat::CloseProcess(process);
    return result;
}

}  // namespace Utils
KV_END_NAMESPACE
