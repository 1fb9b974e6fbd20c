// foundation/kvThread/ThreadHandle.cpp: thread start with its start record, join, naming
// and sleeping, over the platform layer's threads.
#include "foundation/kvThread/ThreadHandle.h"

#include <new>

#include "platform/Threads.h"

KV_BEGIN_NAMESPACE
namespace kvThread {

// The default-constructed handle, all ones; StartThread returns it on every failure, and
// is_invalid() holds for it.
const ThreadHandle ThreadHandle::Invalid;

namespace {

/// The start record: made by StartThread, owned and freed by the started thread.
struct StartRecord {
    int (*function)(void*);
    void* argument;
};

// Runs on the new thread: it copies the function and argument out and frees the record before the
// call, so the record is released even when the function never returns; an int result of -1
// becomes exit code 0xFFFFFFFF.
uint32_t Trampoline(void* p) {
    StartRecord* record = static_cast<StartRecord*>(p);
    int (*function)(void*) = record->function;
    void* argument = record->argument;
    delete record;
    return static_cast<uint32_t>(function(argument));
}

}  // namespace

ThreadHandle StartThread(int (*function)(void*), void* argument, ThreadPriority priority) {
    if (function == nullptr)
        return ThreadHandle::Invalid;
    StartRecord* record = new (std::nothrow) StartRecord{function, argument};
    if (record == nullptr)
        return ThreadHandle::Invalid;
    kvplat::ThreadHandleValue native = kvplat::CreateThread(&Trampoline, record);
    // The thread never ran, so the record is still this function's to free; from here on only
    // Trampoline frees it.
    if (native == 0) {
        delete record;
        return ThreadHandle::Invalid;
    }
    // The thread is already started, so it may run briefly at its created priority before this
    // applies.
    switch (priority.value()) {
    case 1:
        kvplat::SetThreadPriority(native, kvplat::kThreadPriorityBelowNormal);
        break;
    case 2:
        break;  // left as created
    case 3:
        kvplat::SetThreadPriority(native, kvplat::kThreadPriorityAboveNormal);
        break;
    case 4:
        kvplat::SetThreadPriority(native, kvplat::kThreadPriorityTimeCritical);
        break;
    default:
        kvplat::SetThreadPriority(native, kvplat::kThreadPriorityNormal);
        break;
    }
    return ThreadHandle(native);
}

bool JoinThread(ThreadHandle handle, int* exitCode, unsigned milliseconds) {
    // Any wait result other than the thread's end, such as a time-out or a failure, returns false
    // without reading the exit code.
    if (kvplat::WaitForThread(handle.native_handle(), milliseconds) != kvplat::kWaitObject0)
        return false;
    if (exitCode != nullptr) {
        uint32_t code = 0;
        // When the code cannot be read, *exitCode stays unwritten although the join succeeded.
        if (kvplat::GetExitCodeThread(handle.native_handle(), &code))
            *exitCode = static_cast<int>(code);
    }
    return true;
}

bool KillThread(ThreadHandle handle) { return kvplat::TerminateThread(handle.native_handle(), 0xFFFFFFFFu); }

void Close(ThreadHandle handle) { (void)kvplat::CloseHandle(handle.native_handle()); }

void SetThreadName(ThreadHandle handle, const char* name) { kvplat::SetThreadName(handle.native_handle(), name); }

KCThreadRef GetCurrentThreadRef() { return KCThreadRef(kvplat::GetCurrentThreadId()); }

void sleep(int microseconds) {
    if (microseconds <= 0)
        return;
    // Rounds to the nearest millisecond in 64 bits: 1500 microseconds give (1500 + 499) / 1000 = 1
    // ms, 1501 give 2 ms.
    kvplat::Sleep(static_cast<uint32_t>((static_cast<long long>(microseconds) + 499) / 1000));
}

void sleep_milliseconds(unsigned milliseconds) { kvplat::Sleep(milliseconds); }

}  // namespace kvThread

namespace Utils {
void Sleep(unsigned milliseconds) { kvThread::sleep_milliseconds(milliseconds); }
}  // namespace Utils

KV_END_NAMESPACE
