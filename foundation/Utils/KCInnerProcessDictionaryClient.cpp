// foundation/Utils/KCInnerProcessDictionaryClient.cpp: binding of the inner-process
// dictionary modules, and named heap blocks shared through them.
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"

#include <cstring>
#include <string>

#include "foundation/FM/KCStPath.h"
#include "foundation/Utils/KCStMemObj.h"
#include "platform/Files.h"
#include "platform/Text.h"

KV_BEGIN_NAMESPACE
namespace Utils {

namespace {

// Folder below the maker's application-data folder where both dictionary modules are looked for.
constexpr const char* kModulesFolder = "Modules";
constexpr const char* kDictionaryDll = "InnerProcessDictionary_x64.dll";

// Resolves an export by name and casts it to the function type F; the result is null when the
// module has no such export, so every caller checks the pointer before calling.
template <class F>
F Bind(KTNativeDLLRefType* module, const char* name) {
    return reinterpret_cast<F>(GetSymbolIfExist(module, name));
}

// Appends text to a file opened for appending in text mode, shared for reading and
// writing: line ends become CR LF, as the system's text mode writes them. A file that
// cannot be opened takes nothing.
void AppendTextToFile(const char* filePath, const std::string& text) {
    // A null or empty path returns at once, before any conversion or file access.
    if (!filePath || !*filePath)
        return;
    // The wide file API takes UTF-16, so the UTF-8 path is converted first.
    std::u16string wide;
    kvplat::Utf8ToUtf16(filePath, wide);
    // kOpenAlways opens the file or creates it; the read and write sharing lets other writers
    // append to the same report file while it is open here.
    kvplat::FileHandle file =
        kvplat::CreateFile(wide, kvplat::kGenericWrite, kvplat::kShareRead | kvplat::kShareWrite, kvplat::kOpenAlways);
    if (file == kvplat::InvalidFileHandle())
        return;
    // Each '\n' gets a '\r' in front, so "a\nb" becomes "a\r\nb"; the reserve adds an eighth of
    // the size as room for the inserted bytes.
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    int64_t position = 0;
    uint64_t written = 0;
    // The write happens only after the seek to the end succeeds, so a failed seek writes nothing
    // instead of overwriting the start; the written count is not checked.
    if (kvplat::SetFilePointer(file, 0, kvplat::kFileEnd, position))
        kvplat::WriteFile(file, crlf.data(), crlf.size(), written);
    // The handle is closed on every path that opened it.
    kvplat::CloseHandle(file);
}

#if KV_BUILD == 15
// Relative to the Modules folder: the second module sits inside a bundle layout rather than
// directly in the folder.
constexpr const char* kDictionary2Dll = "InnerProcessDictionary2.bundle/Contents/Win64/InnerProcessDictionary2.dll";

// The maker's application-data folder of all users, built once per module.
const FM::KCStPath& DictionaryBase() {
    // A function-local static, so the path is built on first use and the C++ runtime makes that
    // first construction happen once even across threads.
    static const FM::KCStPath base(eLocalDomain, eKorvelAppDataFolder);
    return base;
}

// Entry slot of a function table, called as F.
template <class F>
F Slot(void* const* table, int slot) {
    // The slot index selects an entry of the table returned by the factory; which function a
    // number means is fixed only by the table's layout, so every caller's number and cast must
    // match it.
    return reinterpret_cast<F>(table[slot]);
}

// The text of a fixed string after the dictionary wrote into its buffer: it ends at the
// first zero byte within its capacity.
void EndAtFirstZero(KCFixedStringBase& text) { text.resize(strnlen(text.c_str(), text.capacity())); }
#endif

}  // namespace

// ---- construction ------------------------------------------------------------------------

#if KV_BUILD == 15
KCInnerProcessDictionaryClient::KCInnerProcessDictionaryClient() : KUValidatable(eSomeThingNotInitailzed) {
    // Starts at eSomeThingNotInitailzed; LoadAndBind replaces that with the load results.
    LoadAndBind();
}
#endif

// The create and dispose callbacks and the refcon are kept and handed to the dictionary on every
// GetDictionaryItem and DisposeDictionaryItem call.
KCInnerProcessDictionaryClient::KCInnerProcessDictionaryClient(KTInnerProcessCreateCallback create,
                                                               KTInnerProcessDisposeCallback dispose, int64_t refcon)
    : KUValidatable(eSomeThingNotInitailzed), mRefCon(refcon), mCreate(create), mDispose(dispose) {
    LoadAndBind();
}

// The destructor frees neither module handle, so both dictionary modules keep the load count taken
// here.
KCInnerProcessDictionaryClient::~KCInnerProcessDictionaryClient() = default;

#if KV_BUILD == 15

// Runs the whole load and bind again, overwriting the handles and every bound pointer.
void KCInnerProcessDictionaryClient::Reload() { LoadAndBind(); }

void KCInnerProcessDictionaryClient::LoadAndBind() {
    // The first module: items.
    mDllPath = FM::KCStPath(DictionaryBase(), kModulesFolder);
    mDllPath.Append(kDictionaryDll);
    // LoadDLL returns -1012 when the file is missing; the bound pointers are then left as they
    // were.
    int error = LoadDLL(mDllPath, mModule);
    SetError(error);
    if (error == eNoErr) {
        mGetItem = Bind<GetItemFn>(mModule, "GetDictionaryItem");
        mGetInfo = Bind<GetInfoFn>(mModule, "GetDictionaryItemInfo");
        mRelease = Bind<ReleaseFn>(mModule, "ReleaseDictionaryItemRefCon");
        mNumItems = Bind<NumItemsFn>(mModule, "GetDictionaryNumItems");
        mNameFromIndex = Bind<NameFromIndexFn>(mModule, "GetDictionaryItemNameFromIndex");
        mIgnoreRelease = Bind<IgnoreReleaseFn>(mModule, "DictionaryItemIgnoreRelease");
        // Only these three are required; the item count, name-by-index and ignore-release
        // functions may be null, and each method that uses them checks its own pointer.
        if (!mGetItem || !mRelease || !mGetInfo)
            SetError(eFuncPointerNotFound);
    }
    // The second module: the tables. Its result is the client's error.
    mDll2Path = FM::KCStPath(DictionaryBase(), kModulesFolder);
    mDll2Path.Append(kDictionary2Dll);
    error = LoadDLL(mDll2Path, mModule2);
    // This overwrites the first module's result: with a missing GetDictionaryItem but a good
    // second module the error ends at 0, and GetDictionaryItem still answers eFuncPointerNotFound
    // through its own null check.
    SetError(error);
    if (error == eNoErr) {
        // The tables are requested only when the factory export exists; otherwise every table
        // pointer keeps its prior value and the table methods do nothing.
        mFactory = Bind<FactoryFn>(mModule2, "InterfaceFactory");
        if (mFactory) {
            // The factory's results are not checked: a table left null is absent.
            mFactory("KCIPDKeyValue", &mKeyValue);
            mFactory("KCIPDList", &mList);
            mFactory("KCIPDKeyValue2", &mKeyValue2);
            mFactory("KCIPDList2", &mList2);
            mFactory("KCIPDKeyValue3", &mKeyValue3);
            mFactory("KCIPDList3", &mList3);
            mFactory("KCIPDKeyValue4", &mKeyValue4);
        }
    }
}

#else

// Builds other than 15 load only the items module and have no tables.
void KCInnerProcessDictionaryClient::LoadAndBind() {
    FM::KCStPath path(eLocalDomain, eKorvelAppDataFolder, kModulesFolder);
    path.Append(kDictionaryDll);
    // The path text is stored before the existence check, so it names the expected file even when
    // the dictionary is absent.
    mDllPath = path.GetNativePathString();
    if (!path.IsFile(false))
        return;  // no dictionary: the error stays -7 and nothing is bound
    int error = LoadDLL(path, mModule);
    SetError(error);
    if (error != eNoErr)
        return;
    mGetItem = Bind<GetItemFn>(mModule, "GetDictionaryItem");
    mGetInfo = Bind<GetInfoFn>(mModule, "GetDictionaryItemInfo");
    mRelease = Bind<ReleaseFn>(mModule, "ReleaseDictionaryItemRefCon");
    mNumItems = Bind<NumItemsFn>(mModule, "GetDictionaryNumItems");
    mNameFromIndex = Bind<NameFromIndexFn>(mModule, "GetDictionaryItemNameFromIndex");
    mIgnoreRelease = Bind<IgnoreReleaseFn>(mModule, "DictionaryItemIgnoreRelease");
    if (!mGetItem || !mRelease || !mGetInfo)
        SetError(eFuncPointerNotFound);
}

#endif

// ---- items ---------------------------------------------------------------------------------

int KCInnerProcessDictionaryClient::GetDictionaryItem(const char* name, int64_t& value) {
    if (!mGetItem)
        return eFuncPointerNotFound;
    // The create callback and refcon go to the dictionary together with the name, which is how a
    // cached KCBundle gets its module loaded by DictionaryLoad on first use.
    int result = mGetItem(name, mCreate, mRefCon, &value);
    // Counted on every call that reaches the dictionary, whatever its result;
    // DisposeDictionaryItem lowers it again.
    ++mUsageCount;
    return result;
}

int KCInnerProcessDictionaryClient::GetDictionaryItemInfo(const char* name, int64_t& refcon, uint64_t& users) {
    if (!mGetInfo)
        return eFuncPointerNotFound;
    // The dictionary may write the item's value into its second argument: it gets a
    // copy of the refcon, so that the client's own refcon is never overwritten.
    int64_t ownRefCon = mRefCon;
    return mGetInfo(name, &ownRefCon, &refcon, &users);
}

int KCInnerProcessDictionaryClient::DisposeDictionaryItem(const char* name) {
    if (!mRelease)
        return eFuncPointerNotFound;
    // The dispose callback travels with the release, so the dictionary can free the value through
    // the same owner that made it.
    int result = mRelease(name, mRefCon, mDispose);
    --mUsageCount;
    return result;
}

int KCInnerProcessDictionaryClient::DictionaryItemIgnoreRelease(const char* name) {
    if (!mIgnoreRelease)
        return eFuncPointerNotFound;
    // KCBundle calls this when release-after-user is off, so the shared module is never freed.
    return mIgnoreRelease(name);
}

int KCInnerProcessDictionaryClient::ReportDictionaryItems(const char* filePath, const char* message) {
    try {
        // Exceptions from growing the report string derive from std::exception and become
        // eMemNewFailed; nothing is written to the file then.
        return WriteReport(filePath, message);
    } catch (const std::exception&) {
        return eMemNewFailed;
    }
}

int KCInnerProcessDictionaryClient::WriteReport(const char* filePath, const char* message) {
    // Each report starts with "---", followed by " !" and the message when one is given.
    std::string report = "---";
    if (message && *message)
        report.append(" !").append(message);
    report += "\n";
    int result = eNoErr;
    if (!mNumItems || !mNameFromIndex) {
        report += "InnerProcessDictionary does not implement GetDictionaryNumItems() or "
                  "GetDictionaryItemNameFromIndex()\n";
        result = eFuncPointerNotFound;
    } else {
        uint64_t count = mNumItems();
        for (uint64_t i = 0; i < count; ++i) {
            char name[1024];
            std::memset(name, 0, sizeof name);
            result = mNameFromIndex(i, sizeof name, name);
            if (result != eNoErr) {
                // The first failing index ends the loop; entries before it stay in the report and
                // result keeps the error, e.g. "failed in index3".
                report.append("failed in index").append(std::to_string(i)).append("\n");
                break;
            }
            name[sizeof name - 1] = 0;
            report.append(name).append(": \n");
            int64_t value = 0, refcon = 0;
            uint64_t users = 0;
            // Unlike GetDictionaryItemInfo, the value is received directly here, in the order
            // value, refcon, users.
            result = mGetInfo ? mGetInfo(name, &value, &refcon, &users) : eFuncPointerNotFound;
            if (result != eNoErr) {
                report.append("    error-getting-info: ").append(std::to_string(result)).append("\n");
                break;
            }
            report.append("    value: ").append(std::to_string(value)).append("\n");
            report.append("    refcon: ").append(std::to_string(refcon)).append("\n");
            report.append("    num-users: ").append(std::to_string(users)).append("\n");
        }
    }
    // The trailing blank line separates this report from the next one appended to the same file.
    report += "\n";
    // A file that cannot be opened takes nothing; the result is that of the dictionary.
    AppendTextToFile(filePath, report);
    // The last dictionary result: 0 when every item was read or the count was zero.
    return result;
}

#if KV_BUILD == 15

// ---- tables ----------------------------------------------------------------------------------

bool KCInnerProcessDictionaryClient::IsInterfaceAvailable(const char* name) const {
    // A null name is never available.
    if (!name)
        return false;
    std::string_view n(name);
    if (n == "KCIPDKeyValue")
        return mKeyValue != nullptr;
    if (n == "KCIPDList")
        return mList != nullptr;
    if (n == "KCIPDKeyValue2")
        return mKeyValue2 != nullptr;
    if (n == "KCIPDKeyValue3")
        return mKeyValue3 != nullptr;
    if (n == "KCIPDList3")
        return mList3 != nullptr;
    if (n == "KCIPDKeyValue4")
        return mKeyValue4 != nullptr;
    return false;  // "KCIPDList2" included
}

int KCInnerProcessDictionaryClient::InterfaceFactory(const char* name, void* const** table) {
    if (!mFactory)
        return eFuncPointerNotFound;
    // Returns the factory's own result; the table pointer is written only by the factory.
    return mFactory(name, table);
}

namespace {
// A counted name copied into a 128-byte text, cut at 127 characters.
KCFixedString<127> CountedName(const char* name, size_t length) {
    KCFixedString<127> text;
    // A null name yields an empty text, so the counted forms then lock or unlock the name "".
    if (name)
        text.append(name, length);
    return text;
}
}  // namespace

// Slots 0, 1 and 2 of the first key-value table lock, try-lock and unlock by name; without that
// table locking does nothing and TryLockNamed reports false.
void KCInnerProcessDictionaryClient::LockNamed(const char* name) {
    if (mKeyValue)
        Slot<void (*)(const char*)>(mKeyValue, 0)(name);
}

bool KCInnerProcessDictionaryClient::TryLockNamed(const char* name) {
    return mKeyValue ? Slot<bool (*)(const char*)>(mKeyValue, 1)(name) : false;
}

void KCInnerProcessDictionaryClient::UnlockNamed(const char* name) {
    if (mKeyValue)
        Slot<void (*)(const char*)>(mKeyValue, 2)(name);
}

// The table takes zero-terminated names, so the counted forms copy into a terminated text first.
void KCInnerProcessDictionaryClient::LockNamed(const char* name, size_t length) {
    LockNamed(CountedName(name, length).c_str());
}

bool KCInnerProcessDictionaryClient::TryLockNamed(const char* name, size_t length) {
    return TryLockNamed(CountedName(name, length).c_str());
}

void KCInnerProcessDictionaryClient::UnlockNamed(const char* name, size_t length) {
    UnlockNamed(CountedName(name, length).c_str());
}

// Slot 3 tests for a key, slot 4 removes one; both need the first key-value table.
bool KCInnerProcessDictionaryClient::HasKey(const char* key) {
    return mKeyValue ? Slot<bool (*)(const char*)>(mKeyValue, 3)(key) : false;
}

void KCInnerProcessDictionaryClient::RemoveKey(const char* key) {
    if (mKeyValue)
        Slot<void (*)(const char*)>(mKeyValue, 4)(key);
}

// Uses the fourth key-value table, slot 2, which takes the prefix with an explicit length.
void KCInnerProcessDictionaryClient::RemoveKeysWithPrefix(const char* prefix, size_t length) {
    if (mKeyValue4)
        Slot<void (*)(const char*, uint64_t)>(mKeyValue4, 2)(prefix, length);
}

// Each type has three entries: read at 5 + slot, set at 12 + slot, get-with-default at 19 + slot;
// Int32 (slot 2) uses 7, 14 and 21. The tables' bool results are dropped, and nothing is touched
// when the table is absent.
#define KV_IPD_VALUE_TYPE(Name, Type, slot)                                                         \
    void KCInnerProcessDictionaryClient::Read##Name##Value(const char* key, Type& value) {          \
        if (mKeyValue)                                                                              \
            Slot<bool (*)(const char*, Type*)>(mKeyValue, 5 + slot)(key, &value);                   \
    }                                                                                               \
    void KCInnerProcessDictionaryClient::Set##Name##Value(const char* key, Type value) {            \
        if (mKeyValue)                                                                              \
            Slot<void (*)(const char*, Type)>(mKeyValue, 12 + slot)(key, value);                    \
    }                                                                                               \
    void KCInnerProcessDictionaryClient::Get##Name##Value(const char* key, Type& value, Type def) { \
        if (mKeyValue)                                                                              \
            Slot<bool (*)(const char*, Type*, Type)>(mKeyValue, 19 + slot)(key, &value, def);       \
    }

