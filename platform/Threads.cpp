// platform/Threads.cpp: thread records over pthreads, priorities as nice values, names,
// sleeping and thread-local storage slots.
#include "platform/Threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/Errors.h"

namespace kvplat {

namespace {

/// One started thread. Locks: mMutex guards every field but mFunction and mArgument,
/// which only the thread reads, and mThread, written before the handle is published.
struct ThreadRecord {
    std::mutex mutex;
    std::condition_variable ended;  // paired with mutex; notified when finished is set
    pthread_t thread{};
    ThreadFunction function = nullptr;
    void* argument = nullptr;
    uint32_t tid = 0;           // guarded by mutex; 0 until the thread runs
    int priority = kThreadPriorityNormal;  // guarded by mutex
    bool priorityPending = false;          // guarded by mutex: apply when the thread runs
    bool finished = false;                 // guarded by mutex
    uint32_t exitCode = kStillActive;      // guarded by mutex
    bool reaped = false;  // guarded by mutex: the pthread was joined or detached
    std::string name;     // guarded by mutex
};

using RecordPtr = std::shared_ptr<ThreadRecord>;

// gTableMutex guards the handle table and the handle counter; record fields have their own mutex.
std::mutex gTableMutex;
std::unordered_map<ThreadHandleValue, RecordPtr> gTable;  // guarded by gTableMutex
// Starts at 0x100 and steps by 4, so handles are multiples of 4 and never 0.
ThreadHandleValue gNextHandle = 0x100;                     // guarded by gTableMutex
std::atomic<long> gFailThreadCreation{0};

// Returns a shared reference, so the record stays alive after the table lock is dropped even if
// CloseHandle removes the entry meanwhile.
RecordPtr Find(ThreadHandleValue handle) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    auto it = gTable.find(handle);
    if (it == gTable.end())
        return nullptr;
    return it->second;
}

RecordPtr FindOrFail(ThreadHandleValue handle) {
    RecordPtr r = Find(handle);
    if (!r)
        SetLastError(kErrInvalidHandle);
    return r;
}

uint32_t CurrentTid() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

bool IsWindowsPriority(int p) {
    switch (p) {
    case kThreadPriorityIdle:
    case kThreadPriorityLowest:
    case kThreadPriorityBelowNormal:
    case kThreadPriorityNormal:
    case kThreadPriorityAboveNormal:
    case kThreadPriorityHighest:
    case kThreadPriorityTimeCritical:
        return true;
    default:
        return false;
    }
}

/// The process's own nice value, read once: thread priorities are set relative to it.
int ProcessNice() {
    // errno is cleared first because getpriority can legitimately return -1; the static is
    // computed once, so later changes to the process's nice value do not move thread priorities.
    static const int nice = [] {
        errno = 0;
        int n = ::getpriority(PRIO_PROCESS, 0);
        return errno == 0 ? n : 0;
    }();
    return nice;
}

/// Applies a Windows priority to a running thread as a nice value; a refusal (no right
/// to raise the priority) is ignored, as the Windows priority is kept in the record.
void ApplyPriority(uint32_t tid, int priority) {
    // With a process nice of 0, Highest gives -2 and Idle gives 10; TimeCritical under a process
    // nice of -15 gives -25, clamped to -20.
    int delta = 0;
    switch (priority) {
    case kThreadPriorityIdle: delta = 10; break;
    case kThreadPriorityLowest: delta = 2; break;
    case kThreadPriorityBelowNormal: delta = 1; break;
    case kThreadPriorityAboveNormal: delta = -1; break;
    case kThreadPriorityHighest: delta = -2; break;
    case kThreadPriorityTimeCritical: delta = -10; break;
    default: delta = 0; break;
    }
    int nice = ProcessNice() + delta;
    if (nice < -20)
        nice = -20;
    if (nice > 19)
        nice = 19;
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

// Takes over the heap reference made by CreateThread and frees its holder, so the running thread
// keeps the record alive by itself after CloseHandle.
void* ThreadEntry(void* p) {
    RecordPtr rec = std::move(*static_cast<RecordPtr*>(p));
    delete static_cast<RecordPtr*>(p);
    {
        std::lock_guard<std::mutex> lock(rec->mutex);
        rec->tid = CurrentTid();
        // A priority set before the thread had an id is applied here, under the same mutex
        // SetThreadPriority uses, so exactly one of the two applies it.
        if (rec->priorityPending) {
            rec->priorityPending = false;
            ApplyPriority(rec->tid, rec->priority);
        }
    }
    // The function runs without the record lock, so waits and queries on the handle are not
    // blocked while it runs.
    uint32_t code = rec->function(rec->argument);
    {
        std::lock_guard<std::mutex> lock(rec->mutex);
        rec->exitCode = code;
        rec->finished = true;
        rec->ended.notify_all();
    }
    return nullptr;
}

thread_local std::vector<uint32_t>* tSleepLog = nullptr;

// Thread-local storage: which pthread keys this layer handed out.
constexpr size_t kMaxTlsKeys = PTHREAD_KEYS_MAX;
std::array<std::atomic<bool>, kMaxTlsKeys> gTlsAllocated{};
std::atomic<long> gFailTlsAlloc{0};

bool TlsValid(uint32_t index) {
    return index < kMaxTlsKeys && gTlsAllocated[index].load(std::memory_order_acquire);
}

}  // namespace

ThreadHandleValue CreateThread(ThreadFunction function, void* argument) noexcept {
    if (function == nullptr) {
        SetLastError(kErrInvalidParameter);
        return 0;
    }
    // Consumes one forced failure: the compare-exchange loop lowers the counter only while it is
    // positive, and fail keeps its value from before the decrement.
    long fail = gFailThreadCreation.load();
    while (fail > 0 && !gFailThreadCreation.compare_exchange_weak(fail, fail - 1)) {
    }
    if (fail > 0) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
    RecordPtr rec;
    RecordPtr* startArg = nullptr;
    try {
        rec = std::make_shared<ThreadRecord>();
        // A heap copy of the reference is passed to the thread, which deletes it; every failure
        // path below deletes it here instead.
        startArg = new RecordPtr(rec);
    } catch (const std::bad_alloc&) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
    rec->function = function;
    rec->argument = argument;

    // The handle is entered before the thread starts, so that it is valid the moment
    // the thread could hand it on.
    ThreadHandleValue handle;
    {
        std::lock_guard<std::mutex> lock(gTableMutex);
        handle = gNextHandle;
        gNextHandle += 4;
        try {
            // The handle goes into the table before pthread_create, so it is already valid if the
            // new thread hands it on at once.
            gTable.emplace(handle, rec);
        } catch (const std::bad_alloc&) {
            delete startArg;
            SetLastError(kErrNotEnoughMemory);
            return 0;
        }
    }
    int err = ::pthread_create(&rec->thread, nullptr, &ThreadEntry, startArg);
    if (err != 0) {
        // pthread_create failed, so no thread ever received startArg and it is still owned here.
        delete startArg;
        {
            std::lock_guard<std::mutex> lock(gTableMutex);
            gTable.erase(handle);
        }
        // EAGAIN (no resources for another thread) maps to error 8; other codes go through the
        // generic errno mapping.
        SetLastError(err == EAGAIN ? kErrNotEnoughMemory : ErrorFromErrno(err, ErrnoOp::Generic));
        return 0;
    }
    return handle;
}

uint32_t WaitForThread(ThreadHandleValue handle, uint32_t milliseconds) noexcept {
    RecordPtr rec = FindOrFail(handle);
    if (!rec)
        return kWaitFailed;
    std::unique_lock<std::mutex> lock(rec->mutex);
    if (milliseconds == kInfinite) {
        // The predicate covers a thread that ended before the wait began and spurious wakeups.
        rec->ended.wait(lock, [&] { return rec->finished; });
        return kWaitObject0;
    }
    // wait_for with a predicate returns the predicate's final value, so a thread ending right at
    // the deadline still counts as ended.
    bool done = rec->ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return rec->finished; });
    return done ? kWaitObject0 : kWaitTimeout;
}

