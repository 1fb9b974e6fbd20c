// shell/binding/KCKorvelAPIFuncPtrs.h: the table of a plug-in bundle's 164 entry points,
// bound by name and called by position through one guarded call path.
//
//     KCKorvelAPIFuncPtrs& table = loader.GetFuncPtrs();
//     int result = table.Call<KP_CreateInstance_Index>(record);  // -25 when not exported
#pragma once
#include <cstddef>
#include <map>
#include <utility>

#include "foundation/KCFixedString.h"
#include "foundation/KTErrCodes.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCBundle.h"
#include "shell/binding/KPPluginEntryPoints.h"

KV_BEGIN_NAMESPACE

namespace Utils {

/// KCDLLInterface: the base of a table of functions bound by name: the name map that
/// holds each name's address between a declaration of the names and the copy into the
/// typed table.
/// Errors:  none. Threads: one thread at a time, no internal lock. Owner: by value.
class KCDLLInterface {
public:
    using KTNameMap = std::map<KCFixedString<127>, KTFunctionPtr>;

    KCDLLInterface() = default;
    KCDLLInterface(const KCDLLInterface&) = default;
    KCDLLInterface& operator=(const KCDLLInterface&) = default;
    virtual ~KCDLLInterface();

    /// DeclareFunctionNames: every name of the table in the map with a null address.
    virtual void DeclareFunctionNames() = 0;
    /// CopyFunctionPointers: the map's addresses into the typed table, then an empty map.
    virtual void CopyFunctionPointers() = 0;

    KTNameMap& NameMap() { return mNameMap; }
    const KTNameMap& NameMap() const { return mNameMap; }

protected:
    KTNameMap mNameMap;
};

}  // namespace Utils

/// KPEntryPoint<k>: the pointer type and exported name of entry point k.
template <int Index>
struct KPEntryPoint;
#define KV_ENTRY_POINT_TRAITS(index, name, args)          \
    template <>                                          \
    struct KPEntryPoint<index> {                         \
        using type = KP_##name##_t;                      \
        static constexpr const char* kName = "KP_" #name; \
    };
KP_ENTRY_POINT_LIST(KV_ENTRY_POINT_TRAITS)
#undef KV_ENTRY_POINT_TRAITS

/// KCKorvelAPIFuncPtrs: the 164 entry points of a plug-in bundle's executable in table
/// order (KP_ENTRY_POINT_LIST), each null until bound.
/// Calls go through Call<k>, the one guarded path: an entry point that is not bound is
/// never called, and the call returns -25 (eNotImplemented).
/// Errors:  none of its own. Threads: binding and unbinding belong to the thread that
///          creates or deletes the instance; calls only read the pointers [any thread].
/// Owner:   embedded in the plug-in loader; the addresses belong to the loaded module.
class KCKorvelAPIFuncPtrs : public Utils::KCDLLInterface {
public:
    static constexpr int kCount = KP_ENTRY_POINT_COUNT;

    /// All 164 pointers null; the name map empty.
    KCKorvelAPIFuncPtrs() = default;
    KCKorvelAPIFuncPtrs(const KCKorvelAPIFuncPtrs&) = default;
    KCKorvelAPIFuncPtrs& operator=(const KCKorvelAPIFuncPtrs&) = default;
    ~KCKorvelAPIFuncPtrs() override;

    /// DeclareFunctionNames: for every name in table order, the map's address := null
    /// (inserted when absent); nothing else in the map changes.
    void DeclareFunctionNames() override;
    /// CopyFunctionPointers: pointer k := the map's address for name k (null when the map
    /// lacks it), then the map is emptied.
    void CopyFunctionPointers() override;
    /// GetFunctionAddress: the map's address for name, inserted null when absent.
    Utils::KTFunctionPtr& GetFunctionAddress(const char* name);
    /// ClearPointers: all 164 pointers null (the map is left alone).
    void ClearPointers();

    /// Name: the exported name of entry k ("KP_PluginAPI3" for 0); null outside 0..163.
    static const char* Name(int k);
    /// Pointer: entry k as bound (null when unbound or k is outside 0..163).
    Utils::KTFunctionPtr Pointer(int k) const { return k >= 0 && k < kCount ? mPointers[k] : nullptr; }
    bool IsBound(int k) const { return Pointer(k) != nullptr; }
    /// CountBound: how many entries are bound.
    int CountBound() const;

    /// Get<k>: entry k with its own type.
    template <int Index>
    typename KPEntryPoint<Index>::type Get() const {
        static_assert(Index >= 0 && Index < kCount);
        return reinterpret_cast<typename KPEntryPoint<Index>::type>(mPointers[Index]);
    }
    /// Call<k>: entry k with the arguments (converted to its parameter types); -25
    /// (eNotImplemented) without calling anything when it is not bound.
    template <int Index, typename... Args>
    int Call(Args&&... args) const {
        const auto entry = Get<Index>();
        if (entry == nullptr) return eNotImplemented;
        return entry(std::forward<Args>(args)...);
    }

private:
    Utils::KTFunctionPtr mPointers[kCount] = {};
};

KV_END_NAMESPACE
