// KSCLib/LSCmn/Cmn_Registry.h: one registry key at a time, with typed value reads.
#pragma once
#include <cstdint>

#include "KSCLib/LSCmn/Cmn_BasicString.h"
#include "platform/Registry.h"

/// Cmn_Registry: holds at most one open key. Reads report failure by their bool result;
/// a read without an open key raises the Verify "mRegistryKey != 0" and fails.
/// Threads: one thread at a time, no internal lock. Owner: its creator; the destructor
/// does what Close() does.
class Cmn_Registry {
public:
    enum { EAccess_Read = 1, EAccess_All = 2 };
    Cmn_Registry() = default;
    ~Cmn_Registry() { Close(); }
    Cmn_Registry(const Cmn_Registry&) = delete;
    Cmn_Registry& operator=(const Cmn_Registry&) = delete;

    /// Closes the open key (without flushing) and opens inRoot\inSubKey; mode 2 asks for
    /// all access, any other for reading. A null subkey raises a Failure and answers false.
    bool SetRoot(kvplat::RegHive inRoot, const char* inSubKey, int inAccess);
    /// Flushes and closes the open key.
    void Close();
    bool IsOpen() const { return mRegistryKey != nullptr; }
    /// True and the value only for a REG_DWORD; outValue is untouched otherwise.
    bool GetDWORD(const char* inName, uint32_t& outValue);
    /// True only for a REG_SZ of at most 2048 bytes; otherwise outValue becomes the shared
    /// empty string.
    bool GetString(const char* inName, Cmn_String& outValue);

private:
    kvplat::RegKey* Key();
    kvplat::RegKey* mRegistryKey = nullptr;
};
