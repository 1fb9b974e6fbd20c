// KSCLib/LSCmn/Cmn_CPUInfo.cpp: the cpuid table and the console's network-adapter
// setting names, static objects of the support library.
#include "KSCLib/LSCmn/Cmn_CPUInfo.h"

#include <cpuid.h>
#include <cstring>
#include <mutex>

#include "KSCLib/LSCmn/Cmn_BasicString.h"

namespace {
// Subleaf 0 is always passed, so leaves with subleaves report their first one.
Cmn_CPUInfo::Registers HardwareCpuid(uint32_t inLeaf) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(inLeaf, 0, a, b, c, d);
    return {a, b, c, d};
}
}  // namespace

Cmn_CPUInfo::Cmn_CPUInfo() : Cmn_CPUInfo(&HardwareCpuid) {}

Cmn_CPUInfo::Cmn_CPUInfo(Registers (*inCpuid)(uint32_t inLeaf)) {
    const Registers r0 = inCpuid(0);
    mHighestLeaf = static_cast<int>(r0[0]);
    char vendor[13] = {};
    std::memcpy(vendor, &r0[1], 4);  // EBX, EDX, ECX
    std::memcpy(vendor + 4, &r0[3], 4);
    std::memcpy(vendor + 8, &r0[2], 4);
    mVendor = vendor;
    mIsIntel = mVendor == "GenuineIntel";
    mIsAMD = mVendor == "AuthenticAMD";
    // The vector index equals the leaf number. The cap of 256 entries keeps an implausible highest
    // leaf from growing it without bound.
    for (uint32_t leaf = 0; leaf <= static_cast<uint32_t>(mHighestLeaf) && leaf < 0x100; ++leaf)
        mStandard.push_back(inCpuid(leaf));
    // Feature words are read only when their leaf exists, so they stay 0 otherwise.
    if (mHighestLeaf >= 1)
        mLeaf1ECX = mStandard[1][2], mLeaf1EDX = mStandard[1][3];
    if (mHighestLeaf >= 7)
        mLeaf7EBX = mStandard[7][1], mLeaf7ECX = mStandard[7][2];
    const Registers e0 = inCpuid(0x80000000u);
    mHighestExtendedLeaf = static_cast<int>(e0[0]);
    const uint32_t highestExt = e0[0];
    // The extended range is read only if it starts at 0x80000000 and has fewer than 256 leaves;
    // otherwise mExtended stays empty. Index 1 is leaf 0x80000001, and indexes 2 to 4 hold the 48
    // brand bytes.
    if (highestExt >= 0x80000000u && highestExt < 0x80000100u)
        for (uint32_t leaf = 0x80000000u; leaf <= highestExt; ++leaf)
            mExtended.push_back(inCpuid(leaf));
    if (mExtended.size() > 1)
        mExt1ECX = mExtended[1][2], mExt1EDX = mExtended[1][3];
    if (mExtended.size() > 4) {
        // 48 bytes plus a zero, so the text always ends.
        char brand[49] = {};
        for (int i = 0; i < 3; ++i)
            std::memcpy(brand + 16 * i, mExtended[2 + i].data(), 16);
        mBrand = brand;  // up to the first zero
    }
}

// Built on the first call under C++'s thread-safe local static initialisation.
const Cmn_CPUInfo& GetCPUInfo() {
    static const Cmn_CPUInfo sInfo;
    return sInfo;
}

namespace {
// Built at start-up as the console's units build them; nothing in this program reads
// them.
[[maybe_unused]] const Cmn_CPUInfo& sCPUInfoAtStart = GetCPUInfo();
[[maybe_unused]] const char* const kAdapterSettingNames[] = {
    "EEELinkAdvertisement",
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\%04d",
    "Connection",
    "PnpInstanceID",
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}",
    "Name",
};
[[maybe_unused]] const Cmn_String kAdapterNameSlots[3];
[[maybe_unused]] std::mutex sAdapterMutex;
}  // namespace
