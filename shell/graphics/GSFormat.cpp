// shell/graphics/GSFormat.cpp: the graphic-stream format's tables, sizes, texts and hashes.
#include "shell/graphics/GSFormat.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/KUArrayText.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

int GSInvokeCallback(const GSCallbackRecord& record) {
    // A zero address means no function, so nothing is called.
    if (record.function == 0) return 0;
    // The function's address is stored as a uint64 in the record; its return value is discarded
    // and 0 is always returned.
    const auto function = reinterpret_cast<GSDrawCallback>(static_cast<uintptr_t>(record.function));
    (void)function(reinterpret_cast<void*>(static_cast<uintptr_t>(record.userData)), &record);
    return 0;
}

int32_t GSFixedLength(uint32_t code) {
    switch (code) {
        case eGSBeginStream: return 112;
        case eGSBeginFrame: return 32;
        case eGSRotateFrame: return 20;
        // 52 and 36 are the short forms without the flags field, not the full struct sizes of 56
        // and 40, so both forms pass the walk's length check.
        case eGSDrawImage: return 52;
        case eGSDrawImageMultipleClips: return 36;
        case eGSDrawImageLegacyD:
        case eGSDrawImageLegacyC:
        case eGSDrawImageLegacyS: return 28;
        case eGSDrawText: return 24;
        case eGSDrawOval: return 48;
        case eGSDrawVertices:
        case eGSClipVertices: return 48;
        case eGSClipRect: return 24;
        case eGSFont: return 52;
        case eGSDrawCallback: return 24;
        case eGSDataHere:
        case eGSDataPtr: return 28;
        default: return 8;
    }
}

// ---- builders ----------------------------------------------------------------------------

GSBeginStreamRecord GSDefaultBeginStream() {
    GSBeginStreamRecord r;
    // Zeroing the whole record, rather than the fields alone, leaves the name bytes zero, so the
    // name is terminated.
    std::memset(&r, 0, sizeof r);
    r.header = {eGSBeginStream, 112};
    r.reserved2[0] = 1;  // the uint64 1 at offset 32
    return r;
}

GSBeginStreamRecord GSMakeBeginStream(int32_t x, int32_t y, int32_t width, int32_t height, std::string_view name) {
    GSBeginStreamRecord r;
    std::memset(&r, 0, sizeof r);
    r.header = {eGSBeginStream, 112};
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    // At most 63 bytes are copied, so the zeroed 64th byte always ends the name; "main" fills 4
    // bytes.
    std::memcpy(r.name, name.data(), std::min<size_t>(name.size(), sizeof r.name - 1));
    return r;
}

GSFrameRecord GSMakeBeginFrame(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Value-initialisation zeroes the reserved field.
    GSFrameRecord r{};
    r.header = {eGSBeginFrame, 32};
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    return r;
}

GSFontRecord GSMakeFont(std::string_view name, int32_t size, uint32_t color, int32_t style) {
    GSFontRecord r;
    std::memset(&r, 0, sizeof r);
    r.header = {eGSFont, 52};
    const size_t n = std::min<size_t>(name.size(), sizeof r.name - 1);
    // Copying stops at 31 characters or at an embedded zero, whichever comes first; the rest of
    // the 32 bytes stay zero from the memset.
    for (size_t i = 0; i < n && name[i] != 0; ++i) r.name[i] = name[i];
    r.size = size;
    r.color = color;
    r.style = style;
    return r;
}

GSFontRecord GSDefaultFont() { return GSMakeFont("Tahoma", 12, kGSDefaultColor, 0); }

// ---- data blocks -----------------------------------------------------------------------------

uint32_t GSElementSize(uint32_t type) {
    switch (type) {
        case eGSTypeChar:
        case eGSTypeInt8:
        case eGSTypeUInt8: return 1;
        case eGSTypeInt16: return 2;
        case eGSTypeFloat:
        case eGSTypeInt32: return 4;
        case eGSTypeRect: return 16;
        default: return 0;
    }
}

uint64_t GSDataSize(const GSDataBlock& block) {
    const int32_t count = block.count;
    // Rejecting a non-positive count before the cast stops a negative count from wrapping to a
    // huge size.
    if (count <= 0) return 0;
    return static_cast<uint64_t>(count) * GSElementSize(block.type);
}

uint64_t GSPaddedDataSize(uint32_t type, int64_t count) {
    if (count <= 0) return 0;
    const uint64_t size = static_cast<uint64_t>(count) * GSElementSize(type);
    // Rounding up to 4 bytes: 5 chars give 8, 3 int16 give 6 and then 8, and an unknown type gives
    // 0 because its element size is 0.
    return (size + 3) & ~uint64_t{3};
}

