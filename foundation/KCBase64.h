// foundation/KCBase64.h: the Base64 coder (RFC 4648 alphabet, '=' padding) for byte
// buffers, strings and memory objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE

/// KCBase64: static members only, no state.
/// Errors:  the coders report nothing. Decoding first drops every character that is not
///          a letter, a digit, '+', '/' or '='; a final group of fewer than four
///          characters is completed with 'A' (zero bits). A failed growth of a memory
///          object leaves it unchanged.
/// Threads: reentrant; touches only its arguments.
/// Owner:   the caller owns every buffer.
class KCBase64 {
public:
    /// Encode: APPENDS the Base64 text of the bytes to out, with a line feed after the
    /// first group and after every further 57 input bytes (76 characters a line).
    static void Encode(const unsigned char* bytes, size_t length, std::string& out);
    static void Encode(const std::vector<unsigned char>& bytes, std::string& out);
    /// EncodeEach: the text that Encode appends, handed piece by piece, in order, to
    /// put(const char* text, size_t length) instead of being gathered in one string:
    /// for inputs whose text is too large to hold at once. Offsets are 64-bit.
    template <typename Put>
    static void EncodeEach(const unsigned char* bytes, uint64_t length, Put&& put) {
        auto forward = [](void* target, const char* text, size_t n) {
            (*static_cast<std::remove_reference_t<Put>*>(target))(text, n);
        };
        EncodeLines(bytes, length, forward, &put);
    }
    /// Decode: APPENDS the decoded bytes to out.
    static void Decode(const char* text, size_t length, std::vector<unsigned char>& out);
    static void Decode(const std::string& text, std::vector<unsigned char>& out);

    /// EncodeInPlace: the object's bytes become their Base64 text, without line feeds,
    /// in the same block (grown to size_for_encoding of the old size).
    static void EncodeInPlace(Utils::KCStMemObj& object);
    /// DecodeInPlace: the object's Base64 text becomes the decoded bytes in the same
    /// block; the size shrinks to the decoded length.
    static void DecodeInPlace(Utils::KCStMemObj& object);

    /// size_for_encoding: 4 * ceil(n / 3), the padded text length without line feeds.
    static uint64_t size_for_encoding(uint64_t n) { return 4 * ((n + 2) / 3); }

private:
    // The work of EncodeEach: put(target, text, length) once a line.
    static void EncodeLines(const unsigned char* bytes, uint64_t length,
                            void (*put)(void* target, const char* text, size_t n), void* target);
    static char Encode(unsigned char value);
    static unsigned char Decode(char c);
    static bool IsBase64(char c);
    static void encode_three(const unsigned char* in, char* out);
    static void encode_some(const unsigned char* in, size_t count, char* out);
    static void dencode_four(const char* in, unsigned char* out);
    static size_t dencode_some(const char* in, size_t count, unsigned char* out);
    static void move_to_back(unsigned char* block, size_t count, size_t blockSize);
    static size_t remove_gremlins(char* text, size_t length);
};

KV_END_NAMESPACE
