// Tests of native process functions: a process DLL with and without companions, names cut
// at 63 characters, failures, and the DLL-directory lock.
#include "shell/binding/KCNativeProcessFunc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/KTErrCodes.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "platform/Modules.h"
#include "tests/shell/binding/PluginBindingSupport.h"

namespace {

using namespace bindingtest;

// Fixture whose helper places each module as a real file under the Process folder of the test
// drive, so every load goes through a path on disk rather than the build folder.
class NativeProcessTest : public BindingTest {
protected:
    // Creates DriveC()/Process when needed and overwrites any earlier copy, so one test may
    // install the same module more than once; the copy is returned as a KCStPath through PathOf.
    FM::KCStPath Installed(const std::string& module) {
        const fs::path to = mRoot.DriveC() / "Process" / module;
        fs::create_directories(to.parent_path());
        fs::copy_file(Module(module), to, fs::copy_options::overwrite_existing);
        return PathOf(to);
    }
};

// Walks one object through default state, Load and Unload: before Load, CallAlloc answers 0
// because no alloc companion is bound; after Load the process function gives 20 + 22 = 42 and the
// companion gives 123 for (1, 2, 3); Unload returns the object to the not-initialised error with
// null functions.
TEST_F(NativeProcessTest, FunctionWithCompanions) {
    KCNativeProcessFunc process;
    EXPECT_EQ(process.GetError(), eSomeThingNotInitailzed);
    EXPECT_EQ(process.CallAlloc(1, 2, 3), 0);
    ASSERT_EQ(process.Load(Installed("BindingProcessDLL.dll"), "Proc"), 0);
    ASSERT_NE(process.GetProcessFunction(), nullptr);
    EXPECT_EQ(process.GetProcessFunction()(nullptr, 20, 22), 42);
    ASSERT_NE(process.GetDeallocFunction(), nullptr);
    EXPECT_EQ(process.CallAlloc(1, 2, 3), 123);
    EXPECT_EQ(kvplat::GetDllDirectoryHostPath(), "");  // the search order is back to the default
    process.Unload();
    EXPECT_EQ(process.GetError(), eSomeThingNotInitailzed);
    EXPECT_EQ(process.GetProcessFunction(), nullptr);
    EXPECT_EQ(process.CallAlloc(1, 2, 3), 0);
}

// The bare module exports only "Proc": the constructor loads at once, and CallAlloc answers 0
// because neither companion was found.
TEST_F(NativeProcessTest, FunctionWithoutCompanions) {
    KCNativeProcessFunc process(Installed("BindingProcessBare.dll"), "Proc");
    EXPECT_EQ(process.GetError(), 0);
    EXPECT_NE(process.GetProcessFunction(), nullptr);
    EXPECT_EQ(process.GetAllocFunction(), nullptr);
    EXPECT_EQ(process.GetDeallocFunction(), nullptr);
    EXPECT_EQ(process.CallAlloc(1, 2, 3), 0);
}

TEST_F(NativeProcessTest, CompanionNamesAreCutAt63Characters) {
    const std::string name = KV_PROCESS_LONG_NAME;
    // With 60 characters, only 3 of the 6 characters of "_Alloc" or 8 of "_Dealloc" fit under 63
    // (60 + 3 = 63); the module's cut-name exports answer 61 and 62 so the test can tell which
    // symbols were bound.
    ASSERT_EQ(name.size(), 60u);
    KCNativeProcessFunc process(Installed("BindingProcessDLL.dll"), name.c_str());
    ASSERT_EQ(process.GetError(), 0);
    // "<name>_Alloc" and "<name>_Dealloc" cut to "<name>_Al" and "<name>_De".
    EXPECT_EQ(process.CallAlloc(0, 0, 0), 61);
    ASSERT_NE(process.GetDeallocFunction(), nullptr);
    EXPECT_EQ(process.GetDeallocFunction()(0), 62);
}

// Three failures: a missing symbol sets a nonzero error, a missing file sets eFMIllegalPathRef
// with no module kept and the DLL directory restored, and a null function name sets
// eMemNullPointer; Unload after a failed load still resets the error.
TEST_F(NativeProcessTest, Failures) {
    {
        KCNativeProcessFunc process(Installed("BindingProcessBare.dll"), "Missing");
        EXPECT_NE(process.GetError(), 0);
        EXPECT_EQ(process.GetProcessFunction(), nullptr);
    }
    {
        KCNativeProcessFunc process(PathOf(mRoot.DriveC() / "Process" / "Absent.dll"), "Proc");
        EXPECT_EQ(process.GetError(), eFMIllegalPathRef);
        EXPECT_EQ(process.GetProcessFunction(), nullptr);
        EXPECT_EQ(process.GetModule(), nullptr);
        EXPECT_EQ(kvplat::GetDllDirectoryHostPath(), "");
        process.Unload();
        EXPECT_EQ(process.GetError(), eSomeThingNotInitailzed);
    }
    {
        KCNativeProcessFunc process(Installed("BindingProcessDLL.dll"), nullptr);
        EXPECT_EQ(process.GetError(), eMemNullPointer);
    }
}

// This thread holds the named lock while a second thread constructs and loads; the 200 ms sleep
// gives a loader that ignored the lock time to finish, so done must still be false until the lock
// is released and the thread joined.
TEST_F(NativeProcessTest, LoadWaitsForTheDllDirectoryLock) {
    const FM::KCStPath path = Installed("BindingProcessDLL.dll");
    Utils::KCInnerProcessDictionaryClient client;
    client.LockNamed("Korvel_SetDllDirectory_Lock");
    std::atomic<bool> done{false};
    std::thread loader([&] {
        KCNativeProcessFunc process(path, "Proc");
        EXPECT_EQ(process.GetError(), 0);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load());
    client.UnlockNamed("Korvel_SetDllDirectory_Lock");
    loader.join();
    EXPECT_TRUE(done.load());
}

}  // namespace