// These slot numbers fix which table entries each type reaches; renumbering one calls a function
// of another type.
KV_IPD_VALUE_TYPE(Float, float, 0)
KV_IPD_VALUE_TYPE(Double, double, 1)
KV_IPD_VALUE_TYPE(Int32, int32_t, 2)
KV_IPD_VALUE_TYPE(UInt32, uint32_t, 3)
KV_IPD_VALUE_TYPE(Int64, int64_t, 4)
KV_IPD_VALUE_TYPE(UInt64, uint64_t, 5)
KV_IPD_VALUE_TYPE(Bool, bool, 6)
#undef KV_IPD_VALUE_TYPE

bool KCInnerProcessDictionaryClient::GetStringValue(const char* key, KCFixedStringBase& text) {
    if (!mKeyValue2)
        return false;
    // The second key-value table writes into the string's own buffer, given its capacity as the
    // size; the length is re-read only when the key was found.
    bool found = Slot<bool (*)(const char*, char*, uint64_t)>(mKeyValue2, 0)(key, text.peek(), text.capacity());
    if (found)
        EndAtFirstZero(text);
    return found;
}

void KCInnerProcessDictionaryClient::GetStringValue(const char* key, KCFixedStringBase& text, const char* def) {
    if (!mKeyValue2)
        return;
    // Slot 2 takes the default text; its result is dropped and the length is re-read in every
    // case.
    Slot<bool (*)(const char*, const char*, char*, uint64_t)>(mKeyValue2, 2)(key, def, text.peek(),
                                                                             text.capacity());
    EndAtFirstZero(text);
}

