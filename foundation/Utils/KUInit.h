// foundation/Utils/KUInit.h: the process-wide initialisation flags the library's client
// asked for.
#pragma once
#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace Utils {

/// Init: stores flags as the process-wide init flags (a later call overwrites them) and
/// returns 0. [any thread]
int Init(uint64_t flags);

/// GetInitFlags: the flags last stored by Init, 0 before any. [any thread]
uint64_t GetInitFlags();

}  // namespace Utils
KV_END_NAMESPACE