const void* GSDataBlockData(const GSDataBlock& block) {
    if (GSDataSize(block) == 0) return nullptr;
    // A DataPtr block holds its data elsewhere; a DataHere block's data starts right after the
    // 28-byte head.
    if (block.header.code == eGSDataPtr) {
        const uint64_t address = block.address;
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
    }
    return reinterpret_cast<const uint8_t*>(&block) + sizeof(GSDataBlock);
}

std::string_view GSDataBlockText(const GSDataBlock& block, size_t maxChars) {
    const char* data = static_cast<const char*>(GSDataBlockData(block));
    if (!data) return {};
    // The view stops at the first zero byte, at the data size, or at maxChars, whichever comes
    // first; a 10-byte block holding "ab" and then zeros gives "ab".
    const size_t n = static_cast<size_t>(std::min<uint64_t>(GSDataSize(block), maxChars));
    const void* zero = std::memchr(data, 0, n);
    return std::string_view(data, zero ? static_cast<size_t>(static_cast<const char*>(zero) - data) : n);
}

bool IsKnownGSDataPair(uint32_t type, uint32_t tag) {
    // float and int16 fall through to the same point tags; any type not listed, int8 and int32
    // among them, pairs with nothing.
    switch (type) {
        case eGSTypeChar:
            return tag == eGSTagText || tag == eGSTagResourcesBaseURL || tag == eGSTagRemark || tag == eGSTagMetaData;
        case eGSTypeFloat:
        case eGSTypeInt16: return tag == eGSTagPoint2D || tag == eGSTagPoint3D;
        case eGSTypeUInt8: return tag == eGSTagRGBColor || tag == eGSTagRGBAColor;
        case eGSTypeRect: return tag == eGSTagClipRects;
        default: return false;
    }
}

// ---- the command table ---------------------------------------------------------------------

namespace {

struct RawRow {
    uint32_t code;
    const char* name;
    const char* alias;
};

// Codes missing from these rows, such as eGSDrawCallback and the dPNG, cPNG and sPNG codes, get
// the "Unknown GraphicStreamCommand" text from GetGSCommandName. The DataPtr row's alias repeats
// the DataHere row's name, so that text finds the DataHere row.
constexpr RawRow kRows[kGSCommandTableRows] = {
    {0xBAADF00D, "IllegalGraphicStreamCommand", ""},
    {0x69676E6F, "kIgnoreStreamCommand", ""},
    {0x656E6F6E, "None", ""},
    {0x5F796E61, "Any", ""},
    {0x47495353, "StreamSignature", ""},
    {0x4D545342, "BeginStream", "stream"},
    {0xA0A0A0A0, "StreamFormat", "format"},
    {0x4D545345, "EndStream", ""},
    {0x4C525552, "ResourcesBaseURL", "resources_base_url"},
    {0x4D524642, "BeginFrame", "frame"},
    {0x4D524645, "EndFrame", ""},
    {0x524F5446, "RotateFrame", ""},
    {0x474E5065, "DrawImage", ""},
    {0x474E506D, "DrawImageMultipleClips", ""},
    {0x54585464, "DrawText", ""},
    {0x4F76616C, "DrawOval", ""},
    {0x4E495664, "DrawVertices", ""},
    {0x4E495663, "ClipVertices", ""},
    {0x4E495263, "ClipRect", ""},
    {0x4D495263, "ClipMultipleRects", ""},
    {0x3E3E3E0D, "DataHere", ""},
    {0x2A2A2A2A, "DataPtr", "DataHere"},
    {0x666F6E74, "font", ""},
    {0x4D455223, "Remark", ""},
    {0x4154454D, "MetaData", ""},
    {0x72616863, "char", ""},
    {0x746F6C66, "float", ""},
    {0x746E6938, "int8", ""},
    {0x6E697538, "uint8", ""},
    {0x6E693631, "int16", ""},
    {0x6E693233, "int32", ""},
    {0x72656374, "Rect", ""},
    {0x64697372, "ResID", ""},
    {0x74786574, "Text", ""},
    {0x32746E70, "Point2D", ""},
    {0x33746E70, "Point3D", ""},
    {0x7267625F, "RGBColor", ""},
    {0x72676261, "RGBAColor", ""},
    {0x706F6C79, "Polygon", ""},
    {0x73747270, "LineStrip", ""},
    {0x74726C66, "TriangleFan", ""},
    {0x74726C6E, "TriangleStrip", ""},
    {0x73746C6E, "StraightLines", ""},
    {0x686C6674, "Left", ""},
    {0x68637472, "HCenter", ""},
    {0x68726974, "Right", ""},
    {0x76746F70, "Top", ""},
    {0x76637472, "VCenter", ""},
    {0x7662746D, "Bottom", ""},
    {0x636C7072, "Clip Rectangles", ""},
    {0x4D524643, "frame children", ""},
    {0x53564765, "GSDrawSVG", ""},
    {0, "", ""},
};

// The table and its look-ups, built once. Codes map to their first row; texts map to the
// first row that has them in the chosen column (which 1 also takes names, so a name that
// appears as an earlier row's name wins over a later alias).
struct CommandTable {
    // A copy of kRows as GSCommandRow, which GSCommandTable hands out; the three maps index into
    // it.
    GSCommandRow rows[kGSCommandTableRows];
    std::unordered_map<uint32_t, size_t> byCode;
    std::unordered_map<std::string, size_t> byName;
    std::unordered_map<std::string, size_t> byNameOrAlias;