void KCInnerProcessDictionaryClient::SetStringValue(const char* key, const char* text) {
    if (mKeyValue2)
        Slot<void (*)(const char*, const char*)>(mKeyValue2, 1)(key, text);
}

int64_t KCInnerProcessDictionaryClient::AddToValue(const char* key, int64_t delta) {
    if (!mKeyValue2)
        return 0;
    int64_t now = 0;
    // Returns the table's return value; the value written to now is discarded, and 0 is returned
    // without the table.
    return Slot<int64_t (*)(const char*, int64_t, int64_t*)>(mKeyValue2, 3)(key, delta, &now);
}

void KCInnerProcessDictionaryClient::SetStringValue(const char* key, const char* text, size_t length) {
    // Counted form of SetStringValue through the fourth key-value table, slot 0.
    if (mKeyValue4)
        Slot<void (*)(const char*, const char*, uint64_t)>(mKeyValue4, 0)(key, text, length);
}

bool KCInnerProcessDictionaryClient::RenameKey(const char* from, const char* to) {
    // Renaming a key needs the third key-value table; without it the answer is false.
    return mKeyValue3 ? Slot<bool (*)(const char*, const char*)>(mKeyValue3, 0)(from, to) : false;
}

uint64_t KCInnerProcessDictionaryClient::CountKeysWithPrefix(const char* prefix, size_t length) {
    return mKeyValue4 ? Slot<uint64_t (*)(const char*, uint64_t)>(mKeyValue4, 1)(prefix, length) : 0;
}

