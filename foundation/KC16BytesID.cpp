// foundation/KC16BytesID.cpp: the 16-byte identifier.
#include "foundation/KC16BytesID.h"

#include <cstring>
#include <vector>

#include "foundation/KCBase64.h"

KV_BEGIN_NAMESPACE

namespace {
// memcpy into the two 64-bit values reads the bytes without needing the array to be aligned.
void Halves(const unsigned char* bytes, uint64_t& a, uint64_t& b) {
    std::memcpy(&a, bytes, 8);
    std::memcpy(&b, bytes + 8, 8);
}
}  // namespace

// Exactly 16 bytes are read from raw, which must point to at least that many.
KC16BytesID::KC16BytesID(const char* raw) { std::memcpy(mBytes, raw, sizeof mBytes); }

// Comparing the two 8-byte halves gives the same result as comparing all 16 bytes.
bool KC16BytesID::operator==(const KC16BytesID& other) const {
    uint64_t a0, a1, b0, b1;
    Halves(mBytes, a0, a1);
    Halves(other.mBytes, b0, b1);
    return a0 == b0 && a1 == b1;
}

bool KC16BytesID::operator<(const KC16BytesID& other) const {
    // The order is byte-wise and unsigned, with the first differing byte deciding. This can differ
    // from comparing the halves as numbers.
    return std::memcmp(mBytes, other.mBytes, sizeof mBytes) < 0;
}

void KC16BytesID::clear() { std::memset(mBytes, 0, sizeof mBytes); }

bool KC16BytesID::IsDefault() const {
    uint64_t a, b;
    Halves(mBytes, a, b);
    return a == 0 && b == 0;
}

std::string KC16BytesID::Encode() const {
    std::string text;
    KCBase64::Encode(mBytes, sizeof mBytes, text);
    return text;
}

void KC16BytesID::Decode(const std::string& text) {
    // The identifier is cleared first. A decoded result shorter than 16 bytes leaves the remaining
    // bytes zero, and an empty result leaves the whole identifier zero. Longer results are cut to
    // 16 bytes.
    clear();
    std::vector<unsigned char> bytes;
    KCBase64::Decode(text, bytes);
    if (!bytes.empty()) std::memcpy(mBytes, bytes.data(), bytes.size() < 16 ? bytes.size() : 16);
}

KV_END_NAMESPACE