    CommandTable() {
        for (size_t i = 0; i < kGSCommandTableRows; ++i) {
            rows[i].code = kRows[i].code;
            rows[i].name = kRows[i].name;
            rows[i].alias = kRows[i].alias;
            // The end row is copied into rows but not indexed, so code 0 and the empty text find
            // no row.
            if (i + 1 == kGSCommandTableRows) break;  // the end row is found by nobody
            byCode.emplace(kRows[i].code, i);
            byName.emplace(kRows[i].name, i);
            byNameOrAlias.emplace(kRows[i].name, i);
            // emplace keeps an existing key, so the first row to use a text wins in every map;
            // empty aliases are not indexed.
            if (kRows[i].alias[0]) byNameOrAlias.emplace(kRows[i].alias, i);
        }
    }
};

const CommandTable& Table() {
    // A function-local static is built once on first use, and C++ makes that first construction
    // thread-safe.
    static const CommandTable table;
    return table;
}

struct FlagName {
    const char* name;
    int bit;
};
// The entries are not in bit order; both look-ups scan all three, so the order does not matter.
constexpr FlagName kVertexFlagNames[] = {{"ColorsInData", 1}, {"NoAntialias", 0}, {"eDrawInXORMode", 2}};

}  // namespace

const GSCommandRow* GSCommandTable() { return Table().rows; }

KCFixedString<15> GSFourCharText(uint32_t code) {
    KCFixedString<15> text;
    // Bytes are taken from bits 31..24 down to 7..0, so the most significant byte is printed
    // first.
    for (int shift = 24; shift >= 0; shift -= 8) text << static_cast<char>((code >> shift) & 0xFF);
    return text;
}

KCFixedString<63> GetGSCommandName(uint32_t code, int which) {
    const CommandTable& table = Table();
    const auto it = table.byCode.find(code);
    // Unknown codes are spelled out byte by byte in the same order as GSFourCharText.
    if (it == table.byCode.end()) {
        KCFixedString<63> text("Unknown GraphicStreamCommand ");
        for (int shift = 24; shift >= 0; shift -= 8) text.append(static_cast<char>((code >> shift) & 0xFF), 1);
        return text;
    }
    const GSCommandRow& row = table.rows[it->second];
    return KCFixedString<63>(which == 1 && !row.alias.empty() ? row.alias : row.name);
}

uint32_t GetGSCommandCode(const char* text, int which) {
    // A null or empty text maps to the illegal code without a look-up.
    if (!text || !*text) return eGSIllegalCommand;
    const CommandTable& table = Table();
    // Any value of which other than 1 searches names only.
    const auto& map = which == 1 ? table.byNameOrAlias : table.byName;
    const auto it = map.find(text);
    return it == map.end() ? static_cast<uint32_t>(eGSIllegalCommand) : table.rows[it->second].code;
}

uint32_t GetGSEndCode(uint32_t code) {
    if (code == eGSBeginStream) return eGSEndStream;
    if (code == eGSBeginFrame) return eGSEndFrame;
    return eGSIllegalCommand;
}

const char* GetGSVertexFlagName(int bit) {
    for (const FlagName& f : kVertexFlagNames)
        if (f.bit == bit) return f.name;
    return nullptr;
}

int GetGSVertexFlagBit(const char* name) {
    if (!name) return -1;
    for (const FlagName& f : kVertexFlagNames)
        if (std::strcmp(f.name, name) == 0) return f.bit;
    return -1;
}

// ---- texts -------------------------------------------------------------------------------------

namespace {
template <typename T>
std::vector<T> Elements(const GSDataBlock& block) {
    // The count is the data size over sizeof(T); each caller picks the T whose size matches the
    // block's type.
    std::vector<T> values(static_cast<size_t>(GSDataSize(block) / sizeof(T)));
    // memcpy into an aligned vector avoids reading typed values at the possibly unaligned address
    // of a packed block.
    if (!values.empty()) std::memcpy(values.data(), GSDataBlockData(block), values.size() * sizeof(T));
    return values;
}
}  // namespace