bool KCInnerProcessDictionaryClient::PeekListItem(const char* list, KCFixedStringBase& text) {
    if (!mList)
        return false;
    // List reads pass capacity() + 1, the capacity plus room for the terminator, and the length is
    // re-read only when an item came back.
    bool found = Slot<bool (*)(const char*, char*, uint64_t)>(mList, 2)(list, text.peek(), text.capacity() + 1);
    if (found)
        EndAtFirstZero(text);
    return found;
}

bool KCInnerProcessDictionaryClient::PopListItem(const char* list, KCFixedStringBase& text) {
    if (!mList)
        return false;
    // Slot 3 pops, while slot 2 above only peeks.
    bool found = Slot<bool (*)(const char*, char*, uint64_t)>(mList, 3)(list, text.peek(), text.capacity() + 1);
    if (found)
        EndAtFirstZero(text);
    return found;
}

void KCInnerProcessDictionaryClient::DeleteList(const char* list) {
    // A null or empty list name is skipped without calling the table.
    if (mList && list && *list)
        Slot<void (*)(const char*)>(mList, 6)(list);
}

void KCInnerProcessDictionaryClient::CreateList(const char* list) {
    // Creating a list is slot 1 of the third list table.
    if (mList3)
        Slot<void (*)(const char*)>(mList3, 1)(list);
}

