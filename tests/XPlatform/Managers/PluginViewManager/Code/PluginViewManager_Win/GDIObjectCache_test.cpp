// Tests of the GDI object cache: one object per description, shared, counted and deleted
// with its last use; the holders; the hash of its keys.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/GDIObjectCache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/Gdi.h"
#include "platform/GdiObjects.h"

namespace {

namespace PVM = KV_NAMESPACE::PluginViewManager;
using Cache = PVM::GDIObjectCache;
using namespace kvplat;

PVM::LOGFONTW Font(const char* face, int32_t height, bool bold = false) {
    PVM::LOGFONTW f{};  // every byte zero: the record has no padding
    for (size_t i = 0; face[i] && i < 31; ++i)
        f.faceName[i] = static_cast<char16_t>(face[i]);
    f.height = height;
    f.weight = bold ? kFwBold : 0;
    return f;
}

TEST(GDIObjectCache, TheSameFontIsSharedAndDeletedWithItsLastUse) {
    Cache& c = Cache::Get();
    const size_t before = TestCountGdiObjects();
    const PVM::LOGFONTW lf = Font("Tahoma", -13);
    PVM::HFONT a = c.AcquireFont(lf);
    ASSERT_NE(a, nullptr);
    PVM::HFONT b = c.AcquireFont(lf);
    EXPECT_EQ(a, b);
    EXPECT_EQ(c.UseCount(Cache::eFonts, a), 2);
    EXPECT_EQ(TestCountGdiObjects(), before + 1);  // created once

    PVM::HFONT other = c.AcquireFont(Font("Tahoma", -13, true));  // differs in weight only
    EXPECT_NE(other, a);
    EXPECT_EQ(TestCountGdiObjects(), before + 2);

    c.Release(Cache::eFonts, a);
    EXPECT_EQ(c.UseCount(Cache::eFonts, a), 1);
    EXPECT_EQ(TestCountGdiObjects(), before + 2);  // one use left: still there
    c.Release(Cache::eFonts, a);
    EXPECT_EQ(c.UseCount(Cache::eFonts, a), 0);
    EXPECT_EQ(TestCountGdiObjects(), before + 1);  // deleted once
    c.Release(Cache::eFonts, a);                   // no longer held: nothing happens
    EXPECT_EQ(TestCountGdiObjects(), before + 1);
    c.Release(Cache::eFonts, other);
    EXPECT_EQ(TestCountGdiObjects(), before);
}

TEST(GDIObjectCache, PensAreKeyedByColourStyleAndWidth) {
    Cache& c = Cache::Get();
    const size_t before = TestCountPens();
    PVM::HPEN p1 = c.AcquirePen(kPsSolid, 1, 0x00112233);
    PVM::HPEN p2 = c.AcquirePen(kPsSolid, 2, 0x00112233);
    PVM::HPEN p3 = c.AcquirePen(kPsDash, 1, 0x00112233);
    PVM::HPEN p4 = c.AcquirePen(kPsSolid, 1, 0x00112234);
    PVM::HPEN again = c.AcquirePen(kPsSolid, 1, 0x00112233);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(again, p1);
    EXPECT_NE(p1, p2);
    EXPECT_NE(p1, p3);
    EXPECT_NE(p1, p4);
    EXPECT_EQ(TestCountPens(), before + 4);
    PenInfo info;
    ASSERT_TRUE(GetPenInfo(p2, &info));
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.color, 0x00112233u);
    for (PVM::HPEN p : {p1, p2, p3, p4, again})
        c.Release(Cache::ePens, p);
    EXPECT_EQ(TestCountPens(), before);
    // A failed creation is not remembered.
    EXPECT_EQ(c.AcquirePen(99, 1, 0), nullptr);
    EXPECT_EQ(TestCountPens(), before);
}

TEST(GDIObjectCache, SystemBitmapsAreLoadedOnceAndUnknownNamesGiveNull) {
    Cache& c = Cache::Get();
    const size_t before = TestCountGdiObjects();
    PVM::HBITMAP check = c.AcquireBitmap(MakeIntResource(kObmCheck));
    PVM::HBITMAP again = c.AcquireBitmap(MakeIntResource(kObmCheck));
    PVM::HBITMAP arrow = c.AcquireBitmap(MakeIntResource(kObmMnArrow));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check, again);
    EXPECT_NE(check, arrow);
    EXPECT_EQ(TestCountGdiObjects(), before + 2);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(GetBitmapSize(check, &w, &h));
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 13);

    EXPECT_EQ(c.AcquireBitmap(u"CHECKMARK"), nullptr);  // a text name: no such system bitmap
    EXPECT_EQ(c.AcquireBitmap(MakeIntResource(1234)), nullptr);
    EXPECT_EQ(TestCountGdiObjects(), before + 2);

    for (PVM::HBITMAP b : {check, again, arrow})
        c.Release(Cache::eBitmaps, b);
    EXPECT_EQ(TestCountGdiObjects(), before);
}

