// foundation/Utils/KCInnerProcessDictionaryClient.h: the client of the process-wide
// inner-process dictionary, and named heap blocks shared through it.
//
// Every module of the maker carries its own copy of this library, so state that all
// modules of a process share (one loaded module per bundle path, named heap blocks,
// flags, named locks, message lists) lives in the inner-process dictionary: modules of
// the maker in the folder "Modules" of the all-users application-data folder
// ("C:\ProgramData\Korvel Audio\Modules"). Every copy of the library loads them from
// there and binds their functions by name; the modules are never freed.
//
// Build 13 binds "InnerProcessDictionary_x64.dll" (items with create and dispose
// callbacks). Build 15 also loads the bundle "InnerProcessDictionary2", whose
// InterfaceFactory hands out function tables: typed key/value storage, named locks and
// lists. Without the modules every shared-state operation does nothing or returns -2003.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"
#include "foundation/Utils/KCBundle.h"
#if KV_BUILD == 15
#include "foundation/FM/KCStPath.h"
#endif

KV_BEGIN_NAMESPACE
namespace Utils {

/// The dictionary's callbacks: create an item that is asked for and missing (0 on
/// success, the value written), and dispose of an item whose last user released it.
using KTInnerProcessCreateCallback = int (*)(const char* name, int64_t refcon, int64_t& value);
using KTInnerProcessDisposeCallback = void (*)(const char* name, int64_t refcon, int64_t value);

/// KCInnerProcessDictionaryClient: binds the dictionary modules and forwards to them.
/// Errors:  build 13: -7 until the first module is bound; its load error when it exists
///          but does not load; -2003 when one of GetDictionaryItem, GetDictionaryItemInfo
///          and ReleaseDictionaryItemRefCon is missing (what was found stays bound).
///          Build 15: the load result of the second module (0, -1012 when missing...),
///          whatever happened to the first. Item operations return -2003 when their
///          export is missing; table operations do nothing (false, 0) when their table is
///          absent. Nothing throws.
/// Threads: one thread at a time per object, no internal lock; the dictionary modules
///          are thread-safe and the named locks are process-wide.
/// Owner:   the creator owns the client; copies share the modules and the function
///          pointers, which belong to the dictionary modules and are never freed.
class KCInnerProcessDictionaryClient : public KUValidatable {
public:
#if KV_BUILD == 15
    /// Default client: no callbacks, refcon 0 (enough for the table operations).
    KCInnerProcessDictionaryClient();
#endif
    KCInnerProcessDictionaryClient(KTInnerProcessCreateCallback create, KTInnerProcessDisposeCallback dispose,
                                   int64_t refcon);
    KCInnerProcessDictionaryClient(const KCInnerProcessDictionaryClient&) = default;
    KCInnerProcessDictionaryClient& operator=(const KCInnerProcessDictionaryClient&) = default;
    ~KCInnerProcessDictionaryClient() override;

    // ---- items (the first module) ----------------------------------------------------

    /// GetDictionaryItem: the item's value, created through the create callback when the
    /// item is new. Counts one use whatever the result.
    int GetDictionaryItem(const char* name, int64_t& value);
    /// GetDictionaryItemInfo: the item's refcon and number of users.
    int GetDictionaryItemInfo(const char* name, int64_t& refcon, uint64_t& users);
    /// DisposeDictionaryItem: releases one use; the last one disposes of the item through
    /// the dispose callback. Counts one use less.
    int DisposeDictionaryItem(const char* name);
    /// DictionaryItemIgnoreRelease: releases of the item never dispose of it.
    int DictionaryItemIgnoreRelease(const char* name);
    /// ReportDictionaryItems: appends a report of every item to a text file: "---" and
    /// " !message" when there is one, then each name with its value, refcon and number of
    /// users. -2003 when the dictionary cannot list its items; else the last call's result.
    int ReportDictionaryItems(const char* filePath, const char* message);

    int GetUsageCount() const { return mUsageCount; }
    int64_t GetRefCon() const { return mRefCon; }

#if KV_BUILD == 15
    /// Reload: loads and binds both modules again, as the constructor does.
    void Reload();

    /// IsInterfaceAvailable: the factory handed out that table ("KCIPDList2" is never
    /// reported available).
    bool IsInterfaceAvailable(const char* name) const;

    /// InterfaceFactory: the module's factory called directly; -2003 when not bound.
    int InterfaceFactory(const char* name, void* const** table);