void KCInnerProcessDictionaryClient::PushListItem(const char* list, const char* item) {
    // Slot 0 of the first list table adds an item; the front insertion below uses the second list
    // table instead.
    if (mList)
        Slot<void (*)(const char*, const char*)>(mList, 0)(list, item);
}

void KCInnerProcessDictionaryClient::PushListItemFront(const char* list, const char* item) {
    if (mList2)
        Slot<void (*)(const char*, const char*)>(mList2, 0)(list, item);
}

uint64_t KCInnerProcessDictionaryClient::GetListSize(const char* list) {
    uint64_t size = 0;
    // The size stays 0 when the table is absent or writes nothing.
    if (mList)
        Slot<void (*)(const char*, uint64_t*)>(mList, 1)(list, &size);
    return size;
}

bool KCInnerProcessDictionaryClient::GetListItemAt(const char* list, uint64_t index, KCFixedStringBase& text) {
    if (!mList2)
        return false;
    // Indexed reads come from the second list table, slot 1, with the same buffer size rule as the
    // other list reads.
    bool found = Slot<bool (*)(const char*, uint64_t, char*, uint64_t)>(mList2, 1)(list, index, text.peek(),
                                                                                  text.capacity() + 1);
    if (found)
        EndAtFirstZero(text);
    return found;
}

