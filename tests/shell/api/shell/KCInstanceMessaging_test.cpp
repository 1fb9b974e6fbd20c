// Instance messaging: messages posted to the shell's channel (a list of the inner-process
// dictionary) reach every registered record in registration order; removals, restarts
// and a message that deletes records on the listener thread. The records are stand-ins:
// the delivery is a recorder in place of the plug-in call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "shell/api/KCInstanceMessaging.h"
#include "tests/support/ModulesSupport.h"

namespace {

using kvKorvel::KCInstanceMessaging;
using kvKorvel::sPluginInstanceData;
namespace Utils = kvKorvel::Utils;

// The int cell's address becomes a record pointer that is never dereferenced here. It serves only
// as an identity: a, b and c give three distinct pointers that stay stable for the fixture's
// lifetime, and the tests compare them by equality.
sPluginInstanceData* Fake(int& cell) { return reinterpret_cast<sPluginInstanceData*>(&cell); }

/// What reached which record, in order.
struct Recorder {
    // This guards got, because the listener thread appends to it while the test thread waits and
    // reads.
    std::mutex m;
    // This is notified after every append, so WaitFor wakes as each delivery lands.
    std::condition_variable cv;
    // Deliveries in arrival order: the record that was reached and a copy of the text it received.
    std::vector<std::pair<sPluginInstanceData*, std::string>> got;
    // An optional hook that runs on the listener thread before the delivery is stored; tests use
    // it to call back into the messaging object.
    std::function<void(sPluginInstanceData*)> onDelivery;

    // The hook runs before m is taken, so a hook that removes records does not hold the recorder's
    // lock while it does so. The delivery is still stored afterwards, even when the hook removed
    // the record it was called for.
    void operator()(sPluginInstanceData* r, const char* text) {
        if (onDelivery) onDelivery(r);
        std::lock_guard lock(m);
        got.emplace_back(r, text);
        cv.notify_all();
    }
    // This waits up to 10 seconds for at least n deliveries and returns false on timeout, so a
    // lost message fails an ASSERT instead of hanging the run.
    bool WaitFor(size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= n; });
    }
    size_t Count() {
        std::lock_guard lock(m);
        return got.size();
    }
};

// SetUp installs the dictionary so that StartListening finds the list interface it listens on.
class InstanceMessaging : public ::testing::Test {
protected:
    void SetUp() override { root.InstallDictionary(); }
    // Post posts the way an outside process would, through a dictionary client of its own. It
    // creates the list named by the channel, then pushes the text as one item.
    void Post(KCInstanceMessaging& messaging, const std::string& text) {
        Utils::KCInnerProcessDictionaryClient client;
        const auto channel = messaging.GetChannelName();
        ASSERT_FALSE(channel.empty());
        client.CreateList(channel.c_str());
        client.PushListItem(channel.c_str(), text.c_str());
    }
    kvtest::ModulesRoot root;
    // Only the addresses of these cells matter; Fake turns them into record pointers.
    int a = 0, b = 0, c = 0;
};

TEST_F(InstanceMessaging, AMessageReachesEveryRecordInRegistrationOrder) {
    Recorder rec;
    KCInstanceMessaging messaging([&](sPluginInstanceData* r, const char* t) { rec(r, t); });
    // b is registered before a, so a delivery in registration order reaches b first even though a
    // is declared first.
    messaging.AddInstance(Fake(b));
    messaging.AddInstance(Fake(a));
    messaging.StartListening("CallAllPlugins");
    ASSERT_TRUE(messaging.IsListening());
    const std::string channel = messaging.GetChannelName().c_str();
    // The channel is the prefix, an underscore and the messaging object's address in decimal. Each
    // messaging object in the process therefore gets its own list.
    EXPECT_EQ(channel, "CallAllPlugins_" + std::to_string(reinterpret_cast<intptr_t>(&messaging)));
    const std::string message = R"({"jsonrpc":"2.0","method":"Ping"})";
    Post(messaging, message);
    // One message to two records gives two deliveries.
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.got[0].first, Fake(b));
    EXPECT_EQ(rec.got[1].first, Fake(a));
    EXPECT_EQ(rec.got[0].second, message);
    EXPECT_EQ(rec.got[1].second, message);
    messaging.RemoveInstance(Fake(a));
    messaging.RemoveInstance(Fake(b));
    // Removing the last record stops the listener without any explicit stop call.
    EXPECT_FALSE(messaging.IsListening());
}

