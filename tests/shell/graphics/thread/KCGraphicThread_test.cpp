// The render thread: its doorbell, queue, posting from the render thread and from others,
// failures carried back, bursts worked off one per tick, repeating commands, a full queue,
// stopping while posters wait, and deletion from its own thread. Runs under TSan and ASan.
#include "shell/graphics/KCGraphicThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "foundation/KTErrCodes.h"

namespace {

using KV_NAMESPACE::KCGraphicCommand;
using KV_NAMESPACE::KCGraphicThread;
namespace kvThread = KV_NAMESPACE::kvThread;
using namespace std::chrono_literals;

// Counts every Clone across all tests; tests compare its value before and after a post, never its
// absolute value.
std::atomic<int> gClones{0};

// A command that runs a function; its copies share the function.
class FunctionCommand : public KCGraphicCommand {
public:
    // With the wait flag set, the tests expect PostCommand to return the command's own result;
    // without it, 0 once queued.
    explicit FunctionCommand(std::function<int()> f, bool wait = true) : mFunction(std::move(f)) { SetWaitFlag(wait); }
    int Execute() override { return mFunction(); }
    // The copy shares the captured references, so a clone run later still touches the test's
    // variables; gClones shows whether a post made a copy.
    KCGraphicCommand* Clone() const override {
        ++gClones;
        return new FunctionCommand(*this);
    }

private:
    std::function<int()> mFunction;
};

// Waits (up to 5 s) until the condition holds.
bool Eventually(const std::function<bool()>& condition) {
    // 2500 tries 2 ms apart give about 5 s, with one last check after the loop.
    for (int i = 0; i < 2500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

TEST(GraphicThread, DoorbellKeepsARingThatCameBeforeTheWait) {
    kvThread::KCDoorbell bell;
    // A ring made before any wait is kept, so the next Wait returns its value at once.
    bell.Ring(-7);
    EXPECT_EQ(bell.Wait(), -7);  // returns at once
    std::thread ringer([&] { bell.Ring(3); });
    EXPECT_EQ(bell.Wait(), 3);
    ringer.join();
}

TEST(GraphicThread, QueueCapacityIsThePowerOfTwoAtOrAboveTheSize) {
    struct Case {
        size_t n;
        uint64_t capacity;
    } cases[] = {{0, 1}, {1, 1}, {3, 4}, {1000, 1024}, {1024, 1024}, {1025, 2048}};
    for (const Case& c : cases) EXPECT_EQ(kvThread::KCGraphicCommandQueue(c.n).GetCapacity(), c.capacity) << c.n;
    kvThread::rt_queue_simple_type<int> q(4);
    // A queue made for 4 holds exactly 4; the fifth push is refused, pops return values in push
    // order, and a pop on the empty queue fails.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.Push(i));
    EXPECT_FALSE(q.Push(9));
    int v = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(q.Pop(v));
        EXPECT_EQ(v, i);
    }
    EXPECT_FALSE(q.Pop(v));
}

TEST(GraphicThread, PostedCommandsRunOnTheRenderThreadAndReportTheirResult) {
    KCGraphicThread thread("Test #0");
    // The thread id is set by the new thread, so the test waits for it before checking.
    ASSERT_TRUE(Eventually([&] { return thread.GetThreadID() != 0; }));
    EXPECT_STREQ(thread.GetName().c_str(), "Test #0");
    std::atomic<std::thread::id> ranOn{};
    FunctionCommand ok([&] {
        ranOn = std::this_thread::get_id();
        return 0;
    });
    EXPECT_EQ(thread.PostCommand(&ok), 0);
    EXPECT_NE(ranOn.load(), std::this_thread::get_id());

    struct Case {
        const char* name;
        std::function<int()> run;
        int expected;
    } cases[] = {
        {"returned error", [] { return -5; }, -5},
        {"raised error", []() -> int { throw -3520; }, -3520},
        {"other exception", []() -> int { throw std::runtime_error("x"); }, eExceptionErr},
    };
    // Returned errors come back unchanged, a thrown int becomes the result, and any other
    // exception becomes eExceptionErr.
    for (const Case& c : cases) {
        FunctionCommand failing(c.run);
        EXPECT_EQ(thread.PostCommand(&failing), c.expected) << c.name;
    }
    EXPECT_TRUE(thread.IsRunning());  // no failure ends the thread
}

TEST(GraphicThread, ExecuteCommandMarksAFailedCommand) {
    FunctionCommand failing([] { return -5; }, false);
    // Run directly, the return value is passed back while the stored result becomes eGMGenericErr
    // on failure and stays 0 on success.
    EXPECT_EQ(KCGraphicThread::ExecuteCommand(&failing), -5);
    EXPECT_EQ(failing.GetResult(), eGMGenericErr);
    FunctionCommand fine([] { return 0; }, false);
    EXPECT_EQ(KCGraphicThread::ExecuteCommand(&fine), 0);
    EXPECT_EQ(fine.GetResult(), 0);
}

TEST(GraphicThread, PostingFromTheRenderThreadRunsAtOnceWithoutACopy) {
    KCGraphicThread thread("inline");
    int inner = 0, clonesInside = -1;
    FunctionCommand innerCommand([&] {
        inner = 42;
        return -9;
    });
    // The outer command runs on the render thread, so its nested post must run inline: no clone,
    // and the -9 comes back through the outer result.
    FunctionCommand outer([&] {
        const int before = gClones.load();
        const int r = thread.PostCommand(&innerCommand);  // would deadlock if it waited
        clonesInside = gClones.load() - before;
        return r;
    });
    EXPECT_EQ(thread.PostCommand(&outer), -9);
    EXPECT_EQ(inner, 42);
    EXPECT_EQ(clonesInside, 0);
}

TEST(GraphicThread, ABurstTakesOneTickPerCommandWhileRepeatingCommandsRunEveryTick) {
    KCGraphicThread thread("burst");
    std::atomic<int> repeats{0};
    FunctionCommand repeating([&] {
        ++repeats;
        return 0;
    }, false);
    FunctionCommand add([&] {
        thread.AddRepeatingCommand(&repeating);
        thread.AddRepeatingCommand(&repeating);  // listed once
        return 0;
    });
    ASSERT_EQ(thread.PostCommand(&add), 0);
    EXPECT_EQ(thread.GetNumRepeatingCommands(), 1u);
    std::mutex lock;
    std::vector<uint64_t> ticks;
    FunctionCommand record([&] {
        std::lock_guard<std::mutex> guard(lock);
        ticks.push_back(thread.GetTickCount());
        return 0;
    }, false);
    const int repeatsBefore = repeats;
    // Ten non-waiting posts are queued at once; strictly rising tick counts show that the thread
    // takes one queued command per tick.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(thread.PostCommand(&record), 0);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> guard(lock);
        return ticks.size() == 10;
    }));
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]);  // one per tick
    // The ten records span at least nine ticks, and the repeating command must run on each of
    // them.
    EXPECT_GE(repeats - repeatsBefore, 9);
    FunctionCommand other([] { return 0; }, false);
    thread.RemoveRepeatingCommand(&other);  // not listed: nothing changes
    EXPECT_TRUE(thread.IsRegisteredCommand(&repeating));
    FunctionCommand remove([&] {
        // Removal is posted so it happens on the render thread; once the waiting post returns, no
        // repeating command is left.
        thread.RemoveRepeatingCommand(&repeating);
        return 0;
    });
    ASSERT_EQ(thread.PostCommand(&remove), 0);
    EXPECT_FALSE(thread.HasRepeatingCommands());
}

