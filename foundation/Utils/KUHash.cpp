// foundation/Utils/KUHash.cpp: the hash of a short text by the global locale's collation.
#include "foundation/Utils/KUHash.h"

#include <locale>

KV_BEGIN_NAMESPACE
namespace Utils {

void GetHashFromString(const KCFixedString<127>& text, int64_t& out) {
    const auto& facet = std::use_facet<std::collate<char>>(std::locale());
    const long hash = facet.hash(text.c_str(), text.c_str() + text.size());
    out = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(hash)));
}

}  // namespace Utils
KV_END_NAMESPACE