    // ---- named locks, process-wide (KeyValue 0-2) ------------------------------------
    void LockNamed(const char* name);
    bool TryLockNamed(const char* name);
    void UnlockNamed(const char* name);
    /// The same with a counted name, copied into a 128-byte text (cut at 127).
    void LockNamed(const char* name, size_t length);
    bool TryLockNamed(const char* name, size_t length);
    void UnlockNamed(const char* name, size_t length);

    // ---- typed values (KeyValue, KeyValue2, KeyValue4) -------------------------------
    bool HasKey(const char* key);
    void RemoveKey(const char* key);
    void RemoveKeysWithPrefix(const char* prefix, size_t length);

    /// Read...Value: the variable is set when the key exists, left unchanged otherwise.
    void ReadFloatValue(const char* key, float& value);
    void ReadDoubleValue(const char* key, double& value);
    void ReadInt32Value(const char* key, int32_t& value);
    void ReadUInt32Value(const char* key, uint32_t& value);
    void ReadInt64Value(const char* key, int64_t& value);
    void ReadUInt64Value(const char* key, uint64_t& value);
    void ReadBoolValue(const char* key, bool& value);

    void SetFloatValue(const char* key, float value);
    void SetDoubleValue(const char* key, double value);
    void SetInt32Value(const char* key, int32_t value);
    void SetUInt32Value(const char* key, uint32_t value);
    void SetInt64Value(const char* key, int64_t value);
    void SetUInt64Value(const char* key, uint64_t value);
    void SetBoolValue(const char* key, bool value);

    /// Get...Value: the variable holds the stored value, or the default.
    void GetFloatValue(const char* key, float& value, float def);
    void GetDoubleValue(const char* key, double& value, double def);
    void GetInt32Value(const char* key, int32_t& value, int32_t def);
    void GetUInt32Value(const char* key, uint32_t& value, uint32_t def);
    void GetInt64Value(const char* key, int64_t& value, int64_t def);
    void GetUInt64Value(const char* key, uint64_t& value, uint64_t def);
    void GetBoolValue(const char* key, bool& value, bool def);

    /// GetStringValue: true when found; the text then ends at its first zero byte.
    bool GetStringValue(const char* key, KCFixedStringBase& text);
    /// GetStringValue with a default: the stored text or the default.
    void GetStringValue(const char* key, KCFixedStringBase& text, const char* def);
    void SetStringValue(const char* key, const char* text);
    /// AddToValue: adds delta to a stored number and returns the new value (0 without
    /// the table).
    int64_t AddToValue(const char* key, int64_t delta);
    int64_t IncrementValue(const char* key) { return AddToValue(key, 1); }
    int64_t DecrementValue(const char* key) { return AddToValue(key, -1); }
    /// SetStringValue with a counted text: stores exactly length bytes (zero bytes
    /// included; a later read ends at the first of them).
    void SetStringValue(const char* key, const char* text, size_t length);
    /// RenameKey: the value moves to another key, replacing what that key held; false
    /// when there is no value under the old key.
    bool RenameKey(const char* from, const char* to);
    /// CountKeysWithPrefix: the number of keys that begin with the prefix.
    uint64_t CountKeysWithPrefix(const char* prefix, size_t length);

    // ---- lists (List, List2, List3) --------------------------------------------------
    /// PeekListItem / PopListItem: the list's next item into text (Pop takes it off);
    /// true when there was one.
    bool PeekListItem(const char* list, KCFixedStringBase& text);
    bool PopListItem(const char* list, KCFixedStringBase& text);
    /// DeleteList: the list is gone; a null or empty name calls nothing.
    void DeleteList(const char* list);
    /// CreateList: the named list exists.
    void CreateList(const char* list);
    /// PushListItem / PushListItemFront: the item goes to the end / the front of the
    /// list, which is made when missing.
    void PushListItem(const char* list, const char* item);
    void PushListItemFront(const char* list, const char* item);
    /// GetListSize: the number of items (0 when the list does not exist).
    uint64_t GetListSize(const char* list);
    /// GetListItemAt: the item at a position (0 is the next one) into text, left on the
    /// list; true when there was one.
    bool GetListItemAt(const char* list, uint64_t index, KCFixedStringBase& text);
    /// InsertListItem: the item goes before position index (the size appends); false
    /// when the list does not exist or index is past its end. A null or empty name
    /// calls nothing.
    bool InsertListItem(const char* list, uint64_t index, const char* item);
    /// RemoveListItems: removes the first limit items equal to item (every one when
    /// limit is 0 or less) and returns how many went. A null or empty name calls nothing.
    int RemoveListItems(const char* list, const char* item, int limit = 0);
    /// RemoveListItemAt: removes the item at a position; false when there is none.
    bool RemoveListItemAt(const char* list, uint64_t index);
    /// ClearList: the list stays, empty.
    void ClearList(const char* list);
    /// CopyList / RenameList: the items of one list go to a list of another name,
    /// replacing it (Rename drops the old name); false when the source does not exist.
    bool CopyList(const char* source, const char* destination);
    bool RenameList(const char* from, const char* to);
#endif

protected:
    bool IsValidSelf() const override { return true; }
    void LoadAndBind();
    [[nodiscard]] int WriteReport(const char* filePath, const char* message);