TEST_F(InstanceMessaging, AMessageOf511CharactersArrivesWholeAndLongerOnesAreCut) {
    Recorder rec;
    KCInstanceMessaging messaging([&](sPluginInstanceData* r, const char* t) { rec(r, t); });
    messaging.AddInstance(Fake(a));
    messaging.StartListening("CallAllPlugins");
    Post(messaging, std::string(511, 'x'));
    // The 600-character message must come out as its first 511 characters, the same length as the
    // 511-character message that arrives whole.
    Post(messaging, std::string(600, 'y'));
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.got[0].second, std::string(511, 'x'));
    EXPECT_EQ(rec.got[1].second, std::string(511, 'y'));
    messaging.RemoveInstance(Fake(a));
}

TEST_F(InstanceMessaging, RemovingTheLastRecordStopsTheListenerAndANewOneStartsItAgain) {
    Recorder rec;
    KCInstanceMessaging messaging([&](sPluginInstanceData* r, const char* t) { rec(r, t); });
    messaging.AddInstance(Fake(a));
    messaging.AddInstance(Fake(b));
    messaging.StartListening("CallAllPlugins");
    messaging.RemoveInstance(Fake(a));
    // One record is left, so the listener keeps running.
    EXPECT_TRUE(messaging.IsListening());
    Post(messaging, "one");
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.got[0].first, Fake(b));
    messaging.RemoveInstance(Fake(b));
    EXPECT_FALSE(messaging.IsListening());
    // After the last removal the object is empty but still usable: the next AddInstance and
    // StartListening pair starts it again on the same channel.
    EXPECT_EQ(messaging.InstanceCount(), 0u);

    messaging.AddInstance(Fake(c));
    messaging.StartListening("CallAllPlugins");
    EXPECT_TRUE(messaging.IsListening());
    Post(messaging, "two");
    ASSERT_TRUE(rec.WaitFor(2));
    // rec accumulates across both phases, so the second delivery is at index 1.
    EXPECT_EQ(rec.got[1].first, Fake(c));
    EXPECT_EQ(rec.got[1].second, "two");
    messaging.RemoveInstance(Fake(c));
    EXPECT_FALSE(messaging.IsListening());
}

TEST_F(InstanceMessaging, WithoutTheListInterfaceRecordsAreKeptButNothingListens) {
    // A second root without InstallDictionary is made before the messaging object. The
    // expectations below are that StartListening then does not listen, while the registration
    // still counts.
    kvtest::ModulesRoot bare;  // no dictionary modules
    Recorder rec;
    KCInstanceMessaging messaging([&](sPluginInstanceData* r, const char* t) { rec(r, t); });
    messaging.AddInstance(Fake(a));
    messaging.StartListening("CallAllPlugins");
    EXPECT_FALSE(messaging.IsListening());
    EXPECT_EQ(messaging.InstanceCount(), 1u);
    messaging.RemoveInstance(Fake(a));
}

