// standins/InnerProcessDictionary2/InnerProcessDictionary2.cpp: our stand-in for the
// maker's second inner-process dictionary, the bundle "InnerProcessDictionary2".
//
// Its one export, InterfaceFactory(name, &table), hands out function tables by interface
// name: "KCIPDKeyValue", "KCIPDList", "KCIPDKeyValue2", "KCIPDList2", "KCIPDKeyValue3",
// "KCIPDList3", "KCIPDKeyValue4". A table is an array of function pointers owned by this
// module; callers call entry n. State is per process (this module is loaded once):
// - typed values by key (float, double, 32-bit and 64-bit integers, bool, text); a
//   number stored as one type reads as any other number type, text reads only as text;
// - named locks, process-wide and recursive for the thread that holds them;
// - named lists of texts (first in, first out, with insertion and removal by position).
// Texts are copied out with strncpy's rule: at most `size` bytes, zero-padded when
// shorter, not terminated when cut; the caller's buffer holds one more zero byte.
//
// Threads: every entry is thread-safe. mValues guards values and lists; the named locks
// have their own mutex and condition variable. No callback is ever made.
#include <condition_variable>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

namespace {

using Value = std::variant<float, double, int32_t, uint32_t, int64_t, uint64_t, bool, std::string>;

struct Store {
    std::mutex mutex;
    std::map<std::string, Value> values;                   // guarded by mutex
    std::map<std::string, std::deque<std::string>> lists;  // guarded by mutex
};

Store& S() {
    static Store s;
    return s;
}

struct NamedLock {
    std::thread::id owner;
    int depth = 0;
};

struct Locks {
    std::mutex mutex;
    std::condition_variable released;       // paired with mutex
    std::map<std::string, NamedLock> held;  // guarded by mutex
};

Locks& L() {
    static Locks l;
    return l;
}

std::string Key(const char* k) { return k ? std::string(k) : std::string(); }

void CopyOut(const std::string& text, char* buffer, uint64_t size) {
    if (buffer && size > 0)
        std::strncpy(buffer, text.c_str(), size);
}

// ---- named locks -----------------------------------------------------------------------

bool TryLockLocked(const std::string& name) {  // L().mutex held
    auto& h = L().held[name];
    if (h.depth > 0 && h.owner != std::this_thread::get_id())
        return false;
    h.owner = std::this_thread::get_id();
    ++h.depth;
    return true;
}

void LockNamed(const char* name) {
    try {
        std::unique_lock<std::mutex> lock(L().mutex);
        std::string n = Key(name);
        L().released.wait(lock, [&] { return TryLockLocked(n); });
    } catch (const std::exception&) {
    }
}

bool TryLockNamed(const char* name) {
    try {
        std::lock_guard<std::mutex> lock(L().mutex);
        return TryLockLocked(Key(name));
    } catch (const std::exception&) {
        return false;
    }
}

void UnlockNamed(const char* name) {
    try {
        std::lock_guard<std::mutex> lock(L().mutex);
        auto it = L().held.find(Key(name));
        if (it == L().held.end() || it->second.depth == 0 || it->second.owner != std::this_thread::get_id())
            return;  // only the holder releases
        if (--it->second.depth == 0) {
            L().held.erase(it);
            L().released.notify_all();
        }
    } catch (const std::exception&) {
    }
}

// ---- values ------------------------------------------------------------------------------

bool HasKey(const char* key) {
    std::lock_guard<std::mutex> lock(S().mutex);
    return key && S().values.count(key) > 0;
}

void RemoveKey(const char* key) {
    if (!key)
        return;
    std::lock_guard<std::mutex> lock(S().mutex);
    S().values.erase(key);
}

template <class T>
bool ReadLocked(const char* key, T& out) {  // S().mutex held
    if (!key)
        return false;
    auto it = S().values.find(key);
    if (it == S().values.end())
        return false;
    return std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                return false;
            } else {
                out = static_cast<T>(v);
                return true;
            }
        },
        it->second);
}

template <class T>
bool Read(const char* key, T* out) {
    if (!out)
        return false;
    std::lock_guard<std::mutex> lock(S().mutex);
    return ReadLocked(key, *out);
}

template <class T>
void Set(const char* key, T value) {
    if (!key)
        return;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().values[key] = value;
    } catch (const std::exception&) {
    }
}

template <class T>
bool Get(const char* key, T* out, T def) {
    if (!out)
        return false;
    std::lock_guard<std::mutex> lock(S().mutex);
    if (ReadLocked(key, *out))
        return true;
    *out = def;
    return false;
}

bool GetString(const char* key, char* buffer, uint64_t size) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!key)
        return false;
    auto it = S().values.find(key);
    if (it == S().values.end() || !std::holds_alternative<std::string>(it->second))
        return false;
    CopyOut(std::get<std::string>(it->second), buffer, size);
    return true;
}

void SetString(const char* key, const char* text) {
    if (!key)
        return;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().values[key] = std::string(text ? text : "");
    } catch (const std::exception&) {
    }
}

