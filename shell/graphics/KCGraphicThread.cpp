// shell/graphics/KCGraphicThread.cpp: the render thread, its queue and its commands.
#include "shell/graphics/KCGraphicThread.h"

#include <algorithm>
#include <new>

#include "foundation/KTErrCodes.h"
#include "platform/Threads.h"

KV_BEGIN_NAMESPACE

// ---- doorbell ----------------------------------------------------------------------------------------

namespace kvThread {

// Sleeps until at least one ring is pending, so a ring made before the wait is not lost. Each wait
// takes one pending ring, but it answers the outcome of the latest ring: two rings before one wait
// both release waits, and each answers the second outcome.
int KCDoorbell::Wait() {
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait(lock, [this] { return mPending > 0; });
    --mPending;
    return mOutcome;
}

void KCDoorbell::Ring(int outcome) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mPending;
        mOutcome = outcome;
    }
    mCondition.notify_all();
}

}  // namespace kvThread

// ---- commands -------------------------------------------------------------------------------------------

KCGraphicCommand::KCGraphicCommand() : mDoorbell(std::make_shared<kvThread::KCDoorbell>()) {}

KCGraphicCommand::~KCGraphicCommand() = default;

// ---- the thread --------------------------------------------------------------------------------------------

/// What the running thread and the object share; the thread keeps it alive while it runs.
struct KCGraphicThread::Core {
    // kQueueSize 1024 is already a power of two, so the ring holds exactly 1024 commands.
    Core() : queue(kQueueSize) {}
    // Whichever holder drops the last reference deletes the clones still queued here. That is the
    // object, or the render thread when it outlives the object.
    ~Core() { Drain(); }

    // Deletes what is still queued and releases its waiting posters.
    void Drain() {
        KCGraphicCommand* command = nullptr;
        while (queue.Pop(command)) {
            // A poster blocked on this command's shared doorbell is released with eThreadSafeError
            // instead of waiting forever.
            if (command->GetWaitFlag()) command->Ring(eThreadSafeError);
            delete command;
        }
    }