    using GetItemFn = int (*)(const char*, KTInnerProcessCreateCallback, int64_t, int64_t*);
    using GetInfoFn = int (*)(const char*, int64_t*, int64_t*, uint64_t*);
    using ReleaseFn = int (*)(const char*, int64_t, KTInnerProcessDisposeCallback);
    using NumItemsFn = uint64_t (*)();
    using NameFromIndexFn = int (*)(uint64_t, uint64_t, char*);
    using IgnoreReleaseFn = int (*)(const char*);
    using FactoryFn = int (*)(const char*, void* const**);

#if KV_BUILD == 15
    FM::KCStPath mDllPath;   // InnerProcessDictionary_x64.dll
    FM::KCStPath mDll2Path;  // InnerProcessDictionary2.bundle/Contents/Win64/InnerProcessDictionary2.dll
    int64_t mRefCon = 0;
    KTNativeDLLRefType* mModule = nullptr;
    KTNativeDLLRefType* mModule2 = nullptr;
#else
    KCFixedString<1023> mDllPath;  // native path of InnerProcessDictionary_x64.dll
    int64_t mRefCon = 0;
    KTNativeDLLRefType* mModule = nullptr;
#endif
    int mUsageCount = 0;
    GetItemFn mGetItem = nullptr;
    GetInfoFn mGetInfo = nullptr;
    ReleaseFn mRelease = nullptr;
    KTInnerProcessCreateCallback mCreate = nullptr;
    KTInnerProcessDisposeCallback mDispose = nullptr;
    NumItemsFn mNumItems = nullptr;
    NameFromIndexFn mNameFromIndex = nullptr;
    IgnoreReleaseFn mIgnoreRelease = nullptr;
#if KV_BUILD == 15
    FactoryFn mFactory = nullptr;
    void* const* mKeyValue = nullptr;
    void* const* mList = nullptr;
    void* const* mKeyValue2 = nullptr;
    void* const* mList2 = nullptr;
    void* const* mKeyValue3 = nullptr;
    void* const* mList3 = nullptr;
    void* const* mKeyValue4 = nullptr;
#endif
};

/// KCInnerProcessCommonPtr: a heap block of the process heap shared by name through the
/// dictionary: the first holder in the process creates it (CreatePtr), every later one
/// in any module gets the same block, and the last release frees it (DisposePtr).
/// Errors:  those of the client; without the dictionary GetPtr gives null,
///          GetNumUsers 0 and DisposePtr 0.
/// Threads: one thread at a time per object.
/// Owner:   each object holds one dictionary use while it holds the pointer and
///          releases it in DisposePtr or its destructor. A copy takes a use of its own,
///          so every copy releases exactly once.
class KCInnerProcessCommonPtr : public KCInnerProcessDictionaryClient {
public:
    KCInnerProcessCommonPtr(const char* name, int64_t size, KTInnerProcessCreateCallback create = &CreatePtr,
                            KTInnerProcessDisposeCallback dispose = &DisposePtr);
    KCInnerProcessCommonPtr(const KCInnerProcessCommonPtr& other);
    KCInnerProcessCommonPtr& operator=(const KCInnerProcessCommonPtr& other);
    ~KCInnerProcessCommonPtr() override;

    /// CreatePtr: the create callback: a new block of size bytes (Utils::NewKTPtr).
    static int CreatePtr(const char* name, int64_t size, int64_t& value);
    /// DisposePtr: the dispose callback: frees the block (Utils::DisposeKTPtr).
    static void DisposePtr(const char* name, int64_t refcon, int64_t value);

    /// GetPtr: the shared block; asks the dictionary only while no block is held. Null
    /// when the dictionary is missing or refuses.
    void* GetPtr();
    /// DisposePtr: gives the held block back (0 when none is held; -2003 when the
    /// release export is missing, the pointer being dropped anyway).
    int DisposePtr();
    /// GetNumUsers: the number of holders in the process (0 when it cannot be asked).
    uint64_t GetNumUsers();
    const KCFixedString<255>& GetPtrName() const { return mName; }

private:
    void* mPtr = nullptr;
    KCFixedString<255> mName;
    int64_t mSize = 0;
};

}  // namespace Utils
KV_END_NAMESPACE