bool GetStringWithDefault(const char* key, const char* def, char* buffer, uint64_t size) {
    if (GetString(key, buffer, size))
        return true;
    try {
        CopyOut(def ? def : "", buffer, size);
    } catch (const std::exception&) {
    }
    return false;
}

int64_t AddToNumber(const char* key, int64_t delta, int64_t* out) {
    if (!key)
        return 0;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        int64_t now = 0;
        ReadLocked(key, now);
        now += delta;
        S().values[key] = now;
        if (out)
            *out = now;
        return now;
    } catch (const std::exception&) {
        return 0;
    }
}

void RemoveKeysWithPrefix(const char* prefix, uint64_t length) {
    if (!prefix)
        return;
    try {
        std::string p(prefix, length);
        std::lock_guard<std::mutex> lock(S().mutex);
        auto& values = S().values;
        for (auto it = values.lower_bound(p); it != values.end() && it->first.compare(0, p.size(), p) == 0;)
            it = values.erase(it);
    } catch (const std::exception&) {
    }
}

// ---- lists -------------------------------------------------------------------------------

void PushListItem(const char* list, const char* item) {
    if (!list || !*list)
        return;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().lists[list].emplace_back(item ? item : "");
    } catch (const std::exception&) {
    }
}

void PushListItemFront(const char* list, const char* item) {
    if (!list || !*list)
        return;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().lists[list].emplace_front(item ? item : "");
    } catch (const std::exception&) {
    }
}

void GetListSize(const char* list, uint64_t* out) {
    if (!out)
        return;
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = list ? S().lists.find(list) : S().lists.end();
    *out = it == S().lists.end() ? 0 : it->second.size();
}

bool PeekListItem(const char* list, char* buffer, uint64_t size) {
    if (!list)
        return false;
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().lists.find(list);
    if (it == S().lists.end() || it->second.empty())
        return false;
    CopyOut(it->second.front(), buffer, size);
    return true;
}

bool PopListItem(const char* list, char* buffer, uint64_t size) {
    if (!list)
        return false;
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().lists.find(list);
    if (it == S().lists.end() || it->second.empty())
        return false;
    CopyOut(it->second.front(), buffer, size);
    it->second.pop_front();
    return true;
}

bool GetListItemAt(const char* list, uint64_t index, char* buffer, uint64_t size) {
    if (!list)
        return false;
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().lists.find(list);
    if (it == S().lists.end() || index >= it->second.size())
        return false;
    CopyOut(it->second[index], buffer, size);
    return true;
}

void DeleteList(const char* list) {
    if (!list || !*list)
        return;
    std::lock_guard<std::mutex> lock(S().mutex);
    S().lists.erase(list);
}

void CreateList(const char* list) {
    if (!list || !*list)
        return;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().lists[list];
    } catch (const std::exception&) {
    }
}

void ClearList(const char* list) {
    if (!list)
        return;
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().lists.find(list);
    if (it != S().lists.end())
        it->second.clear();
}

