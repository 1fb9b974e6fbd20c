// Tests of the cursor display counter, the current cursor and cursor loading.
#include "platform/Cursors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvplat;

// Both writers append the value's bytes in host order.
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A bitmap header of a 32 x 64 (XOR and AND masks) image and its pixels.
std::string Bitmap() {
    std::string b;
    // A 40-byte bitmap header: width 32, height 64 (both masks stacked), one plane, one bit per
    // pixel, and 24 zero bytes for the rest of the header.
    Put32(b, 40);
    Put32(b, 32);
    Put32(b, 64);
    Put16(b, 1);
    Put16(b, 1);
    b.append(24, '\0');
    // 8 bytes for two palette entries, then two 128-byte masks: 32 pixels at one bit is 4 bytes a
    // row, times 32 rows.
    b.append(8 + 128 + 128, '\0');
    return b;
}

// A ".cur" (type 2) or ".ico" (type 1) file with one image.
std::string IconFile(uint16_t type) {
    std::string f, image = Bitmap();
    Put16(f, 0);
    Put16(f, type);
    Put16(f, 1);
    f.append("\x20\x20\x00\x00", 4);
    Put16(f, 3);  // hot spot x (planes for an icon)
    Put16(f, 4);
    Put32(f, static_cast<uint32_t>(image.size()));
    // The image starts at byte 22, after the 6-byte file header and the 16-byte directory entry
    // written above.
    Put32(f, 22);
    return f + image;
}

// An animated cursor with the given frame count.
std::string AniFile(uint32_t frames) {
    std::string anih;
    // The anih chunk is 36 bytes: size 36, frame count, step count and 24 zero bytes (4 + 4 + 4 +
    // 24).
    Put32(anih, 36);
    Put32(anih, frames);
    Put32(anih, frames);
    anih.append(24, '\0');
    std::string body = "ACON";
    body += "anih";
    Put32(body, 36);
    body += anih;
    std::string f = "RIFF";
    // The RIFF size counts everything after it: "ACON", "anih", the chunk length and the 36-byte
    // chunk, 48 bytes in all.
    Put32(f, static_cast<uint32_t>(body.size()));
    return f + body;
}

class Cursors : public ::testing::Test {
protected:
    // Cursor state is reset on both sides, so the display counter and current cursor start fresh
    // in each test.
    void SetUp() override { TestResetCursors(); }
    void TearDown() override { TestResetCursors(); }
    std::string Write(const std::string& name, const std::string& bytes) {
        // The bytes go to the host folder behind drive C, and the Windows path to the same file is
        // returned.
        std::ofstream(root.DriveC() / name, std::ios::binary) << bytes;
        return "C:\\" + name;
    }
    kvtest::ScopedSystemRoot root;
};

TEST_F(Cursors, TheDisplayCounterDecidesWhetherTheCursorShows) {
    CursorInfo info;
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, kCursorShowing);
    EXPECT_EQ(TestDescribeCursor(info.cursor), "system:32512");
    // ShowCursor returns the new counter: hiding from 0 gives -1 and clears the showing flag,
    // showing again returns to 0.
    EXPECT_EQ(ShowCursor(false), -1);
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(ShowCursor(true), 0);
    // Suppression is reported as its own flag instead of the showing flag, though the counter is
    // back at 0.
    TestSuppressCursor(true);
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, kCursorSuppressed);
    // GetCursorInfo checks the caller's size field and fails when it does not match the structure.
    info.size = sizeof(CursorInfo) - 4;
    EXPECT_FALSE(GetCursorInfo(&info));
}

TEST_F(Cursors, SystemCursorsAreSharedAndCannotBeDestroyed) {
    CursorHandle a = LoadCursor(nullptr, kIdcSizeWe);
    // The same system id always yields the same shared handle; an unknown id yields null.
    EXPECT_EQ(LoadCursor(nullptr, kIdcSizeWe), a);
    EXPECT_NE(LoadCursor(nullptr, kIdcSizeNs), a);
    EXPECT_EQ(LoadCursor(nullptr, 1), nullptr);
    // Destroying a shared system cursor fails with an invalid-handle error.
    EXPECT_FALSE(DestroyCursor(a));
    EXPECT_EQ(GetLastError(), kErrInvalidHandle);
    // SetCursor returns the cursor it replaces, which lets the test put the old one back.
    CursorHandle old = SetCursor(a);
    EXPECT_EQ(GetCursor(), a);
    EXPECT_EQ(SetCursor(old), a);
}

TEST_F(Cursors, FilesAndResourceBytesMakeCursorsOfTheirKind) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string kind;  // empty: refused
    } cases[] = {
        {"arrow.cur", IconFile(2), "cursor"},
        {"busy.ani", AniFile(4), "animated:4"},
        {"app.ico", IconFile(1), ""},  // an icon is no cursor
        {"short.cur", IconFile(2).substr(0, 30), ""},
        {"text.cur", "not a cursor at all, only text", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursorHandle h = LoadCursorFromFile(Write(c.name, c.bytes).c_str());
        // A 30-byte cut keeps the 22-byte header but only 8 bytes of the image, so it is refused
        // like plain text and an icon.
        EXPECT_EQ(TestDescribeCursor(h), c.kind);
        if (h)
            EXPECT_TRUE(DestroyCursor(h));
        else
            EXPECT_EQ(GetLastError(), kErrInvalidData);
    }
    // A missing file fails with file-not-found, distinct from the invalid-data error of unreadable
    // bytes.
    EXPECT_EQ(LoadCursorFromFile("C:\\missing.cur"), nullptr);
    EXPECT_EQ(GetLastError(), kErrFileNotFound);
    // Through LoadImage with the icon type the same icon bytes LoadCursorFromFile refused load as
    // an icon.
    CursorHandle icon = LoadImage(nullptr, Write("app.ico", IconFile(1)).c_str(), kImageIcon, 64, 64,
                                  kLrLoadFromFile | kLrShared);
    EXPECT_EQ(TestDescribeCursor(icon), "icon");

    // A resource-form cursor is four leading bytes followed directly by the bitmap, with no file
    // header or directory.
    std::string resource = std::string("\x03\x00\x04\x00", 4) + Bitmap();
    EXPECT_EQ(TestDescribeCursor(CreateIconFromResource(resource.data(), resource.size(), false, 0x30000)), "cursor");
    // The same bytes with the other version value make no cursor.
    EXPECT_EQ(CreateIconFromResource(resource.data(), resource.size(), false, 0x20000), nullptr);
    std::string ani = AniFile(2);
    EXPECT_EQ(TestDescribeCursor(CreateIconFromResource(ani.data(), ani.size(), false, 0x30000)), "animated:2");
    // Only the first 8 bytes of the animated cursor, the RIFF tag and size, are too short to load.
    EXPECT_EQ(CreateIconFromResource(ani.data(), 8, false, 0x30000), nullptr);
}

TEST_F(Cursors, APositionLeftOfThePrimaryMonitorIsNegative) {
    // Coordinates left of the primary monitor are stored and read back negative.
    ASSERT_TRUE(SetCursorPos(-1500, 20));
    Point p;
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, -1500);
    EXPECT_EQ(p.y, 20);
}

}  // namespace
