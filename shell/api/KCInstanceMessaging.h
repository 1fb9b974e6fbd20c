// shell/api/KCInstanceMessaging.h: JSON-RPC messages that another party in the process
// posts to the shell's channel (a list of the inner-process dictionary) reach every
// registered instance.
//
//     messaging.AddInstance(record);
//     messaging.StartListening("CallAllPlugins");   // channel "CallAllPlugins_<address>"
//     ...
//     messaging.RemoveInstance(record);             // the last one stops the listener
//
// Threads: AddInstance, RemoveInstance, StartListening and StopListening from any thread;
// the listener delivers on a thread of its own. The listener never holds the registry lock
// while it calls into a plug-in: it takes the registry afresh under the lock before each
// delivery, and RemoveInstance waits until no delivery to that record is in progress (a
// removal on the listener thread itself, from a message, does not wait). So a plug-in may
// delete an instance from a message, and no record is touched after its removal.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"

KV_BEGIN_NAMESPACE

struct sPluginInstanceData;

class KCInstanceMessaging {
public:
    /// Delivery: hands one message to one record (the shell's CallPluginWithRawJSON; tests
    /// put a recorder in its place).
    using Delivery = std::function<void(sPluginInstanceData*, const char*)>;

    KCInstanceMessaging();
    explicit KCInstanceMessaging(Delivery delivery);
    ~KCInstanceMessaging();
    KCInstanceMessaging(const KCInstanceMessaging&) = delete;
    KCInstanceMessaging& operator=(const KCInstanceMessaging&) = delete;

    void AddInstance(sPluginInstanceData* record);
    /// RemoveInstance: every occurrence is removed; the caller waits while the listener
    /// delivers to the record (not on the listener thread); the last removal stops the
    /// listener.
    void RemoveInstance(sPluginInstanceData* record);
    /// StartListening: starts the listener unless it runs or the dictionary lacks
    /// "KCIPDList3". A start while a stop is in progress ends with a running listener.
    void StartListening(const char* name);
    /// StopListening: the listener ends; the caller waits for it (not on the listener
    /// thread itself, where the thread is left to end on its own).
    void StopListening();

    bool IsListening() const { return mRunning.load(); }
    size_t InstanceCount() const;
    /// The channel name ("<name>_<address>"), empty before the first start.
    KCFixedString<127> GetChannelName() const;

private:
    void Listen(KCFixedString<127> channel);

    mutable std::mutex mMutex;
    std::vector<sPluginInstanceData*> mInstances;
    KCFixedString<127> mChannel;
    std::thread mThread;
    std::atomic<bool> mRunning{false};
    Utils::KCInnerProcessDictionaryClient mDictionary;
    Delivery mDelivery;
    // The record a delivery is in progress for, and the wait for its end.
    sPluginInstanceData* mDelivering = nullptr;
    std::condition_variable mDelivered;
    std::mutex mStartStop;
    std::atomic<std::thread::id> mListenerId{};
};

KV_END_NAMESPACE