TEST(GDIObjectCache, ForeignHandlesAndSectionsChangeNothing) {
    Cache& c = Cache::Get();
    const PVM::LOGFONTW lf = Font("Geneva", 14);
    PVM::HFONT mine = CreateFontIndirectW(&lf);
    ASSERT_NE(mine, nullptr);
    c.Release(Cache::eFonts, mine);  // never handed out by the cache
    c.AddFontRef(mine);
    EXPECT_EQ(c.UseCount(Cache::eFonts, mine), 0);
    EXPECT_TRUE(DeleteObject(mine));  // still alive until its owner deletes it

    PVM::HPEN pen = c.AcquirePen(kPsSolid, 3, 0);
    c.Release(Cache::eFonts, pen);  // the wrong section
    c.Release(static_cast<Cache::Section>(7), pen);
    EXPECT_EQ(c.UseCount(Cache::ePens, pen), 1);
    c.Release(Cache::ePens, pen);
}

TEST(GDIObjectCache, HoldersCountTheirUse) {
    Cache& c = Cache::Get();
    const size_t before = TestCountPens();
    PVM::HPEN pen = c.AcquirePen(kPsSolid, 1, 0x00ABCDEF);
    {
        PVM::KCPenHolder holder;
        holder.Assign(pen);
        EXPECT_EQ(c.UseCount(Cache::ePens, pen), 2);
        holder.Assign(pen);  // its own handle: the new use comes before the old one goes
        EXPECT_EQ(c.UseCount(Cache::ePens, pen), 2);
        c.Release(Cache::ePens, pen);  // the caller's own use
        EXPECT_EQ(c.UseCount(Cache::ePens, pen), 1);
        holder.Assign(pen);  // even as the last user
        EXPECT_EQ(c.UseCount(Cache::ePens, pen), 1);
        EXPECT_EQ(TestCountPens(), before + 1);

        PVM::KCPenHolder second;
        second.Adopt(c.AcquirePen(kPsSolid, 1, 0x00ABCDEF));
        EXPECT_EQ(c.UseCount(Cache::ePens, pen), 2);
        second.Clear();
        EXPECT_EQ(second.Get(), nullptr);
        EXPECT_EQ(c.UseCount(Cache::ePens, pen), 1);
    }  // the holder's use goes with it
    EXPECT_EQ(TestCountPens(), before);

    // An object that never came from the cache is deleted directly.
    PVM::KCPenHolder direct;
    direct.Adopt(CreatePen(kPsSolid, 1, 0));
    EXPECT_EQ(TestCountPens(), before + 1);
    EXPECT_EQ(PVM::DeleteGdiObject(direct), 0);
    EXPECT_EQ(direct.Get(), nullptr);
    EXPECT_EQ(TestCountPens(), before);
    direct.Adopt(reinterpret_cast<PVM::HPEN>(uintptr_t{0x12345}));
    EXPECT_NE(PVM::DeleteGdiObject(direct), 0);  // an invalid handle: the mapped error
    EXPECT_EQ(direct.Get(), nullptr);
}

TEST(GDIObjectCache, ThreadsShareOneObject) {
    Cache& c = Cache::Get();
    const size_t before = TestCountPens();
    std::vector<std::thread> threads;
    std::vector<PVM::HPEN> seen(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                PVM::HPEN p = c.AcquirePen(kPsDot, 1, 0x00050505);
                seen[t] = p;
                PVM::KCPenHolder h;
                h.Assign(p);
                c.Release(Cache::ePens, p);
            }
        });
    for (auto& t : threads)
        t.join();
    for (PVM::HPEN p : seen)
        EXPECT_NE(p, nullptr);
    EXPECT_EQ(TestCountPens(), before);  // every use given back, the pen deleted
}

// The hash's published check (SMHasher): keys {0}, {0, 1}, ... of 0 to 255 bytes, each
// hashed with seed 256 - length; the 256 hashes hashed with seed 0; the low 32 bits.
TEST(GDIObjectCache, MurmurHash64AMatchesItsPublishedVerificationValue) {
    uint8_t key[256];
    uint64_t hashes[256];
    for (int i = 0; i < 256; ++i) {
        key[i] = static_cast<uint8_t>(i);
        hashes[i] = PVM::MurmurHash64A(key, static_cast<size_t>(i), static_cast<uint64_t>(256 - i));
    }
    const uint64_t all = PVM::MurmurHash64A(hashes, sizeof hashes, 0);
    EXPECT_EQ(static_cast<uint32_t>(all), 0x1F0D3804u);
}

}  // namespace