TEST(GraphicThread, AFullQueueIsReportedAndNothingLeaks) {
    KCGraphicThread thread("full");
    std::atomic<bool> release{false};
    std::atomic<bool> blocked{false};
    // Holds the render thread until release, so the following posts pile up in the queue.
    FunctionCommand block([&] {
        blocked = true;
        while (!release) std::this_thread::sleep_for(1ms);
        return 0;
    }, false);
    ASSERT_EQ(thread.PostCommand(&block), 0);
    ASSERT_TRUE(Eventually([&] { return blocked.load(); }));
    std::atomic<int> ran{0};
    FunctionCommand count([&] {
        ++ran;
        return 0;
    }, false);
    // Exactly kQueueSize posts fit while the thread is blocked; the next one is refused with
    // eGMGenericErr.
    for (size_t i = 0; i < KCGraphicThread::kQueueSize; ++i) ASSERT_EQ(thread.PostCommand(&count), 0) << i;
    EXPECT_EQ(thread.PostCommand(&count), eGMGenericErr);
    FunctionCommand waiting([] { return 0; });
    EXPECT_EQ(thread.PostCommand(&waiting), eGMGenericErr);  // refused, so no wait
    release = true;
    // Stopping now deletes what is still queued (the sanitizer sees any leak).
    EXPECT_EQ(thread.StopThread(), 0);
    // Fewer may have run, because StopThread deletes the commands still queued.
    EXPECT_LE(ran.load(), static_cast<int>(KCGraphicThread::kQueueSize));
}

