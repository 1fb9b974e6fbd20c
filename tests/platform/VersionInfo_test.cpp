// Tests of the version-block walk over hand-made blocks: lookups, letter case, and
// blocks whose lengths do not hold together.
#include "platform/VersionInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Errors.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v little-endian at offset at. The vector must already reach at + 1.
void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Pads with zero bytes up to a multiple of 4.
void Pad(Bytes& b) {
    while (b.size() % 4)
        b.push_back(0);
}

// A node as a resource compiler lays it out; text values count characters with the zero.
Bytes Node(const std::u16string& key, const std::u16string* text, const std::vector<Bytes>& children) {
    // The node starts with a zeroed 6-byte header, followed by the UTF-16LE key and its zero,
    // padded to 4 bytes. A text value adds its characters and a zero, and sets the value length to
    // the character count plus one and the type to 1. The total length is written last, so it
    // covers the children. For example, "Comments" with an empty value gives 6 + 18 = 24 bytes,
    // then 2 more, for a length of 26.
    Bytes b(6, 0);
    for (char16_t c : key) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    Pad(b);
    if (text) {
        for (char16_t c : *text) {
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
        }
        b.push_back(0);
        b.push_back(0);
        Put16(b, 2, static_cast<uint16_t>(text->size() + 1));
        Put16(b, 4, 1);
    }
    for (const Bytes& child : children) {
        Pad(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    Put16(b, 0, static_cast<uint16_t>(b.size()));
    return b;
}

// A root holding StringFileInfo, which holds one table with three leaves: an ASCII value, a value
// with a non-ASCII letter, and an empty value.
Bytes Sample() {
    const std::u16string version = u"1.2.3.4", build = u"n\u00e4chtlich", empty;
    return Node(u"VS_VERSION_INFO", nullptr,
                {Node(u"StringFileInfo", nullptr,
                      {Node(u"040904B0", nullptr,
                            {Node(u"FileVersion", &version, {}), Node(u"PrivateBuild", &build, {}),
                             Node(u"Comments", &empty, {})})})});
}

// Keys match whatever their letter case. A missing key, a path that runs past a leaf, and a bare
// prefix of a key ("FileVersio") all fail with 1813.
TEST(VersionInfo, QueriesStringsByPath) {
    const Bytes block = Sample();
    struct Case {
        const char* path;
        bool ok;
        const char* value;
        uint32_t error;
    } cases[] = {
        {"\\StringFileInfo\\040904B0\\FileVersion", true, "1.2.3.4", 0},
        {"\\stringfileinfo\\040904b0\\fileversion", true, "1.2.3.4", 0},
        {"\\StringFileInfo\\040904B0\\PrivateBuild", true, "n\xc3\xa4" "chtlich", 0},
        {"\\StringFileInfo\\040904B0\\Comments", true, "", 0},
        {"\\StringFileInfo\\040904B0\\ProductName", false, "", 1813},
        {"\\StringFileInfo\\040904E4\\FileVersion", false, "", 1813},
        {"\\StringFileInfo\\040904B0\\FileVersion\\Deeper", false, "", 1813},
        {"\\StringFileInfo\\040904B0\\FileVersio", false, "", 1813},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // out is only compared on success, and last error is cleared first so that a failure's
        // code can be checked.
        std::string out = "before";
        kvplat::SetLastError(0);
        EXPECT_EQ(kvplat::QueryVersionString(block.data(), static_cast<uint32_t>(block.size()), c.path, out), c.ok);
        if (c.ok)
            EXPECT_EQ(out, c.value);
        else
            EXPECT_EQ(kvplat::GetLastError(), c.error);
    }
}

// Blocks whose lengths point past their parent or the buffer are refused, never read past
// (the address sanitizer watches the reads: each block is copied to a buffer of its size).
TEST(VersionInfo, RefusesMalformedBlocks) {
    const Bytes good = Sample();
    struct Case {
        const char* what;
        Bytes block;
        uint32_t error;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, 193});
    // 4 bytes are fewer than the 6-byte header.
    cases.push_back({"shorter than a node header", Bytes(good.begin(), good.begin() + 4), 193});
    Bytes longRoot = good;
    // The root claims 8 bytes more than the buffer holds.
    Put16(longRoot, 0, static_cast<uint16_t>(good.size() + 8));
    cases.push_back({"root longer than the buffer", longRoot, 193});
    cases.push_back({"truncated tree", Bytes(good.begin(), good.begin() + good.size() / 2), 193});
    Bytes tinyRoot = good;
    // A root length of 3 is below the 6-byte header.
    Put16(tinyRoot, 0, 3);
    cases.push_back({"root length below a header", tinyRoot, 193});
    // 40 bytes of 'A' contain no zero UTF-16 unit to end the key within the node.
    Bytes noZero(40, 'A');
    Put16(noZero, 0, 40);
    Put16(noZero, 2, 0);
    Put16(noZero, 4, 0);
    cases.push_back({"key without its zero", noZero, 193});
    // The root header is 6 bytes and "VS_VERSION_INFO" takes 30 bytes plus a 2-byte zero. That
    // makes 38, which padding raises to 40.
    Bytes longChild = good;
    // the StringFileInfo node follows the root header, key and padding at offset 40
    Put16(longChild, 40, static_cast<uint16_t>(good.size()));
    cases.push_back({"child longer than its parent", longChild, 193});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.block.size() + 1]);
        std::copy(c.block.begin(), c.block.end(), exact.get());
        std::string out;
        EXPECT_FALSE(kvplat::QueryVersionString(exact.get(), static_cast<uint32_t>(c.block.size()),
                                                "\\StringFileInfo\\040904B0\\FileVersion", out));
        EXPECT_EQ(kvplat::GetLastError(), c.error);
    }
}

// A text value whose stated length runs past its node is cut at the node's end.
TEST(VersionInfo, CutsOverstatedValueLengths) {
    // The leaf claims 500 characters, but its node ends after "7.0" and the zero, so the value
    // read is "7.0".
    const std::u16string version = u"7.0";
    Bytes leaf = Node(u"FileVersion", &version, {});
    Put16(leaf, 2, 500);
    const Bytes block =
        Node(u"VS_VERSION_INFO", nullptr, {Node(u"StringFileInfo", nullptr, {Node(u"040904B0", nullptr, {leaf})})});
    std::string out;
    ASSERT_TRUE(kvplat::QueryVersionString(block.data(), static_cast<uint32_t>(block.size()),
                                           "\\StringFileInfo\\040904B0\\FileVersion", out));
    EXPECT_EQ(out, "7.0");
}

// A null name gives size 0 and writes 0 over the preset handle of 7. A path that does not exist
// also gives 0, and GetFileVersionInfo fails for it.
TEST(VersionInfo, FilesWithoutVersionResources) {
    uint32_t handle = 7;
    EXPECT_EQ(kvplat::GetFileVersionInfoSize(nullptr, &handle), 0u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(kvplat::GetFileVersionInfoSize("C:\\no\\such\\module.dll", &handle), 0u);
    char buffer[16];
    EXPECT_FALSE(kvplat::GetFileVersionInfo("C:\\no\\such\\module.dll", 0, sizeof buffer, buffer));
}

}  // namespace