    // Stays 0 until ThreadMain stores the thread's id.
    std::atomic<uint32_t> threadId{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> exited{false};
    std::atomic<bool> running{false};
    std::atomic<uint64_t> ticks{0};
    std::mutex producer;  // posters, and the stop flag's changes
    std::mutex sleep;
    std::condition_variable wake;  // rung by a stop
    kvThread::KCGraphicCommandQueue queue;
    mutable std::mutex listLock;
    // Pointers the caller keeps alive; only listLock guards the vector.
    std::vector<KCGraphicCommand*> repeating;
    std::vector<KCGraphicCommand*> snapshot;  // the render thread's copy for one tick
};

KCGraphicThread::KCGraphicThread() : KCGraphicThread("") {}

KCGraphicThread::KCGraphicThread(const char* name) : mCore(std::make_shared<Core>()) {
    // A failed start is not reported by the constructor; IsRunning tells.
    mName = name ? name : "";
    (void)StartThread();
}

KCGraphicThread::~KCGraphicThread() {
    if (mCore->running && kvplat::GetCurrentThreadId() == mCore->threadId) {
        // Deleted by one of its own commands: the thread ends after this tick and frees the
        // shared state itself.
        {
            std::lock_guard<std::mutex> lock(mCore->producer);
            mCore->stop = true;
        }
        // A thread cannot join itself, and a std::thread still joinable at destruction calls
        // std::terminate, so it is detached. Its own shared_ptr keeps Core alive until ThreadMain
        // returns.
        if (mThread.joinable()) mThread.detach();
        return;
    }
    (void)StopThread();
}

int KCGraphicThread::StartThread() {
    if (mCore->running) return eNoErr;
    if (mThread.joinable()) mThread.join();  // an earlier thread that has ended
    mCore->stop = false;
    mCore->exited = false;
    // running is set before the thread exists because ThreadMain's loop ends at once when it reads
    // running false.
    mCore->running = true;
    try {
        mThread = std::thread(&KCGraphicThread::ThreadMain, mCore);
    } catch (...) {
    }
    // A failed std::thread construction throws std::system_error, which is caught above and leaves
    // mThread unjoinable; that is what this tests.
    if (!mThread.joinable()) {
        mCore->running = false;
        return eThreadSafeError;
    }
    return eNoErr;
}

int KCGraphicThread::StopThread() {
    // Returns before stop is set, so a call from the render thread leaves the thread running.
    if (mThread.joinable() && std::this_thread::get_id() == mThread.get_id()) return eGMWrongThread;
    {
        std::lock_guard<std::mutex> lock(mCore->producer);
        mCore->stop = true;
    }
    {
        // Notifying under the sleep lock means the thread is either before its predicate check,
        // where it reads stop as true, or already waiting and woken. No wakeup can fall in
        // between.
        std::lock_guard<std::mutex> lock(mCore->sleep);
        mCore->wake.notify_all();
    }
    if (mThread.joinable()) mThread.join();
    mCore->running = false;
    // After the join no consumer is left, so popping here cannot race with the thread.
    mCore->Drain();
    return eNoErr;
}

int KCGraphicThread::PostCommand(KCGraphicCommand* command) {
    if (!command) return eGenericErr;
    Core& core = *mCore;
    // Queueing from the render thread and then waiting would block the only thread that can run
    // the command. So it runs at once: no clone, no ring, the wait flag unused, and the result or
    // caught error is returned.
    if (core.running && kvplat::GetCurrentThreadId() == core.threadId) {
        try {
            return command->Execute();
        } catch (int e) {
            return e;
        } catch (const std::bad_alloc&) {
            return eMemOutOfMemory;
        } catch (...) {
            return eExceptionErr;
        }
    }
    KCGraphicCommand* copy = nullptr;
    try {
        // The queue gets its own heap copy, so the caller's command may live on the stack. The
        // copy shares the doorbell, so the copy's run releases a wait on the original.
        copy = command->Clone();
    } catch (...) {
        copy = nullptr;
    }
    if (!copy) return eMemOutOfMemory;
    {
        std::lock_guard<std::mutex> lock(core.producer);
        // StopThread sets stop under this same lock. Once it has left that lock, no poster can add
        // a command that the drain after the join would miss.
        if (core.stop || !core.running) {
            delete copy;
            return eThreadSafeError;
        }
        // Full means 1024 pushed commands not yet popped.
        if (!core.queue.Push(copy)) {
            delete copy;
            return eGMGenericErr;
        }
    }
    // Answers the outcome the render thread rings: the command's result, or eThreadSafeError from
    // a drain.
    return command->GetWaitFlag() ? command->Wait() : eNoErr;
}

int KCGraphicThread::ExecuteCommand(KCGraphicCommand* command) {
    int result = eNoErr;
    try {
        result = command->Execute();
    } catch (int e) {
        result = e;
    } catch (const std::bad_alloc&) {
        result = eMemOutOfMemory;
    } catch (...) {
        result = eExceptionErr;
    }
    // The mark goes on the object that ran. For a posted command that is the queued clone, so the
    // poster learns the result only through the ring.
    if (result != eNoErr) command->SetResult(eGMGenericErr);
    if (command->GetWaitFlag()) command->Ring(result);
    return result;
}

void KCGraphicThread::AddRepeatingCommand(KCGraphicCommand* command) {
    std::lock_guard<std::mutex> lock(mCore->listLock);
    auto& list = mCore->repeating;
    // Duplicates are ignored, so a command runs at most once per tick.
    if (std::find(list.begin(), list.end(), command) == list.end()) list.push_back(command);
}

void KCGraphicThread::RemoveRepeatingCommand(KCGraphicCommand* command) {
    std::lock_guard<std::mutex> lock(mCore->listLock);
    auto& list = mCore->repeating;
    list.erase(std::remove(list.begin(), list.end(), command), list.end());
}

bool KCGraphicThread::IsRegisteredCommand(const KCGraphicCommand* command) const {
    std::lock_guard<std::mutex> lock(mCore->listLock);
    const auto& list = mCore->repeating;
    return std::find(list.begin(), list.end(), command) != list.end();
}

bool KCGraphicThread::HasRepeatingCommands() const { return GetNumRepeatingCommands() > 0; }

size_t KCGraphicThread::GetNumRepeatingCommands() const {
    std::lock_guard<std::mutex> lock(mCore->listLock);
    return mCore->repeating.size();
}

uint32_t KCGraphicThread::GetThreadID() const { return mCore->threadId; }
bool KCGraphicThread::IsRunning() const { return mCore->running; }
bool KCGraphicThread::HasExited() const { return mCore->exited; }
uint64_t KCGraphicThread::GetTickCount() const { return mCore->ticks; }

void KCGraphicThread::ThreadMain(std::shared_ptr<Core> core) {
    // Until this store, threadId is 0 and PostCommand from any thread queues.
    core->threadId = kvplat::GetCurrentThreadId();
    while (core->running && !core->stop) {
        ProcessCommands(*core);
        core->ticks.fetch_add(1);
        std::unique_lock<std::mutex> lock(core->sleep);
        // Sleeps at most kTick (2 ms) after the work, so a tick lasts the work plus up to 2 ms; a
        // stop ends the sleep early.
        core->wake.wait_until(lock, std::chrono::steady_clock::now() + kTick, [&] { return core->stop.load(); });
    }
    core->exited = true;
    core->running = false;
}

void KCGraphicThread::ProcessCommands(Core& core) {
    try {
        KCGraphicCommand* command = nullptr;
        // Takes at most one queued command per tick, so a full queue of 1024 needs at least 1024
        // ticks, about 2 s.
        if (core.queue.Pop(command)) {
            std::unique_ptr<KCGraphicCommand> owned(command);  // the poster's clone
            (void)ExecuteCommand(command);
        }
        {
            std::lock_guard<std::mutex> lock(core.listLock);
            // Runs from a copy so listLock is not held while commands run. A command that adds or
            // removes repeating commands would otherwise block on the non-recursive mutex.
            core.snapshot = core.repeating;
        }
        for (KCGraphicCommand* repeating : core.snapshot) {
            if (core.stop) break;
            {
                // A command that an earlier one of this tick removed does not run.
                std::lock_guard<std::mutex> lock(core.listLock);
                if (std::find(core.repeating.begin(), core.repeating.end(), repeating) == core.repeating.end())
                    continue;
            }
            (void)repeating->Execute();
        }
    } catch (...) {
        // An error ends the tick; the remaining repeating commands run on the next one.
    }
}

KV_END_NAMESPACE