bool KCInnerProcessDictionaryClient::InsertListItem(const char* list, uint64_t index, const char* item) {
    // Null or empty list names give false without calling the table.
    if (!mList || !list || !*list)
        return false;
    return Slot<bool (*)(const char*, uint64_t, const char*)>(mList, 4)(list, index, item);
}

int KCInnerProcessDictionaryClient::RemoveListItems(const char* list, const char* item, int limit) {
    if (!mList || !list || !*list)
        return 0;
    // Returns the table's int result; limit is passed through unchanged.
    return Slot<int (*)(const char*, const char*, int)>(mList, 5)(list, item, limit);
}

bool KCInnerProcessDictionaryClient::RemoveListItemAt(const char* list, uint64_t index) {
    // Removal by index, clearing, copying and renaming use the third list table, slots 0, 2, 3 and
    // 4.
    return mList3 ? Slot<bool (*)(const char*, uint64_t)>(mList3, 0)(list, index) : false;
}

void KCInnerProcessDictionaryClient::ClearList(const char* list) {
    if (mList3)
        Slot<void (*)(const char*)>(mList3, 2)(list);
}

bool KCInnerProcessDictionaryClient::CopyList(const char* source, const char* destination) {
    return mList3 ? Slot<bool (*)(const char*, const char*)>(mList3, 3)(source, destination) : false;
}

