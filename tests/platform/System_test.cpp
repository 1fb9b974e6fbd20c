// Tests of the system queries: version, memory figures, the process list, the beep, and
// the executable's module.
#include "platform/System.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"
#include "platform/Modules.h"
#include "platform/Process.h"

namespace {

using namespace kvplat;

TEST(PlatformSystem, VersionDefaultAndTestSettings) {
    OsVersionInfo info;
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.majorVersion, 10u);
    EXPECT_EQ(info.platformId, 2u);
    OsVersionInfo vista;
    vista.majorVersion = 6;
    vista.minorVersion = 1;
    TestSetOsVersion(&vista);
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.majorVersion, 6u);
    EXPECT_EQ(info.minorVersion, 1u);
    TestSetOsVersion(nullptr, true);
    SetLastError(0);
    EXPECT_FALSE(GetVersionEx(&info));
    EXPECT_EQ(GetLastError(), kErrNotSupported);
    TestSetOsVersion(nullptr);
    EXPECT_FALSE(GetVersionEx(nullptr));
    EXPECT_EQ(GetLastError(), kErrInvalidParameter);
}

// GlobalMemoryStatusEx must return figures that agree with each other: available never above total
// for physical memory or the page file, the page-file total at least the physical total, some
// virtual space free, and the load a percentage of at most 100.
TEST(PlatformSystem, MemoryFiguresHoldTogether) {
    MemoryStatus s;
    ASSERT_TRUE(GlobalMemoryStatusEx(&s));
    EXPECT_GT(s.totalPhys, 0u);
    EXPECT_LE(s.availPhys, s.totalPhys);
    EXPECT_GE(s.totalPageFile, s.totalPhys);
    EXPECT_LE(s.availPageFile, s.totalPageFile);
    EXPECT_LE(s.totalVirtual, 0x7FFFFFFFF000ull);
    EXPECT_GT(s.availVirtual, 0u);
    EXPECT_LT(s.availVirtual, s.totalVirtual);  // this process maps something
    EXPECT_LE(s.memoryLoad, 100u);

    // A pinned status is returned as given, so availVirtual reads 535 of the pinned 1000. After
    // TestSetMemoryStatus(nullptr) the live figures come back, which shows as totalVirtual no
    // longer being 1000.
    MemoryStatus fixed;
    fixed.totalVirtual = 1000;
    fixed.availVirtual = 535;
    TestSetMemoryStatus(&fixed);
    ASSERT_TRUE(GlobalMemoryStatusEx(&s));
    EXPECT_EQ(s.availVirtual, 535u);
    TestSetMemoryStatus(nullptr);
    ASSERT_TRUE(GlobalMemoryStatusEx(&s));
    EXPECT_NE(s.totalVirtual, 1000u);
}

// The child is started with "sleep 5000" so that it is still alive when the list is taken. Its
// path is quoted in the command line so that spaces in it do not split it. The test expects each
// entry to carry the bare executable name and the parent's process id, both for this process and
// for the child it started.
TEST(PlatformSystem, ProcessListNamesExecutables) {
    ProcessStart start;
    const std::string commandLine = std::string("\"") + KV_TEST_CHILD + "\" sleep 5000";
    start.commandLine = commandLine.c_str();
    start.noOutput = true;
    Process* child = CreateProcess(start);
    ASSERT_NE(child, nullptr);
    std::vector<ProcessEntry> list;
    ASSERT_TRUE(GetProcessList(list));
    // A linear search by process id. It returns list.end() when no entry has that id, which the
    // ASSERT_NE checks rely on.
    auto find = [&](uint32_t pid) {
        return std::find_if(list.begin(), list.end(), [&](const ProcessEntry& e) { return e.processId == pid; });
    };
    auto self = find(GetCurrentProcessId());
    ASSERT_NE(self, list.end());
    EXPECT_EQ(self->exeFile, "platform_tests");
    EXPECT_EQ(self->parentProcessId, static_cast<uint32_t>(getppid()));
    auto other = find(GetProcessId(child));
    ASSERT_NE(other, list.end());
    EXPECT_EQ(other->exeFile, "kvtestchild.exe");
    EXPECT_EQ(other->parentProcessId, GetCurrentProcessId());
    // The child is killed before its handle is closed so that it does not sleep on after the test
    // ends.
    TerminateProcess(child, 1);
    CloseProcess(child);
}

// TestBeeps returns the beep count and, given a non-null pointer, writes the type of the last
// beep. Reading the count first keeps the check independent of beeps from earlier tests in the
// same run.
TEST(PlatformSystem, BeepsAreCounted) {
    uint32_t last = 0;
    const uint32_t before = TestBeeps(nullptr);
    EXPECT_TRUE(MessageBeep(kMbIconWarning));
    EXPECT_EQ(TestBeeps(&last), before + 1);
    EXPECT_EQ(last, kMbIconWarning);
}

TEST(PlatformSystem, ExecutableModuleAndBaseAddresses) {
    ModuleHandle exe = GetExecutableModule();
    ASSERT_NE(exe, nullptr);
    EXPECT_NE(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&TestBeeps)), exe);  // in the layer
    // A module's base address is where its ELF header is mapped, below its code.
    const void* base = GetModuleBaseAddress(exe);
    ASSERT_NE(base, nullptr);
    // The executable's base must begin with the four-byte ELF magic.
    EXPECT_EQ(std::memcmp(base, "\177ELF", 4), 0);
    ModuleHandle layer = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&TestBeeps));
    const void* layerBase = GetModuleBaseAddress(layer);
    ASSERT_NE(layerBase, nullptr);
    // The layer's base must lie below the address of one of its own functions, and it must also
    // begin with the ELF magic.
    EXPECT_LT(layerBase, reinterpret_cast<const void*>(&TestBeeps));
    EXPECT_EQ(std::memcmp(layerBase, "\177ELF", 4), 0);
    SetLastError(0);
    // An address of 16 belongs to no module, so a null result with kErrModNotFound is expected.
    // The last error is cleared first to show that the failure is what sets it.
    EXPECT_EQ(GetModuleBaseAddress(reinterpret_cast<ModuleHandle>(uintptr_t(16))), nullptr);
    EXPECT_EQ(GetLastError(), kErrModNotFound);
}

}  // namespace