// Inserts an item before position index (index == size appends); false when the list
// does not exist or the index is past its end.
bool InsertListItem(const char* list, uint64_t index, const char* item) {
    if (!list || !*list)
        return false;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().lists.find(list);
        if (it == S().lists.end() || index > it->second.size())
            return false;
        it->second.emplace(it->second.begin() + static_cast<std::ptrdiff_t>(index), item ? item : "");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Removes the items equal to item, the first `limit` of them (every one when limit is 0
// or less); returns how many were removed.
int RemoveListItems(const char* list, const char* item, int limit) {
    if (!list || !*list || !item)
        return 0;
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().lists.find(list);
    if (it == S().lists.end())
        return 0;
    int removed = 0;
    auto& items = it->second;
    for (auto i = items.begin(); i != items.end() && (limit <= 0 || removed < limit);) {
        if (*i == item) {
            i = items.erase(i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

// Removes the item at position index; false when there is none.
bool RemoveListItemAt(const char* list, uint64_t index) {
    if (!list)
        return false;
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().lists.find(list);
    if (it == S().lists.end() || index >= it->second.size())
        return false;
    it->second.erase(it->second.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Copies the items of one list into another (made or replaced); false when the source
// does not exist.
bool CopyList(const char* source, const char* destination) {
    if (!source || !destination || !*destination)
        return false;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().lists.find(source);
        if (it == S().lists.end())
            return false;
        if (std::strcmp(source, destination) != 0)
            S().lists[destination] = it->second;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Gives a list another name, replacing a list of that name; false when there is no list
// of the old name.
bool RenameList(const char* from, const char* to) {
    if (!from || !to || !*to)
        return false;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().lists.find(from);
        if (it == S().lists.end())
            return false;
        if (std::strcmp(from, to) != 0) {
            std::deque<std::string> items = std::move(it->second);
            S().lists.erase(it);
            S().lists[to] = std::move(items);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Moves a value to another key, replacing what that key held; false when there is no
// value under the old key.
bool RenameKey(const char* from, const char* to) {
    if (!from || !to)
        return false;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().values.find(from);
        if (it == S().values.end())
            return false;
        if (std::strcmp(from, to) != 0) {
            Value value = std::move(it->second);
            S().values.erase(it);
            S().values[to] = std::move(value);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Stores a text given as pointer and length (it may hold zero bytes).
void SetCountedString(const char* key, const char* text, uint64_t length) {
    if (!key)
        return;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().values[key] = text ? std::string(text, length) : std::string();
    } catch (const std::exception&) {
    }
}

// The number of keys that begin with the prefix.
uint64_t CountKeysWithPrefix(const char* prefix, uint64_t length) {
    if (!prefix)
        return 0;
    try {
        std::string p(prefix, length);
        std::lock_guard<std::mutex> lock(S().mutex);
        uint64_t n = 0;
        const auto& values = S().values;
        for (auto it = values.lower_bound(p); it != values.end() && it->first.compare(0, p.size(), p) == 0; ++it)
            ++n;
        return n;
    } catch (const std::exception&) {
        return 0;
    }
}

template <class F>
void* Slot(F* f) {
    return reinterpret_cast<void*>(f);
}

// ---- the tables --------------------------------------------------------------------------

void* const kKeyValue[] = {
    Slot(&LockNamed),              // 0
    Slot(&TryLockNamed),           // 1
    Slot(&UnlockNamed),            // 2
    Slot(&HasKey),                 // 3
    Slot(&RemoveKey),              // 4
    Slot(&Read<float>),            // 5
    Slot(&Read<double>),           // 6
    Slot(&Read<int32_t>),          // 7
    Slot(&Read<uint32_t>),         // 8
    Slot(&Read<int64_t>),          // 9
    Slot(&Read<uint64_t>),         // 10
    Slot(&Read<bool>),             // 11
    Slot(&Set<float>),             // 12
    Slot(&Set<double>),            // 13
    Slot(&Set<int32_t>),           // 14
    Slot(&Set<uint32_t>),          // 15
    Slot(&Set<int64_t>),           // 16
    Slot(&Set<uint64_t>),          // 17
    Slot(&Set<bool>),              // 18
    Slot(&Get<float>),             // 19
    Slot(&Get<double>),            // 20
    Slot(&Get<int32_t>),           // 21
    Slot(&Get<uint32_t>),          // 22
    Slot(&Get<int64_t>),           // 23
    Slot(&Get<uint64_t>),          // 24
    Slot(&Get<bool>),              // 25
};

void* const kKeyValue2[] = {
    Slot(&GetString),             // 0
    Slot(&SetString),             // 1
    Slot(&GetStringWithDefault),  // 2
    Slot(&AddToNumber),           // 3
};

void* const kKeyValue3[] = {
    Slot(&RenameKey),  // 0
};

void* const kKeyValue4[] = {
    Slot(&SetCountedString),      // 0
    Slot(&CountKeysWithPrefix),   // 1
    Slot(&RemoveKeysWithPrefix),  // 2
};

void* const kList[] = {
    Slot(&PushListItem),     // 0
    Slot(&GetListSize),      // 1
    Slot(&PeekListItem),     // 2
    Slot(&PopListItem),      // 3
    Slot(&InsertListItem),   // 4
    Slot(&RemoveListItems),  // 5
    Slot(&DeleteList),       // 6
};

void* const kList2[] = {
    Slot(&PushListItemFront),  // 0
    Slot(&GetListItemAt),      // 1
};

void* const kList3[] = {
    Slot(&RemoveListItemAt),  // 0
    Slot(&CreateList),        // 1
    Slot(&ClearList),         // 2
    Slot(&CopyList),          // 3
    Slot(&RenameList),        // 4
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int InterfaceFactory(const char* name, void* const** table) {
    static const struct {
        const char* name;
        void* const* table;
    } kTables[] = {
        {"KCIPDKeyValue", kKeyValue}, {"KCIPDList", kList},   {"KCIPDKeyValue2", kKeyValue2},
        {"KCIPDList2", kList2},       {"KCIPDKeyValue3", kKeyValue3}, {"KCIPDList3", kList3},
        {"KCIPDKeyValue4", kKeyValue4},
    };
    if (!table)
        return -4003;  // null pointer
    *table = nullptr;
    if (!name)
        return -4003;
    for (const auto& t : kTables) {
        if (std::strcmp(t.name, name) == 0) {
            *table = t.table;
            return 0;
        }
    }
    return -29;  // no such interface
}

// For tests only: the names of the lists that exist, each followed by '\n', into buffer
// (cut to size - 1 characters and terminated); returns the number of lists. Tests find a
// list whose name they cannot know (a shell's messaging channel) with it.
extern "C" __attribute__((visibility("default"))) uint64_t KvDictionaryTest_ListNames(char* buffer, uint64_t size) {
    std::string names;
    uint64_t count = 0;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        for (const auto& entry : S().lists) {
            names += entry.first;
            names += '\n';
            ++count;
        }
    }
    if (buffer && size > 0) {
        const size_t n = std::min<size_t>(names.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, names.data(), n);
        buffer[n] = 0;
    }
    return count;
}