bool KCInnerProcessDictionaryClient::RenameList(const char* from, const char* to) {
    return mList3 ? Slot<bool (*)(const char*, const char*)>(mList3, 4)(from, to) : false;
}

#endif

// ---- shared heap blocks ------------------------------------------------------------------------

KCInnerProcessCommonPtr::KCInnerProcessCommonPtr(const char* name, int64_t size, KTInnerProcessCreateCallback create,
                                                 KTInnerProcessDisposeCallback dispose)
    : KCInnerProcessDictionaryClient(create, dispose, size), mSize(size) {
    // The size was passed to the base as its refcon, so the create callback receives it as its
    // second argument and allocates that many bytes.
    mName = name;
}

// A copy takes a dictionary use of its own, so that each copy releases once.
KCInnerProcessCommonPtr::KCInnerProcessCommonPtr(const KCInnerProcessCommonPtr& other)
    : KCInnerProcessDictionaryClient(other), mPtr(nullptr), mName(other.mName), mSize(other.mSize) {
    // The base copy brings the bound pointers; mPtr starts null so GetPtr asks the dictionary
    // again and takes a use of its own.
    if (other.mPtr)
        GetPtr();
}

KCInnerProcessCommonPtr& KCInnerProcessCommonPtr::operator=(const KCInnerProcessCommonPtr& other) {
    if (this == &other)
        return *this;
    // The old use is released before the base state is replaced, while the old name and size still
    // identify it.
    DisposePtr();
    KCInnerProcessDictionaryClient::operator=(other);
    mName = other.mName;
    mSize = other.mSize;
    mPtr = nullptr;
    if (other.mPtr)
        GetPtr();
    return *this;
}

KCInnerProcessCommonPtr::~KCInnerProcessCommonPtr() {
    // Releasing needs the bound release function; without it the pointer is simply dropped.
    if (mPtr && mRelease)
        DisposePtr();
    mPtr = nullptr;
}

int KCInnerProcessCommonPtr::CreatePtr(const char*, int64_t size, int64_t& value) {
    // The allocated block's address becomes the item's value; the name argument is not used.
    value = reinterpret_cast<int64_t>(NewKTPtr(static_cast<size_t>(size)));
    return eNoErr;
}

void KCInnerProcessCommonPtr::DisposePtr(const char*, int64_t, int64_t value) {
    // The value is the address CreatePtr stored, freed with the matching DisposeKTPtr.
    void* block = reinterpret_cast<void*>(value);
    DisposeKTPtr(block);
}

void* KCInnerProcessCommonPtr::GetPtr() {
    // After the first success the cached pointer is returned without another dictionary call or
    // use count.
    if (mPtr)
        return mPtr;
    if (!mGetItem)
        return nullptr;
    int64_t value = 0;
    // Passes mSize as the refcon, so the create callback gets the block size; a failed call leaves
    // mPtr null, so a later call tries again and counts another use.
    int result = mGetItem(mName.c_str(), mCreate, mSize, &value);
    ++mUsageCount;
    if (result == eNoErr)
        mPtr = reinterpret_cast<void*>(value);
    return mPtr;
}

int KCInnerProcessCommonPtr::DisposePtr() {
    if (!mPtr)
        return eNoErr;
    // Cleared before the release check, so the object no longer holds the block even when release
    // cannot run.
    mPtr = nullptr;
    if (!mRelease)
        return eFuncPointerNotFound;
    int result = mRelease(mName.c_str(), mSize, mDispose);
    --mUsageCount;
    return result;
}

uint64_t KCInnerProcessCommonPtr::GetNumUsers() {
    int64_t refcon = 0;
    uint64_t users = 0;
    // Any error, such as an unknown name or a missing info function, gives 0 users.
    if (GetDictionaryItemInfo(mName.c_str(), refcon, users) != eNoErr)
        return 0;
    return users;
}

}  // namespace Utils
KV_END_NAMESPACE
