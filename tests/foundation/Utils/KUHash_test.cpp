// Tests of the text hash: the collation hash of the global locale, sign-extended from
// 32 bits.
#include "foundation/Utils/KUHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <locale>

using namespace kvKorvel;

namespace {

TEST(GetHashFromString, CollationHashSignExtended) {
    for (const char* text : {"", "abc", "Korvel Audio", "a much longer text with blanks"}) {
        SCOPED_TRACE(text);
        int64_t out = 0;
        Utils::GetHashFromString(KCFixedString<127>(text, nullptr), out);
        const auto& facet = std::use_facet<std::collate<char>>(std::locale());
        const long expected = facet.hash(text, text + std::strlen(text));
        EXPECT_EQ(out, static_cast<int32_t>(static_cast<uint32_t>(expected)));
        EXPECT_GE(out, INT32_MIN);
        EXPECT_LE(out, INT32_MAX);
    }
}

}  // namespace
