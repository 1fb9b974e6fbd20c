// foundation/KCGuardedCall.h: runs a step whose failures are thrown as int codes and
// answers a code, so that no exception leaves the caller.
//
// Errors:  the step's own result; a thrown int as it is; std::bad_alloc as outOfMemory;
//          anything else as otherFailure.
// Threads: [any thread]; touches only what the step touches.
#pragma once
#include <new>
#include <utility>

#include "foundation/KTErrCodes.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// GuardedCall: f() (which returns an int code), with what it throws turned into a code.
///
///     return GuardedCall([&] { Check(Step()); return eNoErr; });
template <typename F>
int GuardedCall(F&& f, int outOfMemory = eMemOutOfMemory, int otherFailure = eExceptionErr) noexcept {
    try {
        return std::forward<F>(f)();
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (...) {
        return otherFailure;
    }
}

KV_END_NAMESPACE
