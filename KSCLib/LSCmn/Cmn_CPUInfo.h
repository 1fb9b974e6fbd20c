// KSCLib/LSCmn/Cmn_CPUInfo.h: the processor identification table, built once at start.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// Cmn_CPUInfo: what cpuid reports: the highest standard and extended leaves, vendor
/// and brand texts, the feature words of leaves 1, 7 and 0x80000001 (0 when the leaf
/// does not exist) and the raw registers {EAX, EBX, ECX, EDX} of every leaf.
/// Threads: read-only after construction.
struct Cmn_CPUInfo {
    using Registers = std::array<uint32_t, 4>;
    Cmn_CPUInfo();
    /// Builds the table from a cpuid function (for tests).
    explicit Cmn_CPUInfo(Registers (*inCpuid)(uint32_t inLeaf));

    int mHighestLeaf = 0;
    int mHighestExtendedLeaf = 0;
    std::string mVendor, mBrand;
    bool mIsIntel = false, mIsAMD = false;
    uint32_t mLeaf1ECX = 0, mLeaf1EDX = 0, mLeaf7EBX = 0, mLeaf7ECX = 0, mExt1ECX = 0, mExt1EDX = 0;
    std::vector<Registers> mStandard, mExtended;
};

/// The table of this process.
const Cmn_CPUInfo& GetCPUInfo();
