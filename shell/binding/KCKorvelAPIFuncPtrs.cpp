// shell/binding/KCKorvelAPIFuncPtrs.cpp: the entry-point table and its binding by name.
#include "shell/binding/KCKorvelAPIFuncPtrs.h"

KV_BEGIN_NAMESPACE

namespace Utils {
KCDLLInterface::~KCDLLInterface() = default;
}  // namespace Utils

namespace {

#define KV_ENTRY_NAME(index, name, args) "KP_" #name,
// Each list entry expands to its exported name "KP_<name>", so kNames[k] is the name of entry k.
constexpr const char* kNames[] = {KP_ENTRY_POINT_LIST(KV_ENTRY_NAME)};
#undef KV_ENTRY_NAME
#define KV_ENTRY_INDEX(index, name, args) index,
constexpr int kIndices[] = {KP_ENTRY_POINT_LIST(KV_ENTRY_INDEX)};
#undef KV_ENTRY_INDEX

// The list must number its entries 0, 1, 2, ... in the order it gives them.
constexpr bool IndicesInOrder() {
    for (int k = 0; k < KP_ENTRY_POINT_COUNT; ++k)
        if (kIndices[k] != k) return false;
    return true;
}
// Together with the check below, this guarantees kNames[k] and the typed slot Get<k> refer to the
// same entry. A list out of order would bind names into the wrong slots.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == KP_ENTRY_POINT_COUNT);
static_assert(IndicesInOrder());

}  // namespace

KCKorvelAPIFuncPtrs::~KCKorvelAPIFuncPtrs() = default;

void KCKorvelAPIFuncPtrs::DeclareFunctionNames() {
    // Each insertion or reset goes through GetFunctionAddress, so existing map entries for other
    // names survive.
    for (const char* name : kNames) GetFunctionAddress(name) = nullptr;
}

void KCKorvelAPIFuncPtrs::CopyFunctionPointers() {
    // Must run after the map has been filled. Because the map is cleared here, a second call
    // without redeclaring and refilling finds every name absent and nulls all pointers.
    for (int k = 0; k < kCount; ++k) mPointers[k] = GetFunctionAddress(kNames[k]);
    mNameMap.clear();
}

Utils::KTFunctionPtr& KCKorvelAPIFuncPtrs::GetFunctionAddress(const char* name) {
    // std::map::operator[] inserts a null address for a name it lacks, which is how lookups of
    // unknown names yield null.
    return mNameMap[KCFixedString<127>(name)];
}

void KCKorvelAPIFuncPtrs::ClearPointers() {
    for (auto& pointer : mPointers) pointer = nullptr;
}

const char* KCKorvelAPIFuncPtrs::Name(int k) { return k >= 0 && k < kCount ? kNames[k] : nullptr; }

int KCKorvelAPIFuncPtrs::CountBound() const {
    int n = 0;
    // Each bound pointer adds 1 through the bool-to-int conversion.
    for (const auto pointer : mPointers) n += pointer != nullptr;
    return n;
}

KV_END_NAMESPACE
