// foundation/Utils/KUHash.h: the hash of a short text by the global locale's collation.
#pragma once
#include <cstdint>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace Utils {

/// GetHashFromString: out = the std::collate<char> hash of the global locale for the
/// text's characters, taken as a 32-bit value and sign-extended. [any thread]
void GetHashFromString(const KCFixedString<127>& text, int64_t& out);

}  // namespace Utils
KV_END_NAMESPACE