// A plug-in that deletes instances from a message: the listener holds no lock while it
// delivers, so the removals neither deadlock nor wait; a removed record gets nothing more.
TEST_F(InstanceMessaging, AMessageThatRemovesRecordsOnTheListenerThread) {
    Recorder rec;
    KCInstanceMessaging* self = nullptr;
    // While it is delivering to a, the hook removes b, which comes later in order, and then a
    // itself. The result is that b never gets the message and c still does.
    rec.onDelivery = [&](sPluginInstanceData* r) {
        if (r == Fake(a)) {
            self->RemoveInstance(Fake(b));  // a later record: never reached
            self->RemoveInstance(Fake(a));  // itself
        }
    };
    KCInstanceMessaging messaging([&](sPluginInstanceData* r, const char* t) { rec(r, t); });
    self = &messaging;
    messaging.AddInstance(Fake(a));
    messaging.AddInstance(Fake(b));
    messaging.AddInstance(Fake(c));
    messaging.StartListening("CallAllPlugins");
    Post(messaging, "delete");
    ASSERT_TRUE(rec.WaitFor(2));
    // After two deliveries this pause leaves time for a stray third delivery to b to show up, so
    // that the exact count of 2 is meaningful.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(rec.Count(), 2u);
    EXPECT_EQ(rec.got[0].first, Fake(a));
    EXPECT_EQ(rec.got[1].first, Fake(c));
    // Only c remains registered.
    EXPECT_EQ(messaging.InstanceCount(), 1u);
    EXPECT_TRUE(messaging.IsListening());
    // The last record removed from a message stops the listener from within.
    rec.onDelivery = nullptr;
    messaging.RemoveInstance(Fake(c));
    EXPECT_FALSE(messaging.IsListening());
}

TEST_F(InstanceMessaging, TheLastRemovalFromAMessageStopsTheListenerAndARegistrationRestartsIt) {
    Recorder rec;
    KCInstanceMessaging* self = nullptr;
    // This is atomic because the listener thread reads it inside the hook while the test thread
    // writes it.
    std::atomic<bool> removeOnDelivery{true};
    rec.onDelivery = [&](sPluginInstanceData* r) {
        // The record removes itself during its own delivery. Since it is the only one, this is the
        // last removal, and it happens on the listener thread.
        if (removeOnDelivery.load()) self->RemoveInstance(r);
    };
    KCInstanceMessaging messaging([&](sPluginInstanceData* r, const char* t) { rec(r, t); });
    self = &messaging;
    messaging.AddInstance(Fake(a));
    messaging.StartListening("CallAllPlugins");
    Post(messaging, "bye");
    ASSERT_TRUE(rec.WaitFor(1));
    // The listener stops after the delivery returns, so the test polls for up to 1 s (100 × 10 ms)
    // instead of checking once.
    for (int i = 0; i < 100 && messaging.IsListening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(messaging.IsListening());
    // The flag is switched off before b registers, so b's delivery does not remove b.
    removeOnDelivery = false;
    messaging.AddInstance(Fake(b));
    // Registering alone does not restart listening: StartListening must be called again after
    // AddInstance.
    messaging.StartListening("CallAllPlugins");
    EXPECT_TRUE(messaging.IsListening());
    Post(messaging, "again");
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.got[1].first, Fake(b));
    messaging.RemoveInstance(Fake(b));
}

// RemoveInstance waits while a delivery to that record is in progress.
TEST_F(InstanceMessaging, RemovalWaitsForADeliveryInProgress) {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false, finished = false;
    // The delivery marks that it has entered, then blocks until the test sets release. This holds
    // a delivery to a in progress for as long as the test needs.
    KCInstanceMessaging messaging([&](sPluginInstanceData*, const char*) {
        std::unique_lock lock(m);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        finished = true;
    });
    messaging.AddInstance(Fake(a));
    messaging.StartListening("CallAllPlugins");
    Post(messaging, "slow");
    {
        std::unique_lock lock(m);
        // The removal must begin only while the delivery is known to be running.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside; }));
    }
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        messaging.RemoveInstance(Fake(a));
        removed = true;
    });
    // 100 ms with removed still false shows that RemoveInstance is blocked rather than merely slow
    // to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(removed.load());
    {
        std::lock_guard lock(m);
        // release is set under the lock so the delivery's wait predicate cannot miss it.
        release = true;
    }
    cv.notify_all();
    remover.join();
    EXPECT_TRUE(removed.load());
    std::lock_guard lock(m);
    // finished is set before the delivery returns, and removed only after RemoveInstance returns.
    // Both being true after the join ties the end of the removal to the end of the delivery.
    EXPECT_TRUE(finished);
}

}  // namespace