bool GetExitCodeThread(ThreadHandleValue handle, uint32_t* exitCode) noexcept {
    RecordPtr rec = FindOrFail(handle);
    // An invalid handle already has error 6 from FindOrFail; only a null exitCode sets 87. A
    // running thread reads kStillActive, the record's initial exit code.
    if (!rec || exitCode == nullptr) {
        if (rec)
            SetLastError(kErrInvalidParameter);
        return false;
    }
    std::lock_guard<std::mutex> lock(rec->mutex);
    *exitCode = rec->exitCode;
    return true;
}

bool TerminateThread(ThreadHandleValue handle, uint32_t exitCode) noexcept {
    // The handle is checked first so an invalid one reports 6 rather than 50.
    if (!FindOrFail(handle))
        return false;
    SetLastError(kErrNotSupported);
    return false;
}

bool CloseHandle(ThreadHandleValue handle) noexcept {
    RecordPtr rec;
    {
        std::lock_guard<std::mutex> lock(gTableMutex);
        auto it = gTable.find(handle);
        if (it == gTable.end()) {
            SetLastError(kErrInvalidHandle);
            return false;
        }
        // The table's reference is taken out under the table lock; the record itself lives on
        // through any other references, such as the running thread's.
        rec = std::move(it->second);
        gTable.erase(it);
    }
    bool join;
    {
        std::lock_guard<std::mutex> lock(rec->mutex);
        // Whether the thread has finished is read under the record lock, the same lock ThreadEntry
        // holds while setting finished, so a thread seen as running has not yet set finished.
        join = rec->finished;
        rec->reaped = true;
        // A running thread is detached: it frees its own system resources when it ends;
        // an ended one is joined, which returns as soon as it has left its entry.
        if (!join)
            ::pthread_detach(rec->thread);
    }
    // The join happens after the record lock is released; the thread has already set finished and
    // only has to return.
    if (join)
        ::pthread_join(rec->thread, nullptr);
    return true;
}