void GSDataBlockToText(const GSDataBlock& block, const char* separator, std::string& out) {
    constexpr size_t kPerLine = 10;
    // Rect blocks have no case and end in the default branch.
    switch (block.type) {
        case eGSTypeChar: {
            const char* data = static_cast<const char*>(GSDataBlockData(block));
            // Characters are appended for the full data size, zero bytes included, unlike
            // GSDataBlockText, which stops at the first zero.
            if (data) out.append(data, static_cast<size_t>(GSDataSize(block)));
            return;
        }
        case eGSTypeInt8: {
            const auto v = Elements<signed char>(block);
            IntArrayToString(v.data(), v.size(), separator, out, kPerLine);
            return;
        }
        case eGSTypeUInt8: {
            const auto bytes = Elements<uint8_t>(block);
            const std::vector<int> v(bytes.begin(), bytes.end());
            IntArrayToString(v.data(), v.size(), separator, out, kPerLine);
            return;
        }
        case eGSTypeInt16: {
            const auto v = Elements<short>(block);
            IntArrayToString(v.data(), v.size(), separator, out, kPerLine);
            return;
        }
        case eGSTypeInt32: {
            const auto v = Elements<int>(block);
            IntArrayToString(v.data(), v.size(), separator, out, kPerLine);
            return;
        }
        case eGSTypeFloat: {
            const auto v = Elements<float>(block);
            FloatArrayToString(v.data(), v.size(), separator, out, kPerLine);
            return;
        }
        default:
            out += "unknown data type ";
            out += GSFourCharText(block.type).c_str();
            return;
    }
}

KCFixedString<15> GSColorToText(const uint8_t rgb[3]) {
    // Each byte becomes two lower-case hex digits: {255, 0, 16} gives "#ff0010".
    static const char kDigits[] = "0123456789abcdef";
    KCFixedString<15> text("#");
    for (int i = 0; i < 3; ++i) {
        text << kDigits[rgb[i] >> 4];
        text << kDigits[rgb[i] & 0xF];
    }
    return text;
}

KURect<short> GSRectToKURect(const GSRect& r) {
    // y becomes top and x left; sums beyond the short range wrap.
    return KURect<short>(static_cast<short>(r.y), static_cast<short>(r.x), static_cast<short>(r.y + r.height),
                         static_cast<short>(r.x + r.width));
}

GSRect KURectToGSRect(const KURect<short>& r) {
    return GSRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

uint32_t GSColor3To4(const uint8_t rgb[3]) {
    // Red goes in the low byte and alpha in the high byte: {1, 2, 3} gives 0xFF030201, the same
    // layout as kGSDefaultColor.
    return uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16 | 0xFF000000u;
}

// ---- hashes --------------------------------------------------------------------------------------

uint64_t GSMurmurHash64A(const void* data, size_t length, uint64_t seed) {
    constexpr uint64_t m = 0xC6A4A7935BD1E995ull;
    constexpr int r = 47;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The length is mixed into the start value, so inputs that differ only in length start apart.
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);
    const size_t words = length / 8;
    for (size_t i = 0; i < words; ++i) {
        uint64_t k = 0;
        // Building each word byte by byte reads it little-endian on any host and at any alignment.
        for (int b = 7; b >= 0; --b) k = k << 8 | bytes[i * 8 + b];
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    // The last 1 to 7 bytes form one little-endian value that is mixed in once.
    const size_t rest = length & 7;
    if (rest) {
        uint64_t tail = 0;
        for (size_t b = rest; b-- > 0;) tail = tail << 8 | bytes[words * 8 + b];
        h ^= tail;
        h *= m;
    }
    // The final shifts and multiply spread the high bits into the low ones.
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

uint64_t GSHash64(const void* data, size_t length, uint64_t seed) {
    if (length == 0 || !data) return 0;
    // Inputs of up to 8 bytes are returned as their own value and the seed is not used: bytes {1,
    // 2} give 0x0201.
    if (length <= 8) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uint64_t value = 0;
        for (size_t b = length; b-- > 0;) value = value << 8 | bytes[b];
        return value;
    }
    return GSMurmurHash64A(data, length, seed);
}

uint64_t HashGSRecord(const GSRecordHeader* record) {
    // Hashing starts after the 8-byte header, so code and length do not count; a record with no
    // body gives 0.
    if (!record || record->length <= 8) return 0;
    return GSHash64(reinterpret_cast<const uint8_t*>(record) + 8, static_cast<size_t>(record->length - 8), 17);
}

uint64_t HashGSDataBlock(const GSDataBlock& block) {
    // Bytes 8..19 are type, tag and count; the header and the address are left out, so equal
    // DataHere and DataPtr blocks hash alike.
    const uint64_t head = GSHash64(reinterpret_cast<const uint8_t*>(&block) + 8, 12, 17);  // type, tag, count
    // A block with no data hashes its data part to 0, leaving the head's hash unchanged.
    return head ^ GSHash64(GSDataBlockData(block), static_cast<size_t>(GSDataSize(block)), 17);
}

}  // namespace kvGS
KV_END_NAMESPACE
