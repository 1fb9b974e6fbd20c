// tests/support/ShellLinkBytes.h: shortcut files laid out byte by byte as Windows writes
// them (header, link information, extra data), for tests of what the shortcut reader
// takes from files that this system did not write.
#pragma once
#include <cstdint>
#include <string>

namespace kvtest::lnk {

inline std::string U16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
inline std::string U32(uint32_t v) { return U16(uint16_t(v & 0xFFFF)) + U16(uint16_t(v >> 16)); }

enum : uint32_t { kHasLinkInfo = 0x2, kIsUnicode = 0x80, kHasExpString = 0x200 };

/// The 76-byte header with the given link flags (an archive file, shown normally).
inline std::string Header(uint32_t flags) {
    static const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    std::string h = U32(0x4C) + std::string(reinterpret_cast<const char*>(clsid), 16) + U32(flags) + U32(0x20);
    h += std::string(24, '\0');         // three file times
    h += U32(0) + U32(0) + U32(1);      // size, icon index, show normally
    h += U16(0) + U16(0) + U32(0) + U32(0);  // hot key, reserved
    return h;
}

/// Link information of a target on a network share: the share name (ANSI bytes) and the
/// common path suffix (ANSI bytes) after it.
inline std::string NetworkInfo(const std::string& share, const std::string& suffix) {
    std::string link = U32(0x02) + U32(0x14) + U32(0) + U32(0x00020000) + share + '\0';  // no device
    link = U32(uint32_t(4 + link.size())) + link;
    const uint32_t header = 0x1C;
    std::string body = link + suffix + '\0';
    return U32(uint32_t(header + body.size())) + U32(header) + U32(0x02) + U32(0) + U32(0) + U32(header) +
           U32(uint32_t(header + link.size())) + body;
}

/// Link information of a local target: a fixed drive and the base path (ANSI bytes).
inline std::string LocalInfo(const std::string& base) {
    const uint32_t header = 0x1C;
    std::string volume = U32(0x11) + U32(3) + U32(0x1234) + U32(0x10) + '\0';
    std::string body = volume + base + '\0' + '\0';  // then an empty suffix
    return U32(uint32_t(header + body.size())) + U32(header) + U32(0x01) + U32(header) +
           U32(uint32_t(header + volume.size())) + U32(0) + U32(uint32_t(header + volume.size() + base.size() + 1)) +
           body;
}

/// The extra-data block of a target written with environment variables: the ANSI bytes
/// and the UTF-16 text, each in its fixed field.
inline std::string EnvironmentBlock(const std::string& ansi, const std::u16string& wide) {
    std::string b = U32(0x314) + U32(0xA0000001) + ansi;
    b.resize(8 + 260, '\0');
    for (char16_t c : wide)
        b += U16(c);
    b.resize(0x314, '\0');
    return b;
}

/// The terminal block that ends the extra data.
inline std::string Terminal() { return U32(0); }

}  // namespace kvtest::lnk
