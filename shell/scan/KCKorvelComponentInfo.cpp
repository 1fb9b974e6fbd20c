// shell/scan/KCKorvelComponentInfo.cpp: the name tables of enumerated values.
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE

bool AddNameToEnumMap(KTEnumNameMap& table, const char* name, int value) {
    if (!name) return false;
    table[KCFixedString<63>(name)] = value;
    return true;
}

KV_END_NAMESPACE
