// platform/ShellLink.cpp: reading and writing the shell-link format.
#include "platform/ShellLink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/FileInfo.h"
#include "platform/Text.h"

namespace kvplat {

namespace {

// The header is 76 bytes. The reader also demands that the first field hold this value.
constexpr uint32_t kHeaderSize = 0x4C;
// This follows the size field; the reader compares all 16 bytes with memcmp.
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// The writer sets only kHasLinkInfo, kIsUnicode and, when the texts are non-empty, kHasName and
// kHasArguments. The reader honours the other bits to find and skip their sections.
enum : uint32_t {
    kHasLinkTargetIdList = 0x1,
    kHasLinkInfo = 0x2,
    kHasName = 0x4,
    kHasRelativePath = 0x8,
    kHasWorkingDir = 0x10,
    kHasArguments = 0x20,
    kHasIconLocation = 0x40,
    kIsUnicode = 0x80,
    kHasExpString = 0x200,
};
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x2;
// The extra-data block that holds a target written with environment variables: size,
// signature, the target in ANSI (260 bytes) and in UTF-16 (260 code units).
constexpr uint32_t kEnvironmentBlockSignature = 0xA0000001;
// 0x314 = 788 = 4 (size) + 4 (signature) + 260 ANSI bytes + 520 bytes of UTF-16. The reader needs
// a block at least this large before reading the texts at offsets 8 and 268.
constexpr uint32_t kEnvironmentBlockSize = 0x314;
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;  // 100 ns units from 1601

// Sets the last error and returns the same code, so a caller can write return Fail(e).
uint32_t Fail(uint32_t e) {
    SetLastError(e);
    return e;
}

// Appends little-endian values to bytes. SetU32 patches a placeholder written earlier, for sizes
// and offsets known only once later data is in place.
struct Writer {
    std::vector<uint8_t> bytes;
    void U16(uint16_t v) {
        bytes.push_back(v & 0xFF);
        bytes.push_back(v >> 8);
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((v >> (8 * i)) & 0xFF);
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Put(const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void PutZ(const std::string& s) {
        Put(s.data(), s.size());
        bytes.push_back(0);
    }
    void PutZ16(const std::u16string& s) {
        for (char16_t c : s)
            U16(c);
        U16(0);
    }
    // at must name four bytes already written; every caller passes a position taken from
    // bytes.size() just before writing a U32 there.
    void SetU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = (v >> (8 * i)) & 0xFF;
    }
};

// Bounds-checked little-endian reads over a borrowed buffer, which must outlive the Reader. ok
// stays false after any out-of-range read and failed reads return 0, so a caller can read several
// fields and test ok once.
struct Reader {
    const std::vector<uint8_t>& b;
    size_t pos = 0;
    bool ok = true;
    bool Need(size_t at, size_t n) {
        // at is checked before computing b.size() - at, so a huge at + n cannot wrap around.
        // Because the function returns ok, every later Need also fails once one has failed.
        if (at > b.size() || n > b.size() - at)
            ok = false;
        return ok;
    }
    uint16_t U16At(size_t at) {
        if (!Need(at, 2)) return 0;
        return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
    }
    uint32_t U32At(size_t at) {
        if (!Need(at, 4)) return 0;
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    }
    // A zero-terminated ANSI text at [at, limit).
    std::string ZAt(size_t at, size_t limit) {
        std::string s;
        if (limit > b.size()) limit = b.size();
        for (size_t i = at; ; ++i) {
            // The limit is clamped to the buffer. A text with no NUL before the limit clears ok
            // and yields empty.
            if (i >= limit) { ok = false; return {}; }
            if (b[i] == 0) break;
            s.push_back(static_cast<char>(b[i]));
        }
        return s;
    }
    std::u16string Z16At(size_t at, size_t limit) {
        std::u16string s;
        if (limit > b.size()) limit = b.size();
        for (size_t i = at; ; i += 2) {
            // Both bytes of a code unit must lie below limit, so a trailing odd byte fails the
            // read.
            if (i + 1 >= limit) { ok = false; return {}; }
            char16_t c = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
            if (c == 0) break;
            s.push_back(c);
        }
        return s;
    }
};

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves unassigned map to the C1
// control of the same value, as Windows converts them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// An 8-bit text of a shortcut: UTF-8 when it is well-formed UTF-8 (as written here),
// else Windows-1252, the ANSI code page in which Windows writes such texts.
std::u16string AnsiText(std::string_view bytes) {
    std::u16string text;
    if (Utf8ToUtf16(bytes, text, InvalidInput::Refuse))
        return text;
    text.clear();
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes below 0x80 and from 0xA0 up keep their value as the code point. Bytes 0x80 to 0x9F
        // index the table, so 0x93 uses entry 0x13.
        text.push_back(u >= 0x80 && u < 0xA0 ? kWindows1252High[u - 0x80] : static_cast<char16_t>(u));
    }
    return text;
}

// Joins a network share name and the common path suffix that follows it.
std::u16string JoinShare(std::u16string share, const std::u16string& suffix) {
    // A backslash is added only when both parts are non-empty and the share lacks one: \\srv\s
    // plus a.txt gives \\srv\s\a.txt.
    if (!suffix.empty() && !share.empty() && share.back() != u'\\')
        share.push_back(u'\\');
    return share + suffix;
}

// Decides whether the link information gets the Unicode offsets and a UTF-16 copy of the target.
bool IsAscii(const std::u16string& s) {
    for (char16_t c : s)
        if (c >= 0x80)
            return false;
    return true;
}

void PutCountedString(Writer& w, const std::u16string& s) {
    // The count is in UTF-16 code units, not bytes; WriteShellLink's 0xFFFF limit keeps this cast
    // exact.
    w.U16(static_cast<uint16_t>(s.size()));
    for (char16_t c : s)
        w.U16(c);
}

}  // namespace

uint32_t WriteShellLink(std::u16string_view linkPath, const ShellLinkData& link) {
    // Every counted string and the target must fit a 16-bit count, and an empty target is refused.
    if (link.target.empty() || link.target.size() > 0xFFFF || link.description.size() > 0xFFFF ||
        link.arguments.size() > 0xFFFF)
        return Fail(kErrInvalidParameter);
    std::string host;
    if (uint32_t e = ToHostPath(linkPath, host))
        return e;

    uint32_t attributes = 0x20;  // archive
    uint64_t writeTime = 0;
    uint32_t size = 0;
    FileInformation info;
    // Target information is optional. Saving and restoring the last error means a missing target
    // leaves the caller's last error as it was.
    uint32_t saved = GetLastError();
    if (GetFileInformation(link.target, info) == 0) {
        attributes = info.isFolder ? 0x10 : 0x20;
        if (info.readOnly)
            attributes |= 0x1;
        // The header's size field is 32 bits, so the cast keeps only the low 32 bits of larger
        // sizes.
        size = static_cast<uint32_t>(info.size);
        // Seconds since 1970 become 100 ns units since 1601. For example, a lastWriteTime of 1
        // gives 10000000 plus the epoch constant.
        writeTime = static_cast<uint64_t>(info.lastWriteTime) * 10000000ULL + kUnixEpochAsFileTime;
    }
    SetLastError(saved);

    // No item-id list is written, so the reader finds the link information directly at offset
    // 0x4C.
    uint32_t flags = kHasLinkInfo | kIsUnicode;
    if (!link.description.empty())
        flags |= kHasName;
    if (!link.arguments.empty())
        flags |= kHasArguments;

    Writer w;
    w.U32(kHeaderSize);
    w.Put(kLinkClsid, sizeof kLinkClsid);
    w.U32(flags);
    w.U32(attributes);
    w.U64(writeTime);  // creation
    w.U64(writeTime);  // access
    w.U64(writeTime);  // write
    w.U32(size);
    w.U32(0);  // icon index
    w.U32(1);  // show normally
    w.U16(0);  // hot key
    w.U16(0);
    w.U32(0);
    w.U32(0);

    // Link information: volume id and local base path.
    std::string ansiTarget;
    // The 8-bit local base path holds UTF-8, which AnsiText reads back as UTF-8 because it is well
    // formed.
    Utf16ToUtf8(link.target, ansiTarget);
    const bool unicode = !IsAscii(link.target);
    const size_t start = w.bytes.size();
    // 0x1C holds seven fields. 0x24 adds the Unicode local-base and suffix offsets at 28 and 32,
    // and the reader picks the Unicode offsets when the header size is at least 0x24.
    const uint32_t headerSize = unicode ? 0x24 : 0x1C;
    w.U32(0);  // size, set below
    w.U32(headerSize);
    w.U32(kVolumeIdAndLocalBasePath);
    w.U32(headerSize);  // volume id right after the header
    const size_t localBaseAt = w.bytes.size();
    w.U32(0);  // local base path offset
    w.U32(0);  // no network link
    const size_t suffixAt = w.bytes.size();
    w.U32(0);  // common path suffix offset
    size_t localBaseUAt = 0, suffixUAt = 0;
    if (unicode) {
        localBaseUAt = w.bytes.size();
        w.U32(0);
        suffixUAt = w.bytes.size();
        w.U32(0);
    }
    // VolumeID: size, fixed drive, serial number, label offset, empty label.
    w.U32(0x11);
    w.U32(3);
    w.U32(0);
    w.U32(0x10);
    w.bytes.push_back(0);
    // Offsets are relative to the start of the block. For an ASCII target, 0x1C + 0x11 puts the
    // local base path at 0x2D.
    w.SetU32(localBaseAt, static_cast<uint32_t>(w.bytes.size() - start));
    w.PutZ(ansiTarget);
    w.SetU32(suffixAt, static_cast<uint32_t>(w.bytes.size() - start));
    // The common path suffix is empty: one NUL byte.
    w.bytes.push_back(0);
    if (unicode) {
        w.SetU32(localBaseUAt, static_cast<uint32_t>(w.bytes.size() - start));
        w.PutZ16(link.target);
        w.SetU32(suffixUAt, static_cast<uint32_t>(w.bytes.size() - start));
        w.U16(0);
    }
    // The block size is patched last, once every part has been appended.
    w.SetU32(start, static_cast<uint32_t>(w.bytes.size() - start));

    if (flags & kHasName)
        PutCountedString(w, link.description);
    if (flags & kHasArguments)
        PutCountedString(w, link.arguments);
    // A zero block size ends the extra data, which the reader's walk also stops on.
    w.U32(0);  // terminal block

    // "wb" truncates an existing file, which is how a shortcut is replaced.
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f) {
        int err = errno;
        if (err == ENOENT)
            return Fail(kErrPathNotFound);  // creating: only a folder on the way can be missing
        return SetLastErrorFromErrno(err, ErrnoOp::OpenFile);
    }
    size_t n = std::fwrite(w.bytes.data(), 1, w.bytes.size(), f);
    int werr = n == w.bytes.size() ? 0 : errno;
    // Errors from fclose count too, since buffered data may only be flushed there. EIO is used
    // when a short write left errno at 0.
    if (std::fclose(f) != 0 && werr == 0)
        werr = errno;
    if (werr != 0 || n != w.bytes.size())
        return SetLastErrorFromErrno(werr ? werr : EIO, ErrnoOp::ReadWrite);
    return 0;
}

