// platform/Symbols.h: the symbol that holds a code address, from the dynamic symbol
// tables of the loaded modules.
#pragma once
#include <cstdint>
#include <string>

namespace kvplat {

/// SymbolFromAddress: the raw (mangled) name of the dynamic symbol that holds address
/// and the distance from its start. False when no exported symbol holds it (static
/// functions, programs linked without exported symbols). [any thread]
bool SymbolFromAddress(const void* address, std::string& name, uint64_t& displacement);

}  // namespace kvplat
