// shell/resources/KCResContainer_dll.cpp: module resources through the platform layer's
// resource functions.
#include "shell/resources/KCResContainer_dll.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "foundation/KTErrCodes.h"
#include "foundation/KUTextUtils.h"
#include "platform/Errors.h"
#include "platform/Resources.h"

// Reads module resources through the platform layer's resource functions. Find upper-cases the
// type and passes the id as an integer or as text. Enumeration hands callbacks a vector cast to an
// intptr_t, and the callbacks append to it. Loading goes find, load, lock and size, then assigns
// the bytes to the record. A module file the constructor loads as data is freed in the destructor;
// a module handed in is left loaded.
KV_BEGIN_NAMESPACE
namespace RM {
namespace {

// The last error EnumResourceNames leaves when the module has no resources of the asked type;
// EnumIDs reports that as an empty list, not a failure.
constexpr uint32_t kErrResourceTypeNotFound = 1813;

kvplat::ModuleHandle Native(KTNativeDLLRefType* module) { return reinterpret_cast<kvplat::ModuleHandle>(module); }

KCFixedString<31> UpperType(const KCFixedStringBase& type) {
    KCFixedString<31> upper(type.c_str());
    upper.to_upper();
    return upper;
}

// The name argument of a key's id: an integer when the id is a 16-bit number.
const char* NameArgument(const KCResKey& key) {
    short number = 0;
    // "101" goes as integer resource 101 and "-1" as 65535, through the uint16_t cast; an id that
    // is not a number, such as "ICON_A", goes as text.
    if (KUAtoi(key.id.c_str(), number) == eNoErr) return kvplat::MakeIntResource(static_cast<uint16_t>(number));
    return key.id.c_str();
}

kvplat::ResourceHandle Find(KTNativeDLLRefType* module, const KCResKey& key) {
    const KCFixedString<31> type = UpperType(key.type);
    return kvplat::FindResource(Native(module), NameArgument(key), type.c_str());
}

bool CollectType(kvplat::ModuleHandle, const char* type, intptr_t param) {
    // Types given as integers, or too long for KCFixedString<31>, are skipped; returning true
    // keeps the enumeration going.
    if (kvplat::IsIntResource(type) || std::strlen(type) >= 32) return true;
    reinterpret_cast<std::vector<KCFixedString<31>>*>(param)->emplace_back(type);
    return true;
}

bool CollectName(kvplat::ModuleHandle, const char*, const char* name, intptr_t param) {
    // Only integer names are collected. Going back through uint16_t to short turns 65535 into
    // "-1", the same text NameArgument parses back to 65535.
    if (!kvplat::IsIntResource(name)) return true;
    KCFixedString<31> text;
    text << static_cast<short>(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name)));
    reinterpret_cast<std::vector<KCFixedString<31>>*>(param)->push_back(text);
    return true;
}

}  // namespace

KCResContainer_dll::KCResContainer_dll(const KCResContainerInfo& info)
    : KCResContainer_Base(info), mUpdateHandle(std::make_unique<void*>(nullptr)) {
    // A handed-in module is used as is and never freed here.
    if (mModule) return;
    const KCFixedString<1023> path = mResourcesLocation.GetNativePathString();
    kvplat::ModuleHandle loaded = kvplat::LoadDataFileModule(path.c_str());
    if (!loaded) {
        // The container's own code is set, so the registry sees it as not built.
        SetError(ConvertLastErrorWIN());
        return;
    }
    mModule = reinterpret_cast<KTNativeDLLRefType*>(loaded);
    mLoadedModule = true;
}

KCResContainer_dll::~KCResContainer_dll() {
    if (mLoadedModule) kvplat::FreeDataFileModule(Native(mModule));
    mUpdateHandle.reset();
    // The base releases the cached records.
}

bool KCResContainer_dll::HasResource(const KCResKey& key) { return Find(mModule, key) != nullptr; }

bool KCResContainer_dll::HasResourceType(const KCFixedStringBase& type) {
    // The table is filled on the first query; a module with no types stays empty and is enumerated
    // again on each call. Lookups compare bytes exactly.
    if (mTypeTable.empty()) {
        std::vector<KCFixedString<31>> types;
        EnumTypes(types);
        for (const auto& t : types) mTypeTable[t] = true;
    }
    return mTypeTable.count(KCFixedString<31>(type.c_str())) != 0;
}

int KCResContainer_dll::GetResourceFilePath(const KCResKey& key, FM::KCStPath& out) {
    if (!HasResource(key)) return eFMFileNotFound;
    // Module resources have no file of their own, so the file path is the module file.
    out = mResourcesLocation;
    return eNoErr;
}

int KCResContainer_dll::GetResourceFullPath(const KCResKey& key, FM::KCStPath& out) {
    if (!HasResource(key)) return eFMFileNotFound;
    // A made-up path of module/type/id; no such file exists.
    FM::KCStPath full(mResourcesLocation, key.type.c_str());
    full.Append(key.id.c_str());
    out = full;
    return eNoErr;
}

int KCResContainer_dll::EnumTypes(std::vector<KCFixedString<31>>& out) {
    std::vector<KCFixedString<31>> types;
    if (!kvplat::EnumResourceTypes(Native(mModule), CollectType, reinterpret_cast<intptr_t>(&types)))
        return ConvertLastErrorWIN();
    // Sorted into byte order, then appended to whatever out already holds.
    std::sort(types.begin(), types.end(), KCFixedTextLess());
    out.insert(out.end(), types.begin(), types.end());
    return eNoErr;
}

int KCResContainer_dll::EnumIDs(const KCFixedStringBase& type, std::vector<KCFixedString<31>>& out) {
    const KCFixedString<31> upper = UpperType(type);
    if (!kvplat::EnumResourceNames(Native(mModule), upper.c_str(), CollectName, reinterpret_cast<intptr_t>(&out))) {
        if (kvplat::GetLastError() == kErrResourceTypeNotFound) return eNoErr;
        return ConvertLastErrorWIN();
    }
    return eNoErr;
}

int KCResContainer_dll::LoadResRefData(SResRef& record) {
    int result = eNoErr;
    kvplat::ResourceHandle found = Find(mModule, record.key);
    if (!found) {
        result = ConvertLastErrorWIN();
    } else if (const void* loaded = kvplat::LoadResource(Native(mModule), found); !loaded) {
        result = ConvertLastErrorWIN();
    } else if (const void* bytes = kvplat::LockResource(loaded); !bytes) {
        result = eMemNullPointer;
    } else {
        const uint32_t size = kvplat::SizeofResource(Native(mModule), found);
        if (record.data.mBytes.Assign(bytes, size) != eNoErr) return eMemOutOfMemory;
        return eNoErr;
    }
    // A failed step that leaves no system error converts to 0, and is reported as -3000
    // (eRMResNotFound).
    return result == eNoErr ? eRMResNotFound : result;
}

int KCResContainer_dll::UpdateStoredResource(SResRef& record) {
    if (!mWriteable) return eFMPermissionErr;
    // Clears the last error so a failure is converted from UpdateResource's own error, not an
    // earlier one.
    kvplat::SetLastError(0);
    const KCFixedString<31> type = UpperType(record.key.type);
    if (!kvplat::UpdateResource(*mUpdateHandle, type.c_str(), NameArgument(record.key), 0, record.data.mBytes.GetPtr(),
                                static_cast<uint32_t>(record.data.mBytes.GetPtrSize())))
        return ConvertLastErrorWIN();
    return eNoErr;
}

}  // namespace RM
KV_END_NAMESPACE