uint32_t ReadShellLink(std::u16string_view linkPath, ShellLinkData& link) {
    FileInformation info;
    if (uint32_t e = GetFileInformation(linkPath, info))
        return e;
    if (info.isFolder)
        return Fail(kErrAccessDenied);
    // Files over 1 MiB are refused before they are read.
    if (info.size > (1u << 20))
        return Fail(kErrBadFormat);
    std::string host;
    if (uint32_t e = ToHostPath(linkPath, host))
        return e;
    FILE* f = std::fopen(host.c_str(), "rb");
    if (!f)
        return SetLastErrorFromErrno(errno, ErrnoOp::OpenFile);
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t n;
    // Reading also stops once more than 1 MiB is held, in case the file grew after the size check.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= (1u << 20))
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);

    Reader r{bytes};
    // The order matters: U32At(0) needs 4 bytes and Need covers the whole header, so the
    // short-circuit keeps memcmp from reading past a short file.
    if (r.U32At(0) != kHeaderSize || !r.Need(0, kHeaderSize) || std::memcmp(&bytes[4], kLinkClsid, 16) != 0)
        return Fail(kErrBadFormat);
    // The flags sit at offset 20, after the size (4 bytes) and the class ID (16 bytes).
    const uint32_t flags = r.U32At(20);
    size_t pos = kHeaderSize;
    if (flags & kHasLinkTargetIdList)
        pos += 2 + r.U16At(pos);

    // The target from the link information: a local base path, or a network share, each
    // followed by the common path suffix.
    std::u16string target;
    if (flags & kHasLinkInfo) {
        const size_t start = pos;
        const uint32_t infoSize = r.U32At(start);
        const uint32_t infoHeader = r.U32At(start + 4);
        const uint32_t infoFlags = r.U32At(start + 8);
        // The block must satisfy infoSize >= header size >= 0x1C and lie wholly inside the file.
        if (!r.ok || infoSize < infoHeader || infoHeader < 0x1C || !r.Need(start, infoSize))
            return Fail(kErrBadFormat);
        // Every text read in the block is bounded by limit, so a missing NUL cannot reach the
        // string data.
        const size_t limit = start + infoSize;
        const bool unicodeOffsets = infoHeader >= 0x24;
        std::u16string suffix;
        // The suffix comes from the Unicode offset at 32 when present and non-zero, else from the
        // ANSI offset at 24.
        if (unicodeOffsets && r.U32At(start + 32) != 0)
            suffix = r.Z16At(start + r.U32At(start + 32), limit);
        else if (r.U32At(start + 24) != 0)
            suffix = AnsiText(r.ZAt(start + r.U32At(start + 24), limit));
        if (infoFlags & kVolumeIdAndLocalBasePath) {
            // The local base path likewise prefers the Unicode offset at 28 over the ANSI one at
            // 16.
            if (unicodeOffsets && r.U32At(start + 28) != 0)
                target = r.Z16At(start + r.U32At(start + 28), limit) + suffix;
            else
                target = AnsiText(r.ZAt(start + r.U32At(start + 16), limit)) + suffix;
        } else if (infoFlags & kCommonNetworkRelativeLinkAndPathSuffix) {
            // The network block's offset is at 20 and its name offset at +8. Both the block and
            // the name offset must lie within their bounds.
            const size_t net = start + r.U32At(start + 20);
            const uint32_t netSize = r.U32At(net);
            const uint32_t netNameAt = r.U32At(net + 8);
            if (!r.ok || netSize < 0x14 || net + netSize > limit || netNameAt >= netSize)
                return Fail(kErrBadFormat);
            const size_t netLimit = net + netSize;
            std::u16string share;
            // The Unicode share name at +20 is used only when the name offset exceeds 0x14,
            // meaning the fixed part is long enough to hold that field.
            if (netNameAt > 0x14 && r.U32At(net + 20) != 0)
                share = r.Z16At(net + r.U32At(net + 20), netLimit);
            else
                share = AnsiText(r.ZAt(net + netNameAt, netLimit));
            target = JoinShare(std::move(share), suffix);
        }
        // Any out-of-range read within the block fails the whole file.
        if (!r.ok)
            return Fail(kErrBadFormat);
        // Parsing continues at the block's end, whatever parts were read.
        pos = limit;
    }

    // String data, in their fixed order.
    ShellLinkData out;
    // The strings lie back to back in this order, so the relative path, working folder and icon
    // location must still be read to advance pos, even though they are discarded.
    const uint32_t order[] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation};
    for (uint32_t which : order) {
        if (!(flags & which))
            continue;
        // The count is in characters. For example, 5 Unicode characters take 10 bytes, so pos
        // advances by 12.
        uint16_t count = r.U16At(pos);
        pos += 2;
        std::u16string text;
        if (flags & kIsUnicode) {
            if (!r.Need(pos, size_t(count) * 2))
                break;
            for (uint16_t i = 0; i < count; ++i)
                text.push_back(static_cast<char16_t>(bytes[pos + 2 * i] | (bytes[pos + 2 * i + 1] << 8)));
            pos += size_t(count) * 2;
        } else {
            if (!r.Need(pos, count))
                break;
            text = AnsiText(std::string_view(reinterpret_cast<const char*>(&bytes[pos]), count));
            pos += count;
        }
        if (which == kHasName)
            out.description = std::move(text);
        else if (which == kHasArguments)
            out.arguments = std::move(text);
    }
    if (!r.ok)
        return Fail(kErrBadFormat);

    // A target written with environment variables is in an extra-data block; it is the
    // target, its variables taken from the environment.
    if (flags & kHasExpString) {
        // Each block starts with its size and signature. A size below 8, such as the terminal 0,
        // or a block running past the file ends the walk.
        while (r.Need(pos, 4)) {
            const uint32_t blockSize = r.U32At(pos);
            if (blockSize < 8 || !r.Need(pos, blockSize))
                break;
            if (r.U32At(pos + 4) == kEnvironmentBlockSignature && blockSize >= kEnvironmentBlockSize) {
                // The UTF-16 copy starts at 268 = 8 + 260 and spans 520 bytes. When it is
                // unreadable or empty, the ANSI copy at 8 is used.
                std::u16string raw = r.Z16At(pos + 268, pos + 268 + 520);
                if (!r.ok || raw.empty()) {
                    // ok is reset so that a failed UTF-16 read does not block the ANSI attempt.
                    r.ok = true;
                    raw = AnsiText(r.ZAt(pos + 8, pos + 8 + 260));
                }
                if (r.ok && !raw.empty())
                    target = ExpandEnvironmentStrings(raw);
                break;
            }
            pos += blockSize;
        }
        r.ok = true;  // the extra data are optional: damage there leaves the target read above
    }
    // A file that gives a target by neither route is not accepted.
    if (target.empty())
        return Fail(kErrBadFormat);
    out.target = std::move(target);
    if (!r.ok)
        return Fail(kErrBadFormat);
    // link is assigned only here, so it is untouched on every failure.
    link = std::move(out);
    return 0;
}

}  // namespace kvplat
