// shell/binding/KCNativeProcessFunc.h: a plug-in's process DLL and its three functions:
// the process function the plug-in names, and its companions "<name>_Alloc" and
// "<name>_Dealloc".
//
//     KCNativeProcessFunc process;
//     if (proxy.LoadNativeProcessFunc(process) == 0) process.CallAlloc(a, b, c);
#pragma once
#include <cstdint>

#include "foundation/FM/KCStPath.h"
#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCBundle.h"
#include "shell/binding/KPPluginEntryPoints.h"

KV_BEGIN_NAMESPACE

/// KCNativeProcessFunc: loads a process DLL with the DLL directory set to the maker's
/// "Modules\AdditionalDLLs_x64" folder, under the process-wide named lock
/// "Korvel_SetDllDirectory_Lock" that bundle loads take too, and binds its functions.
/// Errors:  -7 until a load succeeds and after Unload; else the DLL's load error (nothing
///          bound) or the lookup error of the process function. A missing companion only
///          leaves its pointer null (CallAlloc then answers 0). -4003 for a null name.
/// Threads: one thread at a time per object; the DLL directory is changed only while the
///          named lock is held, and restored before it is released.
/// Owner:   owns its module: the destructor and Unload release it.
class KCNativeProcessFunc : public KUValidatable {
public:
    KCNativeProcessFunc();
    KCNativeProcessFunc(const FM::KCStPath& path, const char* name);
    KCNativeProcessFunc(const KCNativeProcessFunc&) = delete;
    KCNativeProcessFunc& operator=(const KCNativeProcessFunc&) = delete;
    ~KCNativeProcessFunc() override;

    /// Load: releases a module held before, loads the DLL at path and binds name and its
    /// companions; the outcome is the error code, also returned.
    int Load(const FM::KCStPath& path, const char* name);
    /// Unload: releases the DLL when one is held; error -7 and no pointers.
    void Unload();

    KPNativeProcessFunction GetProcessFunction() const { return mProcess; }
    KPNativeProcessAlloc GetAllocFunction() const { return mAlloc; }
    KPNativeProcessDealloc GetDeallocFunction() const { return mDealloc; }
    const FM::KCStPath& GetDLLPath() const { return mPath; }
    KTNativeDLLRefType* GetModule() const { return mModule; }

    /// CallAlloc: the alloc function's result, or 0 when it is not bound.
    int CallAlloc(intptr_t a, intptr_t b, intptr_t c) const;
    /// GetSymbol: when the object is valid, the symbol looked up with its lookup code as
    /// the error; null when not found or not valid.
    Utils::KTFunctionPtr GetSymbol(const char* name);
    /// GetSymbolUnchecked: the symbol looked up without the test and without touching the
    /// error code.
    Utils::KTFunctionPtr GetSymbolUnchecked(const char* name) const;

protected:
    bool IsValidSelf() const override { return true; }

private:
    FM::KCStPath mPath;
    KTNativeDLLRefType* mModule = nullptr;
    KPNativeProcessFunction mProcess = nullptr;
    KPNativeProcessAlloc mAlloc = nullptr;
    KPNativeProcessDealloc mDealloc = nullptr;
};

KV_END_NAMESPACE
