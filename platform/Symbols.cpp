// platform/Symbols.cpp: dladdr look-ups.
#include "platform/Symbols.h"

#include <dlfcn.h>

namespace kvplat {

bool SymbolFromAddress(const void* address, std::string& name, uint64_t& displacement) {
    Dl_info info{};
    // Both the symbol name and its start address are required; a match on the module file alone
    // fails.
    if (!::dladdr(address, &info) || !info.dli_sname || !info.dli_saddr)
        return false;
    name = info.dli_sname;
    // An address of 0x1010 inside a symbol starting at 0x1000 gives a displacement of 0x10.
    displacement = reinterpret_cast<uint64_t>(address) - reinterpret_cast<uint64_t>(info.dli_saddr);
    return true;
}

}  // namespace kvplat