bool SetThreadPriority(ThreadHandleValue handle, int priority) noexcept {
    RecordPtr rec = FindOrFail(handle);
    if (!rec)
        return false;
    if (!IsWindowsPriority(priority)) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    std::lock_guard<std::mutex> lock(rec->mutex);
    rec->priority = priority;
    // For a thread that has ended, the priority is only recorded.
    if (rec->finished)
        return true;
    // tid is 0 until ThreadEntry stores it, so the priority cannot yet be aimed at the thread and
    // is left pending.
    if (rec->tid == 0)
        rec->priorityPending = true;
    else
        ApplyPriority(rec->tid, priority);
    return true;
}

int GetThreadPriority(ThreadHandleValue handle) noexcept {
    RecordPtr rec = FindOrFail(handle);
    if (!rec)
        return 0x7FFFFFFF;
    std::lock_guard<std::mutex> lock(rec->mutex);
    return rec->priority;
}

void SetThreadName(ThreadHandleValue handle, const char* name) noexcept {
    RecordPtr rec = Find(handle);
    if (!rec || name == nullptr)
        return;
    std::lock_guard<std::mutex> lock(rec->mutex);
    // After a join or detach, the pthread_t may no longer name a live thread, so the system calls
    // are skipped.
    if (rec->finished || rec->reaped)
        return;
    try {
        rec->name = name;
    } catch (const std::bad_alloc&) {
        return;
    }
    // The system name holds 15 bytes plus the terminator; a longer name is cut to its first 15
    // bytes.
    char shortName[16];
    std::strncpy(shortName, name, sizeof shortName - 1);
    shortName[sizeof shortName - 1] = 0;
    (void)::pthread_setname_np(rec->thread, shortName);
}

bool GetThreadName(ThreadHandleValue handle, char* out, size_t capacity) noexcept {
    RecordPtr rec = Find(handle);
    if (!rec || out == nullptr || capacity == 0)
        return false;
    std::lock_guard<std::mutex> lock(rec->mutex);
    if (rec->finished || rec->reaped)
        return false;
    char name[16] = {};
    if (::pthread_getname_np(rec->thread, name, sizeof name) != 0)
        return false;
    // Copies at most capacity - 1 bytes: with capacity 4, "worker" becomes "wor".
    std::strncpy(out, name, capacity - 1);
    out[capacity - 1] = 0;
    return true;
}