TEST(GraphicThread, SeveralPostersFromSeveralThreads) {
    KCGraphicThread thread("posters");
    std::atomic<int> ran{0};
    std::atomic<int> fine{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < 6; ++p)
        posters.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                FunctionCommand command([&] {
                    ++ran;
                    return 0;
                });
                if (thread.PostCommand(&command) == 0) ++fine;
            }
        });
    for (auto& t : posters) t.join();
    EXPECT_EQ(fine.load(), 240);
    EXPECT_EQ(ran.load(), 240);
}

TEST(GraphicThread, StoppingWhilePostersWaitReleasesEveryOne) {
    auto thread = std::make_unique<KCGraphicThread>("stop");
    std::atomic<int> ran{0}, refused{0}, answered{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < 6; ++p)
        posters.emplace_back([&] {
            for (int i = 0; i < 30; ++i) {
                FunctionCommand command([&] {
                    ++ran;
                    std::this_thread::sleep_for(1ms);
                    return 0;
                });
                const int r = thread->PostCommand(&command);
                ++answered;
                if (r == eThreadSafeError) ++refused;
            }
        });
    // Waiting for three runs makes StopThread arrive while posters are still in their bursts.
    ASSERT_TRUE(Eventually([&] { return ran.load() >= 3; }));
    EXPECT_EQ(thread->StopThread(), 0);
    for (auto& t : posters) t.join();  // none hangs
    EXPECT_EQ(answered.load(), 180);
    // Each of the 180 posts is answered: it either ran or was refused with eThreadSafeError.
    EXPECT_EQ(ran.load() + refused.load(), 180);
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_TRUE(thread->HasExited());
    FunctionCommand late([] { return 0; });
    // After stopping, any new post is refused with eThreadSafeError.
    EXPECT_EQ(thread->PostCommand(&late), eThreadSafeError);
    thread.reset();
}

TEST(GraphicThread, StopThreadOnTheRenderThreadIsRefused) {
    KCGraphicThread thread("self");
    // StopThread called on the render thread returns eGMWrongThread, and the thread keeps running.
    FunctionCommand stop([&] { return thread.StopThread(); });
    EXPECT_EQ(thread.PostCommand(&stop), eGMWrongThread);
    EXPECT_TRUE(thread.IsRunning());
}

TEST(GraphicThread, DeletedByItsOwnCommandItEndsSafely) {
    // Made with new because the posted command deletes it.
    auto* thread = new KCGraphicThread("suicide");
    std::atomic<int> repeats{0};
    FunctionCommand repeating([&] {
        ++repeats;
        return 0;
    }, false);
    thread->AddRepeatingCommand(&repeating);
    FunctionCommand destroy([&] {
        delete thread;
        return 0;
    });
    // The waiting post still gets 0 back, even though its command deleted the thread.
    EXPECT_EQ(thread->PostCommand(&destroy), 0);
    // The thread leaves after its tick: the repeating command stops running.
    std::this_thread::sleep_for(20ms);
    // The repeat count sampled after 20 ms must not move in the next 20 ms, showing that the
    // thread left after that tick.
    const int after = repeats;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(repeats.load(), after);
}

}  // namespace
