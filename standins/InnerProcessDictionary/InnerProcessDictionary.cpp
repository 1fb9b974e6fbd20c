// standins/InnerProcessDictionary/InnerProcessDictionary.cpp: our stand-in for the maker's
// inner-process dictionary module "InnerProcessDictionary_x64.dll".
//
// One dictionary per process (this module is loaded once and never unloaded by its users):
// item name -> value, refcon of the creator, number of users, and a mark that keeps the
// item when its last user releases it. An item that is asked for and missing is created
// through the asker's create callback; the last release disposes of it through the
// releaser's dispose callback.
//
// Threads: every export is thread-safe. One recursive lock serialises the dictionary,
// held across the callbacks, so that an item is created exactly once even when several
// threads ask for it together, and a callback may itself use the dictionary.
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>

namespace {

using CreateCallback = int (*)(const char* name, int64_t refcon, int64_t& value);
using DisposeCallback = void (*)(const char* name, int64_t refcon, int64_t value);

enum : int {
    kOk = 0,
    kBusy = -6,          // the item is being created by a callback on this thread
    kOutOfRange = -19,   // no item at that index
    kNotFound = -29,     // no item of that name
    kBadArgument = -4003,
    kNoMemory = -4001,
};

struct Item {
    int64_t value = 0;
    int64_t refcon = 0;
    uint64_t users = 0;
    bool ignoreRelease = false;
    bool creating = false;
};

std::recursive_mutex& Mutex() {
    static std::recursive_mutex m;
    return m;
}

std::map<std::string, Item>& Items() {  // guarded by Mutex()
    static std::map<std::string, Item> items;
    return items;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int GetDictionaryItem(const char* name, CreateCallback create,
                                                              int64_t refcon, int64_t* value) {
    if (!name || !value)
        return kBadArgument;
    try {
        std::lock_guard<std::recursive_mutex> lock(Mutex());
        auto& items = Items();
        auto it = items.find(name);
        if (it != items.end()) {
            if (it->second.creating)
                return kBusy;
            ++it->second.users;
            *value = it->second.value;
            return kOk;
        }
        if (!create)
            return kNotFound;
        it = items.emplace(name, Item{}).first;
        it->second.creating = true;
        int64_t created = 0;
        int result = create(name, refcon, created);
        // std::map keeps iterators valid while other items come and go.
        if (result != kOk) {
            items.erase(it);
            return result;
        }
        it->second.creating = false;
        it->second.value = created;
        it->second.refcon = refcon;
        it->second.users = 1;
        *value = created;
        return kOk;
    } catch (const std::exception&) {
        return kNoMemory;
    }
}

__attribute__((visibility("default"))) int GetDictionaryItemInfo(const char* name, int64_t* value, int64_t* refcon,
                                                                  uint64_t* users) {
    if (!name)
        return kBadArgument;
    try {
        std::lock_guard<std::recursive_mutex> lock(Mutex());
        auto it = Items().find(name);
        if (it == Items().end() || it->second.creating)
            return kNotFound;
        if (value)
            *value = it->second.value;
        if (refcon)
            *refcon = it->second.refcon;
        if (users)
            *users = it->second.users;
        return kOk;
    } catch (const std::exception&) {
        return kNoMemory;
    }
}

__attribute__((visibility("default"))) int ReleaseDictionaryItemRefCon(const char* name, int64_t refcon,
                                                                        DisposeCallback dispose) {
    if (!name)
        return kBadArgument;
    try {
        std::lock_guard<std::recursive_mutex> lock(Mutex());
        auto& items = Items();
        auto it = items.find(name);
        if (it == items.end() || it->second.creating || it->second.users == 0)
            return kNotFound;
        if (--it->second.users > 0 || it->second.ignoreRelease)
            return kOk;
        int64_t value = it->second.value;
        std::string key = it->first;
        items.erase(it);
        if (dispose)
            dispose(key.c_str(), refcon, value);
        return kOk;
    } catch (const std::exception&) {
        return kNoMemory;
    }
}

__attribute__((visibility("default"))) uint64_t GetDictionaryNumItems() {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    return Items().size();
}

__attribute__((visibility("default"))) int GetDictionaryItemNameFromIndex(uint64_t index, uint64_t size,
                                                                           char* buffer) {
    if (!buffer || size == 0)
        return kBadArgument;
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    auto& items = Items();
    if (index >= items.size())
        return kOutOfRange;
    auto it = items.begin();
    std::advance(it, static_cast<long>(index));
    size_t n = std::min<size_t>(it->first.size(), size - 1);
    std::memcpy(buffer, it->first.data(), n);
    buffer[n] = 0;
    return kOk;
}

__attribute__((visibility("default"))) int DictionaryItemIgnoreRelease(const char* name) {
    if (!name)
        return kBadArgument;
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    auto it = Items().find(name);
    if (it == Items().end())
        return kNotFound;
    it->second.ignoreRelease = true;
    return kOk;
}

}  // extern "C"
