// The per-context texture registry: slots, assignment between clients, the lock, and
// releasing every client's textures.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "shell/graphics/KCNonSharedTextures.h"

namespace {

using KV_NAMESPACE::kvOGL::Draw::KCNonSharedTexturesClient;
using KV_NAMESPACE::kvOGL::Draw::KCNonSharedTexturesMaster;

// A client that notes the order in which its textures were released.
struct NotingClient : KCNonSharedTexturesClient {
    NotingClient(KCNonSharedTexturesMaster* registry, int id, std::vector<int>* log)
        : KCNonSharedTexturesClient(registry), id(id), log(log) {}
    int ReleaseTextures() override {
        log->push_back(id);
        mTextures.clear();
        return 0;
    }
    int id;
    std::vector<int>* log;
};

TEST(NonSharedTextures, TableFillsAndFreedSlotsAreReusedLowestFirst) {
    auto registry = std::make_unique<KCNonSharedTexturesMaster>();
    std::vector<std::unique_ptr<KCNonSharedTexturesClient>> clients;
    for (size_t i = 0; i < KCNonSharedTexturesMaster::kCapacity; ++i)
        clients.push_back(std::make_unique<KCNonSharedTexturesClient>(registry.get()));
    EXPECT_EQ(registry->CountClients(), 16384);
    KCNonSharedTexturesClient extra(nullptr);
    EXPECT_EQ(registry->Register(&extra), -1);  // full
    EXPECT_EQ(registry->Unregister(&extra), -1);  // never registered

    // Free slot 10, then slot 20: new clients take the lowest free slot first, which
    // shows as the order ReleaseAllTextures visits them.
    clients[10].reset();
    clients[20].reset();
    EXPECT_EQ(registry->CountClients(), 16382);
    std::vector<int> log;
    {
        NotingClient a(registry.get(), 1, &log);
        NotingClient b(registry.get(), 2, &log);
        EXPECT_EQ(registry->Register(&extra), -1);  // full again
        EXPECT_EQ(registry->ReleaseAllTextures(), 0);
        EXPECT_EQ(log, (std::vector<int>{1, 2}));
    }
    clients.clear();
    EXPECT_EQ(registry->CountClients(), 0);
}

TEST(NonSharedTextures, CopiesAndAssignmentFollowTheRegistry) {
    KCNonSharedTexturesMaster one, two;
    KCNonSharedTexturesClient a(&one);
    a.Textures() = {7, 8};
    KCNonSharedTexturesClient copy(a);  // registers itself, texture list empty
    EXPECT_TRUE(copy.Textures().empty());
    EXPECT_EQ(one.CountClients(), 2);

    KCNonSharedTexturesClient b(&one);
    b = a;  // same registry: nothing changes
    EXPECT_EQ(one.CountClients(), 3);
    KCNonSharedTexturesClient c(&two);
    c = a;  // moves from two to one
    EXPECT_EQ(one.CountClients(), 4);
    EXPECT_EQ(two.CountClients(), 0);
    EXPECT_TRUE(c.Textures().empty());

    KCNonSharedTexturesClient shared(nullptr);  // textures are shared: never registers
    EXPECT_FALSE(shared.HasRegistry());
    EXPECT_TRUE(c.HasRegistry());
    shared = c;
    EXPECT_EQ(one.CountClients(), 5);
}

TEST(NonSharedTextures, HeldLockTimesOutAndLeavesTheTableUnchanged) {
    KCNonSharedTexturesMaster registry;
    KCNonSharedTexturesClient first(&registry);
    ASSERT_TRUE(registry.Lock());  // held elsewhere for longer than the registry waits
    KCNonSharedTexturesClient stranger(nullptr);
    EXPECT_EQ(registry.Register(&stranger), eTimeOut);
    EXPECT_EQ(registry.Unregister(&first), eTimeOut);
    registry.Unlock();
    EXPECT_EQ(registry.CountClients(), 1);
    EXPECT_EQ(registry.TestLock(), 0);
}

TEST(NonSharedTextures, TraceLevelIsReportedWhenItChanges) {
    const unsigned old = KV_NAMESPACE::kvOGL::Draw::GetTraceTexturesLevel();
    testing::internal::CaptureStdout();
    KV_NAMESPACE::kvOGL::Draw::SetTraceTexturesLevel(1);
    {
        KCNonSharedTexturesMaster registry;
        KCNonSharedTexturesClient client(&registry);
    }
    KV_NAMESPACE::kvOGL::Draw::SetTraceTexturesLevel(old);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* line : {"Setting kTraceTexturesLevel from ", "KCNonSharedTexturesMaster created",
                             "Registering my self ", "Registred a client ", "UnRegistering my self ",
                             "UnRegistred a client "})
        EXPECT_NE(out.find(line), std::string::npos) << line;
}

}  // namespace
