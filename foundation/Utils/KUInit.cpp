// foundation/Utils/KUInit.cpp: the process-wide init flags: one word, stored and loaded
// atomically.
#include "foundation/Utils/KUInit.h"

#include <atomic>

KV_BEGIN_NAMESPACE
namespace Utils {

namespace {
std::atomic<uint64_t> gInitFlags{0};
}

int Init(uint64_t flags) {
    gInitFlags.store(flags, std::memory_order_relaxed);
    return 0;
}

uint64_t GetInitFlags() { return gInitFlags.load(std::memory_order_relaxed); }

}  // namespace Utils
KV_END_NAMESPACE
