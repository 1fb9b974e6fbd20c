// shell/api/KCInstanceMessaging.cpp: the messaging registry and its listener.
#include "shell/api/KCInstanceMessaging.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "shell/api/KCShellInstance.h"

KV_BEGIN_NAMESPACE

KCInstanceMessaging::KCInstanceMessaging()
    : KCInstanceMessaging([](sPluginInstanceData* record, const char* text) {
          (void)record->CallPluginWithRawJSON(text);
      }) {}

KCInstanceMessaging::KCInstanceMessaging(Delivery delivery) : mDelivery(std::move(delivery)) {}

KCInstanceMessaging::~KCInstanceMessaging() {
    StopListening();
}

void KCInstanceMessaging::AddInstance(sPluginInstanceData* record) {
    std::lock_guard lock(mMutex);
    mInstances.push_back(record);
}

size_t KCInstanceMessaging::InstanceCount() const {
    std::lock_guard lock(mMutex);
    return mInstances.size();
}

KCFixedString<127> KCInstanceMessaging::GetChannelName() const {
    std::lock_guard lock(mMutex);
    return mChannel;
}

void KCInstanceMessaging::RemoveInstance(sPluginInstanceData* record) {
    bool empty = false;
    {
        std::unique_lock lock(mMutex);
        mInstances.erase(std::remove(mInstances.begin(), mInstances.end(), record), mInstances.end());
        if (std::this_thread::get_id() != mListenerId.load())
            mDelivered.wait(lock, [&] { return mDelivering != record; });
        empty = mInstances.empty();
    }
    if (empty) StopListening();
}

void KCInstanceMessaging::StartListening(const char* name) {
    if (mListenerId.load() == std::this_thread::get_id()) {
        // Started from a message: the listener is still in its loop and goes on.
        mRunning.store(true);
        return;
    }
    std::lock_guard startStop(mStartStop);
    if (mRunning.load()) return;
    // The shell's globals are built at load, possibly before the dictionary modules were
    // there: a client that found no list interface looks again.
    if (!mDictionary.IsInterfaceAvailable("KCIPDList3")) mDictionary.Reload();
    if (!mDictionary.IsInterfaceAvailable("KCIPDList3")) return;
    // A listener that was told to stop ends first.
    if (mThread.joinable()) mThread.join();
    std::lock_guard lock(mMutex);
    char address[32];
    std::snprintf(address, sizeof address, "%lli", static_cast<long long>(reinterpret_cast<intptr_t>(this)));
    mChannel = name ? name : "";
    if (mChannel.size() < 127) mChannel << '_';
    mChannel << std::string_view(address);
    mRunning.store(true);
    mThread = std::thread([this, channel = mChannel] { Listen(channel); });
}

void KCInstanceMessaging::StopListening() {
    mRunning.store(false);
    // Stopped from a message: the listener ends after this delivery; the next start or
    // stop from another thread joins it.
    if (mListenerId.load() == std::this_thread::get_id()) return;
    std::lock_guard startStop(mStartStop);
    if (mRunning.load()) return;  // started again meanwhile
    if (mThread.joinable()) mThread.join();
}

void KCInstanceMessaging::Listen(KCFixedString<127> channel) {
    mListenerId.store(std::this_thread::get_id());
    Utils::KCInnerProcessDictionaryClient dictionary;
    dictionary.CreateList(channel.c_str());
    while (mRunning.load()) {
        KCFixedString<511> message;
        if (!dictionary.PopListItem(channel.c_str(), message)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        // Each delivery takes the registry afresh under the lock: a record removed
        // meanwhile (also by an earlier delivery of this message) is never reached, and
        // each record gets the message once, in registration order.
        std::vector<sPluginInstanceData*> done;
        for (;;) {
            sPluginInstanceData* record = nullptr;
            {
                std::lock_guard lock(mMutex);
                for (sPluginInstanceData* r : mInstances)
                    if (std::find(done.begin(), done.end(), r) == done.end()) {
                        record = r;
                        break;
                    }
                if (!record) break;
                mDelivering = record;
            }
            done.push_back(record);
            mDelivery(record, message.c_str());
            {
                std::lock_guard lock(mMutex);
                mDelivering = nullptr;
            }
            mDelivered.notify_all();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    dictionary.DeleteList(channel.c_str());
    mListenerId.store(std::thread::id());
}

KV_END_NAMESPACE
