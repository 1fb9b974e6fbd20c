// foundation/KC16BytesID.h: the 16-byte identifier value, with its Base64 text form.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// KC16BytesID: 16 raw bytes; all zero by default (the default id). Equal when both
/// 64-bit halves are equal; ordered byte by byte, the first byte most significant.
/// Errors:  none; a text that is no Base64 decodes to whatever its kept characters give.
/// Threads: a plain value, one thread at a time.
/// Owner:   by value.
class KC16BytesID {
public:
    KC16BytesID() { clear(); }
    /// From 16 bytes at raw (the caller guarantees 16 readable bytes).
    explicit KC16BytesID(const char* raw);
    KC16BytesID(const KC16BytesID&) = default;
    KC16BytesID& operator=(const KC16BytesID&) = default;

    bool operator==(const KC16BytesID& other) const;
    bool operator!=(const KC16BytesID& other) const { return !(*this == other); }
    bool operator<(const KC16BytesID& other) const;

    void clear();
    bool IsDefault() const;
    const unsigned char* getRawID() const { return mBytes; }
    unsigned char* getRawID() { return mBytes; }

    /// Encode: the Base64 text of the 16 bytes (4 characters, a line feed, 20 more).
    std::string Encode() const;
    /// Decode: the id becomes all zero, then takes the first min(16, n) of the n bytes
    /// decoded from text.
    void Decode(const std::string& text);

private:
    unsigned char mBytes[16];
};


KV_END_NAMESPACE
