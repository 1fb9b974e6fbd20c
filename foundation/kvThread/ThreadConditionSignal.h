// foundation/kvThread/ThreadConditionSignal.h: a condition variable that carries its own
// mutex, with waits limited in microseconds.
#pragma once

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace kvThread {

/// ThreadConditionSignal: a condition with its own (recursive) mutex. Used by deriving:
/// the derived class guards its predicate with obtain_mutex() / release_mutex(), tests
/// it, and waits with await_condition() while it holds the mutex:
/// \code
///   obtain_mutex();
///   while (!mReady)
///       await_condition();
///   release_mutex();
/// \endcode
/// A signal given while a waiter is between its test and its wait is not lost: the
/// waiter is counted before the mutex is released. A signal wakes only a thread that was
/// waiting when it was given, never one that starts waiting later (such as the
/// signaller coming round again), so it cannot be taken from the thread it was meant for.
/// Errors:  await_condition(int) returns false on time-out; nothing else fails.
/// Threads: every member [any thread]. await_condition() only with the mutex held (it
///          holds it again when it returns, in every case); signal_condition_broadcast()
///          is meant to be called with the mutex held and returns only after every thread
///          that was waiting has woken.
/// Locks:   the record's own lock guards the waiter count, the wake-ups and the broadcast
///          flag; the condition's mutex guards the caller's predicate.
/// Owner:   the object owns its record; not copyable.
class ThreadConditionSignal {
public:
    ThreadConditionSignal();
    virtual ~ThreadConditionSignal();
    ThreadConditionSignal(const ThreadConditionSignal&) = delete;
    ThreadConditionSignal& operator=(const ThreadConditionSignal&) = delete;

    /// await_condition: waits without limit for a signal.
    void await_condition();
    /// await_condition: waits at most (microseconds + 499) / 1000 milliseconds; true when
    /// woken by a signal, false on time-out. 0 (or less) only polls.
    bool await_condition(int microseconds);
    /// signal_condition_single: wakes one waiter; nothing when nobody waits.
    void signal_condition_single();
    /// signal_condition_broadcast: wakes every waiter and returns when all have woken;
    /// returns at once when nobody waits.
    void signal_condition_broadcast();

protected:
    /// obtain_mutex: takes the condition's mutex, waiting without limit.
    void obtain_mutex();
    /// release_mutex: gives it back (nothing when the calling thread does not own it).
    void release_mutex();
    /// tryobtain_mutex: takes the mutex when it is free now; true when taken.
    bool tryobtain_mutex();

private:
    bool Wait(unsigned milliseconds);  // milliseconds, or the infinite value

    struct Record;
    Record* mRecord;
};

}  // namespace kvThread
KV_END_NAMESPACE
