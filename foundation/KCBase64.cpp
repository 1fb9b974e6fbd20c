// foundation/KCBase64.cpp: the Base64 coder.
#include "foundation/KCBase64.h"

#include <cstring>

KV_BEGIN_NAMESPACE

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

char KCBase64::Encode(unsigned char value) { return kAlphabet[value & 63]; }

unsigned char KCBase64::Decode(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0' + 52);
    if (c == '+') return 62;
    return 63;  // '/', and also '=' and anything else
}

bool KCBase64::IsBase64(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

void KCBase64::encode_three(const unsigned char* in, char* out) {
    const unsigned char b0 = in[0], b1 = in[1], b2 = in[2];
    out[0] = Encode(static_cast<unsigned char>(b0 >> 2));
    out[1] = Encode(static_cast<unsigned char>(((b0 & 3) << 4) | (b1 >> 4)));
    out[2] = Encode(static_cast<unsigned char>(((b1 & 15) << 2) | (b2 >> 6)));
    out[3] = Encode(static_cast<unsigned char>(b2 & 63));
}

void KCBase64::encode_some(const unsigned char* in, size_t count, char* out) {
    unsigned char group[3] = {0, 0, 0};
    for (size_t i = 0; i < count && i < 3; ++i) group[i] = in[i];
    encode_three(group, out);
    if (count < 3) out[3] = '=';
    if (count < 2) out[2] = '=';
}

void KCBase64::dencode_four(const char* in, unsigned char* out) {
    const unsigned x0 = Decode(in[0]), x1 = Decode(in[1]), x2 = Decode(in[2]), x3 = Decode(in[3]);
    out[0] = static_cast<unsigned char>(((x0 << 2) | (x1 >> 4)) & 255);
    out[1] = static_cast<unsigned char>(((x1 << 4) | (x2 >> 2)) & 255);
    out[2] = static_cast<unsigned char>(((x2 << 6) | x3) & 255);
}

// Decodes one group of up to four characters (missing ones count as 'A'); returns the
// number of bytes written: the first always, the second unless c2 is '=', the third
// unless c3 is '='.
size_t KCBase64::dencode_some(const char* in, size_t count, unsigned char* out) {
    char group[4] = {'A', 'A', 'A', 'A'};
    for (size_t i = 0; i < count && i < 4; ++i) group[i] = in[i];
    unsigned char bytes[3];
    dencode_four(group, bytes);
    size_t n = 0;
    out[n++] = bytes[0];
    if (group[2] != '=') out[n++] = bytes[1];
    if (group[3] != '=') out[n++] = bytes[2];
    return n;
}

void KCBase64::move_to_back(unsigned char* block, size_t count, size_t blockSize) {
    std::memmove(block + (blockSize - count), block, count);
}

size_t KCBase64::remove_gremlins(char* text, size_t length) {
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i)
        if (IsBase64(text[i])) text[kept++] = text[i];
    return kept;
}

void KCBase64::EncodeLines(const unsigned char* bytes, uint64_t length,
                           void (*put)(void* target, const char* text, size_t n), void* target) {
    if (bytes == nullptr) return;
    // A line at a time: the first holds the first group, every further one 19 groups
    // (57 input bytes); each ends in a line feed, the last one where the input ends.
    // Offsets are 64-bit, so inputs of 4 GiB and more are read to their end.
    char line[19 * 4 + 1];
    size_t used = 0;
    unsigned groupsLeft = 1;
    for (uint64_t i = 0; i < length; i += 3) {
        if (length - i >= 3)
            encode_three(bytes + i, line + used);
        else
            encode_some(bytes + i, static_cast<size_t>(length - i), line + used);
        used += 4;
        if (--groupsLeft == 0) {
            line[used++] = '\n';
            put(target, line, used);
            used = 0;
            groupsLeft = 19;
        }
    }
    if (used) put(target, line, used);
}

void KCBase64::Encode(const unsigned char* bytes, size_t length, std::string& out) {
    EncodeEach(bytes, length, [&out](const char* text, size_t n) { out.append(text, n); });
}

void KCBase64::Encode(const std::vector<unsigned char>& bytes, std::string& out) {
    Encode(bytes.data(), bytes.size(), out);
}

void KCBase64::Decode(const char* text, size_t length, std::vector<unsigned char>& out) {
    if (text == nullptr) return;
    std::string kept;
    kept.reserve(length);
    for (size_t i = 0; i < length; ++i)
        if (IsBase64(text[i])) kept += text[i];
    unsigned char bytes[3];
    for (size_t i = 0; i < kept.size(); i += 4) {
        const size_t n = dencode_some(kept.data() + i, kept.size() - i, bytes);
        out.insert(out.end(), bytes, bytes + n);
    }
}

void KCBase64::Decode(const std::string& text, std::vector<unsigned char>& out) {
    Decode(text.data(), text.size(), out);
}

void KCBase64::EncodeInPlace(Utils::KCStMemObj& object) {
    const size_t n = static_cast<size_t>(object.GetPtrSize());
    if (n == 0 || object.GetPtr() == nullptr) return;
    const size_t m = static_cast<size_t>(size_for_encoding(n));
    if (object.ResizePtr(m) != 0) return;  // unchanged
    auto* block = static_cast<unsigned char*>(object.GetPtr());
    move_to_back(block, n, m);
    const unsigned char* in = block + (m - n);
    char* out = reinterpret_cast<char*>(block);
    size_t done = 0;
    // Each group is read before it is written; the write position stays behind the
    // next unread byte, since the back region starts at least one group late.
    for (; done + 3 <= n; done += 3, out += 4) {
        unsigned char group[3] = {in[done], in[done + 1], in[done + 2]};
        encode_three(group, out);
    }
    if (done < n) {
        unsigned char group[3] = {0, 0, 0};
        std::memcpy(group, in + done, n - done);
        encode_some(group, n - done, out);
    }
}

void KCBase64::DecodeInPlace(Utils::KCStMemObj& object) {
    const size_t length = static_cast<size_t>(object.GetPtrSize());
    char* text = static_cast<char*>(object.GetPtr());
    if (length == 0 || text == nullptr) return;
    // A final group of one or two characters decodes to three bytes, which may be more
    // than the block holds for very short texts: grow first, before anything changes.
    size_t k = 0;
    for (size_t i = 0; i < length; ++i)
        if (IsBase64(text[i])) ++k;
    const size_t needed = (k / 4) * 3 + (k % 4 ? 3 : 0);
    if (needed > length) {
        if (object.ResizePtr(needed) != 0) return;  // unchanged
        text = static_cast<char*>(object.GetPtr());
    }
    k = remove_gremlins(text, length);
    auto* out = reinterpret_cast<unsigned char*>(text);
    size_t written = 0;
    size_t i = 0;
    for (; i + 4 <= k; i += 4) {
        // The group is copied out before its bytes are written, and the write position
        // (three bytes a group) stays behind the read position (four a group).
        unsigned char bytes[3];
        const size_t n = dencode_some(text + i, 4, bytes);
        std::memcpy(out + written, bytes, n);
        written += n;
    }
    if (i < k) {
        char rest[4];
        std::memcpy(rest, text + i, k - i);
        unsigned char bytes[3];
        const size_t n = dencode_some(rest, k - i, bytes);
        std::memcpy(out + written, bytes, n);
        written += n;
    }
    (void)object.ResizePtr(written);  // shrinking keeps the block and cannot fail
}

KV_END_NAMESPACE
