// shell/graphics/KCGraphicThread.h: the render thread of a threaded graphics object and the
// commands that other threads hand it: a doorbell to wait on, the command base with its
// shared doorbell, the ring of queued commands and the thread that works them off, one per
// 2 ms tick, and runs its repeating commands every tick.
//
//     KCGraphicThread thread("MyPlugin #0");            // starts at once
//     MyCommand command(...);                           // waits for its run by default
//     int result = thread.PostCommand(&command);        // runs on the render thread
//
// Errors:  PostCommand: -1 for no command; the command's result (an error it raised or returned), -6
//          (eThreadSafeError) when the thread is not running or stops before running it,
//          -3502 (eGMGenericErr) when the queue is full; StartThread -6; StopThread -3519 on
//          the render thread itself.
// Threads: PostCommand from any thread (posters take the producer lock, the render thread
//          pops without one); the repeating list under its own lock.
// Owner:   the thread owns the queued copies of posted commands (deleted after their run,
//          or when the thread stops); repeating commands are not owned. Deleting the object
//          on its own render thread stops the thread after the current tick and leaves
//          the shared state to the thread, which frees it when it ends.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace kvThread {

/// KCDoorbell: a waiter is released by a ring; a ring that comes before the wait is kept
/// (each ring releases one wait), with the outcome the ringer gives.
class KCDoorbell {
public:
    /// Wait: blocks until a ring is pending, takes it and answers its outcome.
    int Wait();
    /// Ring: one more pending ring with the outcome; wakes the waiters.
    void Ring(int outcome = 0);

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    uint64_t mPending = 0;
    int mOutcome = 0;
};

/// rt_queue_simple_type: a ring of capacity 2^ceil(log2 n) entries for one producer at a time
/// and one consumer; the counters are atomics, so a pushed entry is seen whole by the popper.
template <typename T>
class rt_queue_simple_type {
public:
    explicit rt_queue_simple_type(size_t n) : mCapacity(RoundUp(n)), mSlots(new T[mCapacity]()) {}
    virtual ~rt_queue_simple_type() = default;
    rt_queue_simple_type(const rt_queue_simple_type&) = delete;
    rt_queue_simple_type& operator=(const rt_queue_simple_type&) = delete;

    /// Push: false when full.
    virtual bool Push(const T& value) {
        const uint64_t write = mWrite.load(std::memory_order_relaxed);
        if (write - mRead.load(std::memory_order_acquire) >= mCapacity) return false;
        mSlots[write & (mCapacity - 1)] = value;
        mWrite.store(write + 1, std::memory_order_release);
        return true;
    }
    /// Pop: false when empty.
    virtual bool Pop(T& out) {
        const uint64_t read = mRead.load(std::memory_order_relaxed);
        if (read == mWrite.load(std::memory_order_acquire)) return false;
        out = mSlots[read & (mCapacity - 1)];
        mRead.store(read + 1, std::memory_order_release);
        return true;
    }
    uint64_t GetCapacity() const { return mCapacity; }
    uint64_t GetSize() const {
        return mWrite.load(std::memory_order_acquire) - mRead.load(std::memory_order_acquire);
    }

    static uint64_t RoundUp(size_t n) {
        uint64_t capacity = 1;
        while (capacity < n) capacity <<= 1;
        return capacity;
    }

private:
    const uint64_t mCapacity;
    std::atomic<uint64_t> mRead{0};
    std::atomic<uint64_t> mWrite{0};
    std::unique_ptr<T[]> mSlots;
};

}  // namespace kvThread

/// KCGraphicCommand: work for the render thread. Copies share the doorbell, so a poster
/// waits on the copy that the thread runs.
class KCGraphicCommand {
public:
    KCGraphicCommand();
    KCGraphicCommand(const KCGraphicCommand& other) = default;
    KCGraphicCommand& operator=(const KCGraphicCommand& other) = default;
    virtual ~KCGraphicCommand();
    /// Execute: the work; 0 or an error code (returned or raised as an int).
    virtual int Execute() = 0;
    /// Clone: a heap copy of the same concrete class.
    virtual KCGraphicCommand* Clone() const = 0;

    int Wait() { return mDoorbell->Wait(); }
    void Ring(int outcome = 0) { mDoorbell->Ring(outcome); }
    int GetResult() const { return mResult; }
    void SetResult(int result) { mResult = result; }
    bool GetWaitFlag() const { return mWait; }
    void SetWaitFlag(bool wait) { mWait = wait; }

private:
    bool mWait = true;
    int mResult = 0;
    std::shared_ptr<kvThread::KCDoorbell> mDoorbell;
};

namespace kvThread {
using KCGraphicCommandQueue = rt_queue_simple_type<KCGraphicCommand*>;
}

/// KCGraphicThread: the render thread.
class KCGraphicThread {
public:
    static constexpr size_t kQueueSize = 1024;
    static constexpr auto kTick = std::chrono::milliseconds(2);

    KCGraphicThread();
    explicit KCGraphicThread(const char* name);
    KCGraphicThread(const KCGraphicThread&) = delete;
    KCGraphicThread& operator=(const KCGraphicThread&) = delete;
    virtual ~KCGraphicThread();

    /// IsRegisteredCommand: the command is in the repeating list. [any thread]
    virtual bool IsRegisteredCommand(const KCGraphicCommand* command) const;

    /// StartThread: 0 when running already or started; -6 when no thread could be made.
    int StartThread();
    /// StopThread: stops and joins the thread; commands still queued are deleted and their
    /// waiting posters released with -6. -3519 on the render thread itself.
    int StopThread();
    /// PostCommand: on the render thread, runs the command at once; elsewhere queues a clone
    /// and, when the command's wait flag is set, waits for its run (see Errors above).
    int PostCommand(KCGraphicCommand* command);
    /// ExecuteCommand: runs a command; an error marks the command (-3502) and is returned;
    /// a waiting poster is rung with it.
    static int ExecuteCommand(KCGraphicCommand* command);
    /// Repeating commands run every tick in the order they were added. [any thread]
    void AddRepeatingCommand(KCGraphicCommand* command);
    void RemoveRepeatingCommand(KCGraphicCommand* command);
    bool HasRepeatingCommands() const;
    size_t GetNumRepeatingCommands() const;

    uint32_t GetThreadID() const;
    bool IsRunning() const;
    bool HasExited() const;
    const KCFixedString<63>& GetName() const { return mName; }
    /// The ticks run so far (tests follow the thread's progress by it).
    uint64_t GetTickCount() const;

private:
    struct Core;
    static void ThreadMain(std::shared_ptr<Core> core);
    static void ProcessCommands(Core& core);

    KCFixedString<63> mName;
    std::thread mThread;
    std::shared_ptr<Core> mCore;
};

KV_END_NAMESPACE
