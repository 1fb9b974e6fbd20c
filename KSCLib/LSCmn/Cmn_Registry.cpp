// KSCLib/LSCmn/Cmn_Registry.cpp: registry reads of the support library.
#include "KSCLib/LSCmn/Cmn_Registry.h"

#include "KSCLib/LSCmn/Cmn_Failure.h"

bool Cmn_Registry::SetRoot(kvplat::RegHive inRoot, const char* inSubKey, int inAccess) {
    // The old key is closed first, so a call whose open fails leaves no key open.
    if (mRegistryKey) {
        kvplat::RegCloseKey(mRegistryKey);
        mRegistryKey = nullptr;
    }
    if (!inSubKey) {
        REPORT_FAILURE("Cmn_Registry::SetRoot invalid parameters!");
        return false;
    }
    // Any mode other than EAccess_All, EAccess_Read included, opens for reading only.
    const uint32_t access = inAccess == EAccess_All ? kvplat::kKeyAllAccess : kvplat::kKeyRead;
    return kvplat::RegOpenKey(inRoot, inSubKey, access, &mRegistryKey) == 0;
}

void Cmn_Registry::Close() {
    if (mRegistryKey) {
        // The file-backed registry writes through: there is nothing left to flush.
        kvplat::RegCloseKey(mRegistryKey);
        mRegistryKey = nullptr;
    }
}

kvplat::RegKey* Cmn_Registry::Key() {
    // Without an open key, the Verify is raised and null is returned, which the readers take as
    // failure.
    if (!mRegistryKey)
        VERIFY_FAILED("mRegistryKey != 0");
    return mRegistryKey;
}

bool Cmn_Registry::GetDWORD(const char* inName, uint32_t& outValue) {
    kvplat::RegKey* key = Key();
    if (!key)
        return false;
    // The size starts at the four bytes of a uint32_t; a value of another type is rejected after
    // the query.
    uint32_t type = 0, value = 0, size = sizeof value;
    if (kvplat::RegQueryValue(key, inName, &type, &value, &size) != 0 || type != kvplat::kRegDword)
        return false;
    outValue = value;
    return true;
}

bool Cmn_Registry::GetString(const char* inName, Cmn_String& outValue) {
    kvplat::RegKey* key = Key();
    char buffer[2048];
    // The size goes in as the buffer's 2048 bytes, and whatever the query leaves in it is the
    // number of bytes assigned below.
    uint32_t type = 0, size = sizeof buffer;
    if (!key || kvplat::RegQueryValue(key, inName, &type, buffer, &size) != 0 || type != kvplat::kRegSz) {
        outValue = Cmn_EmptyString();
        return false;
    }
    outValue.Assign(buffer, static_cast<int>(size));
    return true;
}
