// Tests of path references: creation, texts, relations, file questions and shortcuts.
#include "foundation/FM/PathRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/FileInfo.h"
#include "platform/Text.h"
#include "tests/support/ShellLinkBytes.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kvKorvel;

// A reference made from a text, freed with the object.
struct Ref {
    // Creation failures are recorded in code rather than asserted, so a case can expect a failure.
    // The tests expect ref to stay null whenever code is not 0.
    explicit Ref(const char* text, bool normalise = false) { code = FM::CreatePathRefFromString(text, ref, normalise); }
    // DisposePathRef accepts a null reference and returns 0, so a Ref whose creation failed can
    // still be destroyed.
    ~Ref() { FM::DisposePathRef(ref); }
    // Copying is removed because two copies would each dispose the same reference.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // For a null reference, GetNativePathAsString empties the buffer, so a Ref that failed to be
    // created yields "".
    std::string Native() const {
        KCFixedString<1023> s;
        return FM::GetNativePathAsString(ref, s);
    }
    // Owned by this object, and null until creation succeeds.
    KTPathType* ref = nullptr;
    // The creation result: 0 on success, otherwise the error code.
    int code = 0;
};

// Parent folders are created first because std::ofstream does not create them. Binary mode writes
// the bytes, such as shortcut contents, with no newline translation.
void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Each case gives the expected code and, on success, the native text. A failed case expects ""
// because its reference is null.
TEST(FMPathRef, CreateFromString) {
    // The native field holds backslash text, even where the input uses "/" or "." and ".."
    // elements.
    struct Case {
        const char* text;
        bool normalise;
        int code;
        const char* native;
    } cases[] = {
        {"C:/a/./b/../c", false, 0, R"(C:\a\c)"},
        {"C:/a/./b/../c", true, 0, R"(C:\a\c)"},
        {R"(C:\Program Files\x y)", false, 0, R"(C:\Program Files\x y)"},
        {R"(\\server\share\x)", false, 0, R"(\\server\share\x)"},
        {R"(C:\a\b\)", false, 0, R"(C:\a\b\.)"},  // a trailing separator leaves "."
        {"c:", false, eFMIncompletePath, ""},
        {R"(C:\)", false, eFMIncompletePath, ""},
        {R"(C:\a\..)", true, eFMIncompletePath, ""},
        {R"(\a)", false, eFMIncompletePath, ""},
        {R"(dir\file)", false, eFMIncompletePath, ""},
        {R"(\\server)", false, eFMIncompletePath, ""},
        {"C:\\a\xff", false, eFMTranslateFileNameFailed, ""},  // not UTF-8: refused, not changed
        {"C:\\a\xff", true, eFMTranslateFileNameFailed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own Ref, freed when the iteration ends.
        Ref r(c.text, c.normalise);
        EXPECT_EQ(r.code, c.code);
        // A reference must exist exactly when the code is 0.
        EXPECT_EQ(r.ref != nullptr, c.code == 0);
        EXPECT_EQ(r.Native(), c.native);
    }
}

TEST(FMPathRef, CreateFromNullOrEmptyText) {
    Ref keep("C:\\keep");
    // keep still owns the reference and disposes it, so the call below may only overwrite out and
    // must not free what it held.
    KTPathType* out = keep.ref;  // an output holding a reference is set to null first
    // The cast makes the call use the const char* overload rather than the std::string_view one.
    const int nullCode = FM::CreatePathRefFromString(static_cast<const char*>(nullptr), out, false);
    EXPECT_EQ(out, nullptr);
    out = keep.ref;
    const int emptyCode = FM::CreatePathRefFromString("", out, true);
    EXPECT_EQ(out, nullptr);
#if KV_BUILD == 15
    EXPECT_EQ(nullCode, eGenericErr);
    EXPECT_EQ(emptyCode, eGenericErr);
    // A default std::string_view has a null data pointer, and this form reports it as
    // eMemNullPointer.
    EXPECT_EQ(FM::CreatePathRefFromString(std::string_view(), out, false), eMemNullPointer);
    // The std::string_view form also turns "/" into "\".
    ASSERT_EQ(FM::CreatePathRefFromString(std::string_view("C:/x/y"), out, false), 0);
    EXPECT_EQ(FM::GetNativePathAsWstring(out), u"C:\\x\\y");
    FM::DisposePathRef(out);
#else
    // Other builds tell null text (eMemNullPointer) apart from empty text (eFMPathTooShort).
    EXPECT_EQ(nullCode, eMemNullPointer);
    EXPECT_EQ(emptyCode, eFMPathTooShort);
#endif
}

// CreatePathRef joins the relative text onto the base to make a new reference. Null or empty text
// gives a copy of the base. ".." climbing to the drive root is incomplete. A leading "/" is not
// read as a root.
TEST(FMPathRef, CreatePathRef) {
    struct Case {
        const char* base;
        const char* relative;
        int code;
        const char* native;
    } cases[] = {
        {R"(C:\a)", R"(b\c)", 0, R"(C:\a\b\c)"},
        {R"(C:\a)", "b/c", 0, R"(C:\a\b\c)"},
        {R"(C:\a\b)", R"(..\x)", 0, R"(C:\a\x)"},
        {R"(C:\a)", "", 0, R"(C:\a)"},
        {R"(C:\a)", nullptr, 0, R"(C:\a)"},
        {R"(C:\cache)", "/C/dir/a.xml", 0, R"(C:\cache\C\dir\a.xml)"},  // textual append
        {R"(C:\a)", "..", eFMIncompletePath, ""},
        {R"(C:\a)", "b\xC3", eFMTranslateFileNameFailed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + (c.relative ? c.relative : "null"));
        Ref base(c.base);
        KTPathType* out = nullptr;
        // out starts as null, and the base is a separate variable.
        EXPECT_EQ(FM::CreatePathRef(base.ref, c.relative, out), c.code);
        EXPECT_EQ(out != nullptr, c.code == 0);
        // With separate variables, the result is always a new object and never the base itself.
        EXPECT_NE(out, base.ref);
        EXPECT_EQ(base.Native(), c.base);  // the base is untouched
        KCFixedString<1023> s;
        // On failure out is null, so the buffer is emptied and compared with "".
        EXPECT_STREQ(FM::GetNativePathAsString(out, s), c.native);
        // out may be null here, which DisposePathRef accepts.
        FM::DisposePathRef(out);
    }
}

TEST(FMPathRef, CreatePathRefInPlaceAndNullBase) {
    KTPathType* ref = nullptr;
    ASSERT_EQ(FM::CreatePathRefFromString("C:\\a", ref, false), 0);
    KTPathType* same = ref;
    // Passing the same variable as base and output reuses the object instead of making a new one.
    ASSERT_EQ(FM::CreatePathRef(ref, "b", ref), 0);
    EXPECT_EQ(ref, same);  // worked on in place
    EXPECT_EQ(FM::GetNativePathAsWstring(ref), u"C:\\a\\b");
    // Going up to the drive root: the reference is freed and the output nulled.
    ASSERT_EQ(FM::CreatePathRef(ref, "../..", ref), eFMIncompletePath);
    EXPECT_EQ(ref, nullptr);

    Ref keep("C:\\keep");
    KTPathType* out = keep.ref;
    // Unlike CreatePathRefFromString, a null base returns early and leaves the output as it was.
    EXPECT_EQ(FM::CreatePathRef(nullptr, "x", out), eMemNullPointer);
    EXPECT_EQ(out, keep.ref);  // untouched
#if KV_BUILD == 15
    out = nullptr;
    // The relative text may also be a std::string_view, with "/" turned into "\".
    ASSERT_EQ(FM::CreatePathRef(keep.ref, std::string_view("x/y"), out), 0);
    EXPECT_EQ(FM::GetNativePathAsWstring(out), u"C:\\keep\\x\\y");
    FM::DisposePathRef(out);
#endif
    // The assignment drops the pointer to keep's reference, so keep's destructor stays its only
    // release.
    FM::DisposePathRef(out = nullptr);  // a null reference is left alone
    // Disposing null returns 0.
    EXPECT_EQ(FM::DisposePathRef(out), 0);
}

// Path texts live in KCFixedString<1023>: a longer path used to be cut silently, so that
// it named another file with code 0. Every creation refuses it with -1024 instead.
TEST(FMPathRef, PathTextsOver1023BytesAreRefused) {
    const std::string dir = "C:\\" + std::string(1000, 'd');  // 1003 bytes
    const std::string e2 = "\xC3\xA9";                       // "é", two bytes
    // Worked lengths: dir is 1003 bytes and "\" makes 1004, so 19 more bytes reach exactly 1023
    // and 20 reach 1024. The é case has 1004+18+2 = 1024. The separator case is 1023 as given, but
    // a reference keeps a last "." after a trailing separator, giving 1024. The ".." case is 1038
    // bytes, refused in both modes even though its normalised form would be 33 bytes.
    struct Case {
        std::string name;
        std::string text;
        int code;
    } cases[] = {
        {"1023 bytes", dir + "\\" + std::string(19, 'f'), 0},
        {"1024 bytes", dir + "\\" + std::string(20, 'f'), eFMPathTooLong},
        {"1026 bytes", dir + "\\" + std::string(22, 'f'), eFMPathTooLong},
        // byte 1023 inside a two-byte character: too long, not a translation failure
        {"1024 bytes, cut inside a character", dir + "\\" + std::string(18, 'f') + e2, eFMPathTooLong},
        {"1023 bytes ending in a separator", dir + "\\" + std::string(18, 'f') + "\\", eFMPathTooLong},
        {"long but normalised short", dir + "\\..\\" + std::string(30, 'f'), eFMPathTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool normalise : {false, true}) {
            // A non-null dummy that is never dereferenced. On failure the call must replace it
            // with null, or the dispose below would receive it.
            KTPathType* out = reinterpret_cast<KTPathType*>(1);
            EXPECT_EQ(FM::CreatePathRefFromString(c.text.c_str(), out, normalise), c.code);
            EXPECT_EQ(out != nullptr, c.code == 0);
            if (c.code == 0) {
                KCFixedString<1023> s;
                // GetPathAsString returns the text exactly as given, so an accepted path must come
                // back unchanged.
                EXPECT_EQ(std::string(FM::GetPathAsString(out, s)), c.text);
            }
            FM::DisposePathRef(out);
        }
        // Preset so that a refused normalisation can be seen to leave the output as it was.
        KCFixedString<1023> normal("unchanged");
#if KV_BUILD == 15
        const int normalised = FM::NormalizePathString(std::string_view(c.text), normal);
#else
        const int normalised = FM::NormalizePathString(c.text.c_str(), normal);
#endif
        // NormalizePathString checks the input size alone. The 1023-byte case ending in a
        // separator passes here, because only a reference adds the last ".".
        if (c.text.size() > 1023) {
            EXPECT_EQ(normalised, eFMPathTooLong);
            EXPECT_STREQ(normal.c_str(), "unchanged");
        } else {
            EXPECT_EQ(normalised, 0);
        }
    }

    // Appending past the limit: the output is null, an in-place base is freed.
    Ref base(dir.c_str());
    KTPathType* out = nullptr;
    // 1003 + 1 + 19 = 1023 bytes, accepted. The same base with 20 bytes appended, on the next
    // call, is 1024.
    EXPECT_EQ(FM::CreatePathRef(base.ref, std::string(19, 'f').c_str(), out), 0);
    FM::DisposePathRef(out);
    EXPECT_EQ(FM::CreatePathRef(base.ref, std::string(20, 'f').c_str(), out), eFMPathTooLong);
    EXPECT_EQ(out, nullptr);
    KTPathType* work = nullptr;
    ASSERT_EQ(FM::CreatePathRefFromString(dir.c_str(), work, false), 0);
    // 1003 + 1 + 100 + 4 + 30 = 1138 bytes. This is refused even though ".." would shorten it.
    // With the in-place work reference freed and nulled, nothing is left to dispose.
    EXPECT_EQ(FM::CreatePathRef(work, (std::string(100, 'x') + "\\..\\" + std::string(30, 'y')).c_str(), work),
              eFMPathTooLong);
    EXPECT_EQ(work, nullptr);

    // A new extension that would pass the limit leaves the path as it was.
    Ref full((dir + "\\" + std::string(15, 'f') + ".txt").c_str());
    // 1003 + 1 + 15 + ".txt" = 1023 bytes, the largest accepted.
    ASSERT_EQ(full.code, 0);
    EXPECT_EQ(FM::ChangeExtension(full.ref, "xml"), 0);
    // "xmlx" would make 1024 bytes. The path keeps the ".xml" set by the previous call.
    EXPECT_EQ(FM::ChangeExtension(full.ref, "xmlx"), eFMPathTooLong);
    EXPECT_EQ(full.Native(), dir + "\\" + std::string(15, 'f') + ".xml");
}

// A text cut at a fixed capacity used to end in the middle of a UTF-8 character (a leaf
// of 128 "é" became 255 bytes ending in a lone 0xC3). Cuts fall on character boundaries.
TEST(FMPathRef, CutTextsStayWellFormed) {
    // 128 two-byte characters make 256 bytes, one more than a KCFixedString<255> holds.
    std::string e128;
    for (int i = 0; i < 128; ++i) e128 += "\xC3\xA9";  // 256 bytes
    std::string e3;
    for (int i = 0; i < 100; ++i) e3 += "\xE2\x82\xAC";  // "€" x 100, 300 bytes
    // 3 + 300 = 303 bytes, so the parent directory text does not fit in 255 bytes either.
    const std::string parent = "C:\\" + e3;
    Ref leaf(("C:\\a\\" + e128).c_str());
    Ref child((parent + "\\x.txt").c_str());
    ASSERT_EQ(leaf.code, 0);
    ASSERT_EQ(child.code, 0);

    // All three calls share one buffer. Each result is copied into its case's std::string as the
    // array element is built, before the next call overwrites it.
    KCFixedString<255> out;
    struct Case {
        const char* name;
        std::string got;
        std::string whole;
    } cases[] = {
        {"leaf", FM::GetLeaf(leaf.ref, out), e128},
        {"base", FM::GetBase(leaf.ref, out), e128},
        {"parent directory", FM::GetParentDirectory(child.ref, out), parent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string wide;
        // Converting to UTF-16 fails on a lone lead byte, so this checks that the cut fell between
        // characters.
        EXPECT_TRUE(kvplat::Utf8ToUtf16(c.got, wide)) << "malformed UTF-8";
        EXPECT_EQ(c.whole.compare(0, c.got.size(), c.got), 0) << "not the start of the text";
        // Worked bounds: the leaf keeps 127 é = 254 bytes, since 255 would split a character. The
        // parent keeps "C:\" plus 84 "€" = 3 + 252 = 255 bytes. A three-byte character can lose up
        // to two bytes, hence 253.
        EXPECT_GE(c.got.size(), 253u);  // as much as fits whole
        EXPECT_LE(c.got.size(), 255u);
    }
}

TEST(FMPathRef, TextsAndParts) {
    // The posix form puts the drive letter after "/" and writes a share with three slashes.
    // ".profile" has an empty base and extension "profile". The parent of a drive-level item keeps
    // its separator ("C:\").
    struct Case {
        const char* path;
        const char* posix;
        const char* leaf;
        const char* base;
        const char* extension;
        const char* parent;
    } cases[] = {
        {R"(C:\a\b.txt)", "/C/a/b.txt", "b.txt", "b", "txt", R"(C:\a)"},
        {R"(C:\a b\c)", "/C/a b/c", "c", "c", "", R"(C:\a b)"},
        {R"(C:\x\a.b.txt)", "/C/x/a.b.txt", "a.b.txt", "a.b", "txt", R"(C:\x)"},
        {R"(C:\x\.profile)", "/C/x/.profile", ".profile", "", "profile", R"(C:\x)"},
        {R"(C:\a)", "/C/a", "a", "a", "", R"(C:\)"},
        {R"(\\srv\share\f.xml)", "///srv/share/f.xml", "f.xml", "f", "xml", R"(\\srv\share)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Ref r(c.path);
        ASSERT_EQ(r.code, 0);
        // Full path texts get 1023 bytes and single parts 255.
        KCFixedString<1023> own, posix;
        KCFixedString<255> leaf, base, ext, parent;
        EXPECT_STREQ(FM::GetPathAsString(r.ref, own), c.path);
        EXPECT_STREQ(FM::GetPathAsPosixString(r.ref, posix), c.posix);
        EXPECT_STREQ(FM::GetLeaf(r.ref, leaf), c.leaf);
        EXPECT_STREQ(FM::GetBase(r.ref, base), c.base);
        EXPECT_STREQ(FM::GetExtension(r.ref, ext), c.extension);
        EXPECT_STREQ(FM::GetParentDirectory(r.ref, parent), c.parent);
    }

    // A null reference empties the outputs, except the own text and the extension.
    KCFixedString<1023> own("old"), native("old"), posix("old");
    KCFixedString<255> leaf("old"), base("old"), ext("old"), parent("old");
    FM::GetPathAsString(nullptr, own);
    FM::GetNativePathAsString(nullptr, native);
    FM::GetPathAsPosixString(nullptr, posix);
    FM::GetLeaf(nullptr, leaf);
    FM::GetBase(nullptr, base);
    FM::GetExtension(nullptr, ext);
    FM::GetParentDirectory(nullptr, parent);
    EXPECT_STREQ(own.c_str(), "old");
    EXPECT_STREQ(ext.c_str(), "old");
    EXPECT_TRUE(native.empty() && posix.empty() && leaf.empty() && base.empty() && parent.empty());
    // The UTF-16 form of a null reference is an empty string.
    EXPECT_TRUE(FM::GetNativePathAsWstring(nullptr).empty());

    // Texts longer than the output are cut; the UTF-16 text is not.
    std::string longName = "C:\\" + std::string(300, 'n');
    // 3 + 300 = 303 bytes: the 300-byte leaf is cut to 255 bytes, and all ASCII, any cut is whole.
    Ref r(longName.c_str());
    KCFixedString<255> cut;
    EXPECT_EQ(std::string(FM::GetLeaf(r.ref, cut)), std::string(255, 'n'));
    // All 303 UTF-16 units are kept.
    EXPECT_EQ(FM::GetNativePathAsWstring(r.ref).size(), 303u);
}

// A leading "." in the new extension is dropped. Empty text removes the extension with its dot.
// Null text leaves the path as it was. A path with no extension gets one added.
TEST(FMPathRef, ChangeExtension) {
    struct Case {
        const char* path;
        const char* extension;
        const char* result;
    } cases[] = {
        {R"(C:\a\b.txt)", "xml", R"(C:\a\b.xml)"}, {R"(C:\a\b.txt)", ".xml", R"(C:\a\b.xml)"},
        {R"(C:\a\b.txt)", "", R"(C:\a\b)"},        {R"(C:\a\b)", "txt", R"(C:\a\b.txt)"},
        {R"(C:\a\b.txt)", nullptr, R"(C:\a\b.txt)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Ref r(c.path);
        EXPECT_EQ(FM::ChangeExtension(r.ref, c.extension), 0);
        EXPECT_EQ(r.Native(), c.result);
    }
    // A null reference is not an error here and returns 0.
    EXPECT_EQ(FM::ChangeExtension(nullptr, "txt"), 0);
}

TEST(FMPathRef, NormalizeAndUnNormalize) {
    // The directory root.DriveC() is what "C:\" paths reach for the rest of this test.
    kvtest::ScopedSystemRoot root;
    fs::create_directories(root.DriveC() / "Program Files");
    struct Case {
        std::string text;
        int code;
        std::string out;  // "=" for the text itself
    } cases[] = {
        {R"(C:\Program Files)", 0, "="},        // exists: the long form is the text
        {"C:/Program Files/./", 0, "="},         // separators and dots are left to the caller
        {R"(C:\Nothing\There)", 0, "="},        // nothing there: only re-encoded
        {R"(C:\Donn)" "\xC3\xA9" "es", 0, "="},
        {"C:\\a\xff", eFMTranslateFileNameFailed, "unchanged"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Preset so that a refusal can be seen to leave the output untouched.
        KCFixedString<1023> out("unchanged");
        EXPECT_EQ(FM::NormalizePathString(c.text.c_str(), out), c.code);
        // "=" expands to the input text itself.
        EXPECT_EQ(std::string(out.c_str()), c.out == "=" ? c.text : c.out);
    }

    // An existing path whose long form needs more than 260 characters is refused.
    std::string longDir = "C:\\" + std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\" + std::string(30, 'c');
    // 3 + 120 + 1 + 120 + 1 + 30 = 275 characters: over 260 but well under the 1023-byte limit.
    fs::create_directories(root.DriveC() / std::string(120, 'a') / std::string(120, 'b') / std::string(30, 'c'));
    KCFixedString<1023> out("unchanged");
    EXPECT_EQ(FM::NormalizePathString(longDir.c_str(), out), eFMPathTooLong);
    EXPECT_STREQ(out.c_str(), "unchanged");
    KTPathType* ref = nullptr;
    // Creating with normalisation fails the same way and leaves the reference null.
    EXPECT_EQ(FM::CreatePathRefFromString(longDir.c_str(), ref, true), eFMPathTooLong);
    EXPECT_EQ(ref, nullptr);
    // Without normalisation only the 1023-byte limit applies, and 275 bytes pass.
    ASSERT_EQ(FM::CreatePathRefFromString(longDir.c_str(), ref, false), 0);  // without: fine
    FM::DisposePathRef(ref);

    // UnNormalizePathString strips the "\\?\" prefix in either separator style and keeps that
    // style. Text without the prefix, including a share path, is left alone.
    struct Un {
        const char* in;
        const char* out;
    } un[] = {{R"(\\?\C:\a)", R"(C:\a)"}, {"//?/C:/a", "C:/a"}, {R"(C:\a)", R"(C:\a)"}, {R"(\\server\x)", R"(\\server\x)"}};
    for (const auto& c : un) {
        SCOPED_TRACE(c.in);
        KCFixedString<1023> t(c.in);
        EXPECT_EQ(FM::UnNormalizePathString(t), 0);
        EXPECT_STREQ(t.c_str(), c.out);
    }
}

// Extensions compare case-insensitively and null equals empty. A differing length still makes them
// differ, as "bundle" and "bundles" or "txt" and "tx" show.
TEST(FMPathRef, Comparisons) {
    struct Ext {
        const char* a;
        const char* b;
        bool same;
    } exts[] = {
        {"TXT", "txt", true},      {"bundle", "bundles", false}, {nullptr, "", true},
        {"abcdefghijklmnopX", "ABCDEFGHIJKLMNOpY", true},  // only the first 15 count
        {"txt", "tx", false},
    };
    for (const auto& c : exts) {
        SCOPED_TRACE(c.a ? c.a : "null");
        EXPECT_EQ(FM::IsSameExtension(c.a, c.b), c.same);
    }

    struct Rel {
        const char* a;
        const char* b;
        bool samePath;
        // Containment includes the path itself: every pair with samePath true also has contained
        // true.
        bool contained;  // b in a
    } rels[] = {
        {R"(C:\a)", "C:/a", true, true},
        {R"(C:\a)", R"(C:\A)", false, false},  // exact, case-sensitive
        {R"(C:\a)", R"(C:\a\b)", false, true},
        {R"(C:\a\b)", R"(C:\a)", false, false},
        {R"(C:\a)", R"(C:\ab)", false, false},
        {R"(C:\a)", R"(D:\a\b)", false, false},
        // A folder path ending in a separator carries a last "." element, which names the
        // folder itself: it used to make the folder contain nothing.
        {R"(C:\dir\)", R"(C:\dir\x.txt)", false, true},
        {R"(C:\dir\)", R"(C:\dir)", true, true},
        {R"(C:\dir)", R"(C:\dir\)", true, true},
        {R"(C:\dir\)", R"(C:\dirx\y)", false, false},
        // A network share is part of the root: ".." does not lead into another share.
        {R"(\\srv\share)", R"(\\srv\share\..\other\x)", false, true},
        {R"(\\srv\other)", R"(\\srv\share\..\other\x)", false, false},
    };
    // Each pair is checked both ways round, for equality and for b inside a. Containment works on
    // whole elements, so C:\ab is not inside C:\a.
    for (const auto& c : rels) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        Ref a(c.a), b(c.b);
        EXPECT_EQ(FM::IsSamePath(a.ref, b.ref), c.samePath);
        EXPECT_EQ(FM::IsPathContained(a.ref, b.ref), c.contained);
    }
    Ref a("C:\\a");
    // A null reference on either side answers false rather than failing.
    EXPECT_FALSE(FM::IsSamePath(a.ref, nullptr));
    EXPECT_FALSE(FM::IsPathContained(nullptr, a.ref));
}

// The result uses backslashes and climbs with ".." for each start element past the shared part.
// Example: C:\a\b\c to C:\a\x\y shares C:\a, climbs past c and b, then adds x\y. On another drive
// the target's full text is returned.
TEST(FMPathRef, RelativeDifference) {
    struct Case {
        const char* start;
        const char* target;
        const char* result;
    } cases[] = {
        {R"(C:\a\b)", R"(C:\a\b\c\d)", R"(c\d)"},
        {R"(C:\a\b\c)", R"(C:\a\x\y)", R"(..\..\x\y)"},
        // Regression: characters were compared, so C:\a\b to C:\a\bc\d gave c\d, a folder
        // inside b; the elements differ, so the way goes up first.
        {R"(C:\a\b)", R"(C:\a\bc\d)", R"(..\bc\d)"},
        {R"(C:\a\b\c)", R"(C:\a)", R"(..\..)"},
        {R"(C:\a\b)", R"(C:\a\b)", ""},
        {R"(C:\a\b\)", R"(C:\a\b\c)", "c"},  // the "." of a trailing separator is no step
        {R"(C:\a)", R"(D:\b)", R"(D:\b)"},   // different drives: no relative way
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " -> " + c.target);
        Ref a(c.start), b(c.target);
        // Preset to "old" to show that equal paths overwrite it with an empty text.
        KCFixedString<1023> out("old");
        EXPECT_EQ(FM::GetRelativeDifference(a.ref, b.ref, out), 0);
        EXPECT_STREQ(out.c_str(), c.result);
    }
    Ref a("C:\\a");
    KCFixedString<1023> out("old");
    // A null target returns eMemNullPointer and also empties the output.
    EXPECT_EQ(FM::GetRelativeDifference(a.ref, nullptr, out), eMemNullPointer);
    EXPECT_TRUE(out.empty());
}

TEST(FMPathRef, FileSystemQuestions) {
    kvtest::ScopedSystemRoot root;
    WriteFile(root.DriveC() / "d" / "f.bin", "12345");
    WriteFile(root.DriveC() / "d" / "app.EXE", "x");
    // missing names a path that is never created.
    Ref file("C:\\d\\f.bin"), folder("C:\\d"), missing("C:\\d\\none"), app("C:\\d\\app.EXE");

    EXPECT_TRUE(FM::IsValid(file.ref));
    EXPECT_FALSE(FM::IsValid(nullptr));
    EXPECT_TRUE(FM::DoesFileExist(file.ref));
    // DoesFileExist answers true for a folder as well, while IsFile and IsFolder tell the two
    // apart.
    EXPECT_TRUE(FM::DoesFileExist(folder.ref));
    EXPECT_FALSE(FM::DoesFileExist(missing.ref));
    EXPECT_FALSE(FM::DoesFileExist(nullptr));
    EXPECT_TRUE(FM::IsFile(file.ref));
    EXPECT_FALSE(FM::IsFile(folder.ref));
    EXPECT_FALSE(FM::IsFile(missing.ref));
    EXPECT_TRUE(FM::IsFolder(folder.ref));
    EXPECT_FALSE(FM::IsFolder(file.ref));

    Ref other("C:/d/../d/f.bin");
    // The texts differ, but both resolve to the same file on disk.
    EXPECT_TRUE(FM::IsSameFile(file.ref, other.ref));
    EXPECT_FALSE(FM::IsSameFile(file.ref, folder.ref));
    EXPECT_FALSE(FM::IsSameFile(file.ref, missing.ref));

    // Preset to 99 to show that failures reset the value to 0.
    unsigned long long size = 99;
    EXPECT_EQ(FM::GetFileSizeFromPathRef(file.ref, size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(FM::GetFileSizeFromPathRef(folder.ref, size), eFMIsNotAFile);
    EXPECT_EQ(size, 0u);
    // A null reference reports eFMIsNotAFile here, not eMemNullPointer as the time query does.
    EXPECT_EQ(FM::GetFileSizeFromPathRef(nullptr, size), eFMIsNotAFile);

    // A whole number of seconds since the epoch, set on the file through the file clock, so the
    // reported seconds can be compared exactly.
    const auto when = std::chrono::sys_seconds(std::chrono::seconds(1700000000));
    fs::last_write_time(root.DriveC() / "d" / "f.bin", std::chrono::file_clock::from_sys(when));
    long long time = 99;
    EXPECT_EQ(FM::GetFileLastWriteTimeFromPathRef(file.ref, time), 0);
    EXPECT_EQ(time, 1700000000);
    EXPECT_EQ(FM::GetFileLastWriteTimeFromPathRef(nullptr, time), eMemNullPointer);
    // Windows reports 2 for a missing file, which the conversion table does not list.
    EXPECT_EQ(FM::GetFileLastWriteTimeFromPathRef(missing.ref, time), eGenericErr);
    // The output is zeroed on failure.
    EXPECT_EQ(time, 0);

    int perms = -1;
    EXPECT_EQ(FM::GetPermissions(file.ref, perms), 0);
    // Octal POSIX-style bits: read and write for owner, group and others. An extension such as
    // ".EXE", even in capitals, adds the execute bits (0777).
    EXPECT_EQ(perms, 0666);
    EXPECT_EQ(FM::GetPermissions(app.ref, perms), 0);
    EXPECT_EQ(perms, 0777);
    EXPECT_EQ(FM::GetPermissions(missing.ref, perms), eFMFileNotFound);
    EXPECT_EQ(FM::GetPermissions(nullptr, perms), eFMFileNotFound);

    bool locked = true;
    EXPECT_EQ(FM::IsLocked(file.ref, locked), 0);
    EXPECT_FALSE(locked);
    // Taking away owner write makes the file read-only, which counts as locked and removes the
    // write bits (0444).
    fs::permissions(root.DriveC() / "d" / "f.bin", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(FM::IsLocked(file.ref, locked), 0);
    EXPECT_TRUE(locked);
    EXPECT_EQ(FM::GetPermissions(file.ref, perms), 0);
    EXPECT_EQ(perms, 0444);
    // A missing file resets locked to false. A null reference gives eMemNullPointer here, whereas
    // GetPermissions gives eFMFileNotFound.
    EXPECT_EQ(FM::IsLocked(missing.ref, locked), eFMFileNotFound);
    EXPECT_FALSE(locked);
    EXPECT_EQ(FM::IsLocked(nullptr, locked), eMemNullPointer);
}

TEST(FMPathRef, FileSystemErrorTable) {
    struct Case {
        unsigned long value;
        int code;
    } table[] = {
        {0, 0},   {3, eFMPermissionErr},   {4, eFMPermissionErr},     {5, eFMIOError},
        {6, eFMFileNotFound}, {7, eFMFileNotFound}, {8, eFMBusyErr},  {9, eFMFileAllreadyExists},
        {10, eFMFileNotEmpty}, {11, eFMIsAFolder},  {12, eFMDiskFull}, {13, eMemOutOfMemory},
        {14, eMemOutOfMemory}, {2, eGenericErr},   {32, eGenericErr},  {183, eGenericErr},
    };
    // Each listed number maps to its code, and any unlisted number falls back to eGenericErr.
    for (const auto& c : table) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FM::ConvertFileSystemError(c.value), c.code);
    }

    // The table applies to the numbers that the file system reports to the functions.
    kvtest::ScopedSystemRoot root;
    WriteFile(root.DriveC() / "f.txt", "x");
    Ref file("C:\\f.txt");
    // after is how many file queries succeed before the injected one fails. For the size call,
    // that first query is its IsFile check.
    struct Injected {
        const char* name;
        uint32_t error;
        int after;
        // Captureless lambdas convert to this plain function pointer.
        int (*call)(KTPathType*);
        int code;
    } injected[] = {
        {"time, access denied", kvplat::kErrAccessDenied, 0,
         [](KTPathType* r) { long long t; return FM::GetFileLastWriteTimeFromPathRef(r, t); }, eFMIOError},
        {"time, unlisted", kvplat::kErrSharingViolation, 0,
         [](KTPathType* r) { long long t; return FM::GetFileLastWriteTimeFromPathRef(r, t); }, eGenericErr},
        {"size, too many open files", kvplat::kErrTooManyOpenFiles, 1,  // after IsFile
         [](KTPathType* r) { unsigned long long s; return FM::GetFileSizeFromPathRef(r, s); }, eFMPermissionErr},
        {"lock status, access denied", kvplat::kErrAccessDenied, 0,
         [](KTPathType* r) { bool l; return FM::IsLocked(r, l); }, eFMIOError},
        // the attribute query goes through the Windows conversion instead
        {"lock attributes, sharing violation", kvplat::kErrSharingViolation, 1,
         [](KTPathType* r) { bool l; return FM::IsLocked(r, l); }, -2014},
        {"permissions, access denied", kvplat::kErrAccessDenied, 0,
         [](KTPathType* r) { int p; return FM::GetPermissions(r, p); }, eFMIOError},
    };
    for (const auto& c : injected) {
        SCOPED_TRACE(c.name);
        // Exactly one query fails with the given number. The expected codes show that most calls
        // pass it through the conversion table above, while the lock attribute query does not.
        kvplat::TestFailNextFileQueries(c.error, 1, c.after);
        EXPECT_EQ(c.call(file.ref), c.code);
        // Injection is switched off after each case, so later cases and tests see real results.
        // The EXPECT before it is non-fatal, so this always runs.
        kvplat::TestFailNextFileQueries(0, 0);
    }
}

// Shortcuts written by Windows whose targets lie on a network share (reached through the
// drive map) or are written with environment variables resolve to those targets.
TEST(FMPathRef, ShortcutsToSharesAndEnvironmentPaths) {
    using namespace kvtest::lnk;
    kvtest::ScopedSystemRoot root;
    // Files under root.path()/"unc" are what "\\srv\share" paths reach, as the existence check on
    // the resolved target shows.
    WriteFile(root.path() / "unc" / "srv" / "share" / "dir" / "a.txt", "on the share");
    WriteFile(root.DriveC() / "data" / "b.txt", "in a variable's folder");
    // The variable must be set before resolving, so that %KV_LNK_DIR% expands to C:\data.
    kvplat::SetEnvironmentVariable(u"KV_LNK_DIR", u"C:\\data");
    struct Case {
        const char* link;
        std::string bytes;
        const char* target;
    } cases[] = {
        {"C:\\links\\share.lnk",
         Header(kHasLinkInfo | kIsUnicode) + NetworkInfo("\\\\srv\\share", "dir\\a.txt") + Terminal(),
         "\\\\srv\\share\\dir\\a.txt"},
        {"C:\\links\\variable.lnk",
         Header(kHasExpString | kIsUnicode) + EnvironmentBlock("%KV_LNK_DIR%\\b.txt", u"%KV_LNK_DIR%\\b.txt") +
             Terminal(),
         "C:\\data\\b.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // substr(3) drops "C:\", giving e.g. "links\share.lnk". The backslashes become "/" so the
        // std::filesystem path forms subfolders under DriveC().
        std::string host = std::string(c.link).substr(3);
        std::replace(host.begin(), host.end(), '\\', '/');
        WriteFile(root.DriveC() / host, c.bytes);
        Ref link(c.link);
        KTPathType* resolved = nullptr;
        ASSERT_EQ(FM::ResolveFileSystemLink(link.ref, resolved), 0);
        KCFixedString<1023> text;
        EXPECT_STREQ(FM::GetNativePathAsString(resolved, text), c.target);
        // The resolved target must also exist on disk, not just match as text.
        EXPECT_TRUE(FM::DoesFileExist(resolved));
        FM::DisposePathRef(resolved);
    }
}

TEST(FMPathRef, Shortcuts) {
    kvtest::ScopedSystemRoot root;
    WriteFile(root.DriveC() / "App" / "app.exe", "program");
    WriteFile(root.DriveC() / "plain.txt", "x");
    fs::create_directories(root.DriveC() / "links");
    // The extension comes without its dot.
    EXPECT_STREQ(FM::GetWinShortcutExtension().c_str(), "lnk");

    Ref target("C:\\App\\app.exe");
    KTPathType* link = nullptr;
    ASSERT_EQ(FM::CreatePathRefFromString("C:\\links\\app", link, false), 0);
    // The shortcut stores the target and the argument text "-x 1". The link reference is updated
    // in place to carry the added ".lnk".
    ASSERT_EQ(FM::CreateFileSystemLink(target.ref, eOpenOrCreate, link, "-x 1"), 0);
    KCFixedString<1023> text;
    EXPECT_STREQ(FM::GetNativePathAsString(link, text), "C:\\links\\app.lnk");  // ".lnk" added
    EXPECT_TRUE(fs::is_regular_file(root.DriveC() / "links" / "app.lnk"));
    EXPECT_TRUE(FM::IsWinShortcut(link));
    EXPECT_TRUE(FM::IsFileSystemLink(link));

    KTPathType* resolved = nullptr;
    ASSERT_EQ(FM::ResolveFileSystemLink(link, resolved), 0);
    // The resolved reference is a new object that the caller disposes.
    EXPECT_TRUE(FM::IsSamePath(resolved, target.ref));
    FM::DisposePathRef(resolved);
    // The shortcut is found from its name without ".lnk" as well.
    Ref bare("C:\\links\\app");
    // ResolveWinShortcut also tries the name with ".lnk" added when the bare name is given.
    ASSERT_EQ(FM::ResolveWinShortcut(bare.ref, resolved), 0);
    EXPECT_TRUE(FM::IsSamePath(resolved, target.ref));
    FM::DisposePathRef(resolved);
    EXPECT_FALSE(FM::IsWinShortcut(bare.ref));  // but it is no shortcut itself

    Ref plain("C:\\plain.txt"), missing("C:\\links\\none.lnk"), upper("C:\\links\\APP.LNK");
    // An existing file that is not a shortcut gives eFMIsNoAFileSystemLink.
    EXPECT_EQ(FM::ResolveFileSystemLink(plain.ref, resolved), eFMIsNoAFileSystemLink);
    EXPECT_EQ(FM::ResolveWinShortcut(missing.ref, resolved), eFMFileNotFound);
    EXPECT_EQ(FM::ResolveWinShortcut(nullptr, resolved), eMemNullPointer);
    // After the failures, the output is left null.
    EXPECT_EQ(resolved, nullptr);
    fs::copy_file(root.DriveC() / "links" / "app.lnk", root.DriveC() / "links" / "APP.LNK");
    // The copy is byte for byte the same shortcut, so the rejection comes from the extension text
    // alone.
    EXPECT_FALSE(FM::IsWinShortcut(upper.ref));  // the extension is compared exactly

    WriteFile(root.DriveC() / "links" / "bad.lnk", "not a shortcut");
    Ref bad("C:\\links\\bad.lnk");
    // A ".lnk" name with content that is not a shortcut is rejected as well, so both the name and
    // the content are checked.
    EXPECT_FALSE(FM::IsWinShortcut(bad.ref));
    EXPECT_EQ(FM::ResolveWinShortcut(bad.ref, resolved), eGenericErr);

    KTPathType* nowhere = nullptr;
    // Creating the reference only handles text, so it succeeds even though the folder C:\no\such
    // does not exist.
    ASSERT_EQ(FM::CreatePathRefFromString("C:\\no\\such\\x.lnk", nowhere, false), 0);
    // Writing the shortcut into a missing folder fails with eGenericErr.
    EXPECT_EQ(FM::CreateFileSystemLink(target.ref, eOpenOrCreate, nowhere, nullptr), eGenericErr);
    EXPECT_EQ(FM::CreateFileSystemLink(nullptr, eOpenOrCreate, nowhere, nullptr), eMemNullPointer);
    FM::DisposePathRef(nowhere);
    // link was made without Ref, so it is freed by hand.
    FM::DisposePathRef(link);
}

}  // namespace