uint32_t GetThreadId(ThreadHandleValue handle) noexcept {
    RecordPtr rec = FindOrFail(handle);
    if (!rec)
        return 0;
    // The id is known once the thread runs; wait the moment it takes to get there.
    std::unique_lock<std::mutex> lock(rec->mutex);
    // The record lock is released on each round so ThreadEntry can take it and store the id; this
    // returns once the thread has started.
    while (rec->tid == 0) {
        lock.unlock();
        ::sched_yield();
        lock.lock();
    }
    return rec->tid;
}

uint32_t GetActiveProcessorCount() noexcept {
    cpu_set_t set;
    // The affinity mask comes first; if it cannot be read or is empty, the count of online
    // processors is used, and 1 if that fails too.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<uint32_t>(n);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<uint32_t>(online) : 1u;
}

uint32_t GetCurrentThreadId() noexcept {
    // The id is fetched by system call once per thread and kept in a thread-local.
    thread_local uint32_t tid = CurrentTid();
    return tid;
}

void Sleep(uint32_t milliseconds) noexcept {
    // With a test log installed, the call is only recorded and never sleeps, not even for 0 or
    // kInfinite.
    if (tSleepLog != nullptr) {
        try {
            tSleepLog->push_back(milliseconds);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    if (milliseconds == 0) {
        ::sched_yield();
        return;
    }
    if (milliseconds == kInfinite) {
        for (;;)
            ::pause();
    }
    // 1500 ms becomes {1 s, 500000000 ns}; nanosleep writes the remainder back into left, so a
    // sleep interrupted by a signal resumes for what is left.
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void TestRecordSleeps(std::vector<uint32_t>* log) noexcept { tSleepLog = log; }

void TestFailThreadCreation(long count) noexcept { gFailThreadCreation.store(count < 0 ? 0 : count); }

uint32_t TlsAlloc() noexcept {
    long fail = gFailTlsAlloc.load();
    // Same counting of forced failures as CreateThread.
    while (fail > 0 && !gFailTlsAlloc.compare_exchange_weak(fail, fail - 1)) {
    }
    if (fail > 0) {
        SetLastError(kErrNotEnoughMemory);
        return kTlsOutOfIndexes;
    }
    pthread_key_t key;
    if (::pthread_key_create(&key, nullptr) != 0) {
        SetLastError(kErrNotEnoughMemory);
        return kTlsOutOfIndexes;
    }
    if (key >= kMaxTlsKeys) {  // cannot happen with glibc; keep the table honest
        ::pthread_key_delete(key);
        SetLastError(kErrNotEnoughMemory);
        return kTlsOutOfIndexes;
    }
    // The release store pairs with the acquire load in TlsValid, so a slot seen as allocated
    // refers to a created key.
    gTlsAllocated[key].store(true, std::memory_order_release);
    return static_cast<uint32_t>(key);
}

bool TlsFree(uint32_t index) noexcept {
    // exchange(false) claims the slot atomically, so of two concurrent TlsFree calls on one index
    // only one deletes the key.
    if (index >= kMaxTlsKeys || !gTlsAllocated[index].exchange(false)) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    ::pthread_key_delete(static_cast<pthread_key_t>(index));
    return true;
}

void* TlsGetValue(uint32_t index) noexcept {
    if (!TlsValid(index)) {
        SetLastError(kErrInvalidParameter);
        return nullptr;
    }
    // The last error is set to 0 because a null value is a valid stored value; callers tell it
    // from failure by the error.
    SetLastError(kErrSuccess);
    return ::pthread_getspecific(static_cast<pthread_key_t>(index));
}

bool TlsSetValue(uint32_t index, void* value) noexcept {
    if (!TlsValid(index)) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    if (::pthread_setspecific(static_cast<pthread_key_t>(index), value) != 0) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    return true;
}

void TestFailTlsAlloc(long count) noexcept { gFailTlsAlloc.store(count < 0 ? 0 : count); }

}  // namespace kvplat
