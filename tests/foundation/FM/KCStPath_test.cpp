// Tests of the path value and its cache-file and absolute-or-relative variants.
#include "foundation/FM/KCStPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/Drives.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kvKorvel;
using FM::KCStPath;

// Returns the path text as std::string, so EXPECT_EQ can compare it with literals.
std::string Text(const KCStPath& p) { return p.GetPathString().c_str(); }

// Creates any missing parent folders, then writes the bytes in binary mode so that no newline
// translation happens.
void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Each row gives the expected GetError code and text. A code of 0 means valid, and every invalid
// row expects empty text.
TEST(KCStPath, ConstructionAndValidity) {
    struct Case {
        const char* name;
        KCStPath path;
        int code;
        const char* text;
    };
    Case cases[] = {
        {"default", KCStPath(), eFMIllegalPathRef, ""},
        {"null text", KCStPath(static_cast<const char*>(nullptr), true), eFMIllegalPathRef, ""},
        {"empty text", KCStPath("", false), eFMIllegalPathRef, ""},
        {"drive root", KCStPath("C:\\", false), eFMIncompletePath, ""},
        {"drive root normalised", KCStPath("C:\\", true), eFMIncompletePath, ""},
        {"text", KCStPath("C:/a/./b", false), 0, "C:\\a\\b"},
        {"parent and part", KCStPath(KCStPath("C:\\a", false), "b/c"), 0, "C:\\a\\b\\c"},
        {"invalid parent", KCStPath(KCStPath("C:\\", false), "b"), eFMIllegalPathRef, ""},
        {"reference", KCStPath(KCStPath("C:\\a", false).GetPathRef(), "x"), 0, "C:\\a\\x"},
    };
    // For each case, IsValid and a non-null reference both hold exactly when the code is 0. The
    // cached text and the live text must agree.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.path.GetError(), c.code);
        EXPECT_EQ(c.path.IsValid(), c.code == 0);
        EXPECT_STREQ(c.path.GetCachedPathString().c_str(), c.text);
        EXPECT_EQ(Text(c.path), c.text);
        EXPECT_EQ(c.path.GetPathRef() != nullptr, c.code == 0);
    }

    KCStPath owner("C:\\a", false);
    KCStPath fromRef(owner.GetPathRef(), "b");
    EXPECT_EQ(Text(fromRef), "C:\\a\\b");
    // The path built from owner's reference holds a reference of its own, distinct from owner's.
    EXPECT_NE(fromRef.GetPathRef(), owner.GetPathRef());  // a reference of its own
    KCStPath badRef(static_cast<KTPathType*>(nullptr), "b");
    EXPECT_EQ(badRef.GetError(), eFMIllegalPathRef);
#if KV_BUILD == 15
    // Built only when KV_BUILD is 15. The string_view constructors behave like the char* ones, and
    // an empty view is invalid.
    KCStPath view(std::string_view("C:/v/w"), false);
    EXPECT_EQ(Text(view), "C:\\v\\w");
    EXPECT_EQ(KCStPath(std::string_view(), true).GetError(), eFMIllegalPathRef);
    KCStPath copyOfRef(owner.GetPathRef());
    EXPECT_TRUE(copyOfRef == owner);
    EXPECT_EQ(Text(KCStPath(owner.GetPathRef(), std::string_view("x/y"))), "C:\\a\\x\\y");
#endif
}

TEST(KCStPath, ChangingThePath) {
    KCStPath p("C:\\a\\b", false);
    // Append resolves "..": C:\a\b becomes C:\a, and "x/y/../z" then gives C:\a\x\z.
    p.Append("..");
    EXPECT_EQ(Text(p), "C:\\a");
    p.Append("x/y/../z");
    EXPECT_EQ(Text(p), "C:\\a\\x\\z");
    EXPECT_EQ(p.GetError(), 0);
    p.Append("../../..");  // up to the drive root: no valid path
    EXPECT_EQ(p.GetError(), eFMIncompletePath);
    EXPECT_EQ(p.GetPathRef(), nullptr);
    EXPECT_STREQ(p.GetCachedPathString().c_str(), "");
    // Once a path is invalid, Append does not bring it back; the code changes to
    // eFMIllegalPathRef.
    p.Append("x");
    EXPECT_EQ(p.GetError(), eFMIllegalPathRef);

    KCStPath file("C:\\a\\b.txt", false);
    // ExtendLeafName appends to the whole leaf, extension included.
    file.ExtendLeafName("_old");
    EXPECT_EQ(Text(file), "C:\\a\\b.txt_old");
    // ChangeExtension replaces the text after the last dot, "txt_old", so the leaf becomes b.xml.
    EXPECT_EQ(file.ChangeExtension("xml"), 0);
    EXPECT_EQ(Text(file), "C:\\a\\b.xml");
    EXPECT_STREQ(file.GetCachedPathString().c_str(), "C:\\a\\b.xml");
    // A renamed leaf that the 255-byte relative text cannot hold used to be cut to another
    // name with code 0 (or inside a character).
    KCStPath longLeaf(("C:\\a\\" + std::string(248, 'n')).c_str(), false);
    KCStPath fits(longLeaf);
    fits.ExtendLeafName("_old");  // 3 + 248 + 4 = 255 bytes
    EXPECT_EQ(Text(fits), "C:\\a\\" + std::string(248, 'n') + "_old");
    KCStPath over(longLeaf);
    // "_olds" makes the relative text 256 bytes, so the path fails with eFMPathTooLong and drops
    // its reference.
    over.ExtendLeafName("_olds");
    EXPECT_EQ(over.GetError(), eFMPathTooLong);
    EXPECT_EQ(over.GetPathRef(), nullptr);
#if KV_BUILD == 15
    KCStPath dll("C:\\x\\Foo.bundle\\Contents\\Win64\\Foo.dll", false);
    // AppendUpLevels(n) removes n trailing elements. Zero leaves the path unchanged, and three
    // removes Foo.dll, Win64 and Contents.
    dll.AppendUpLevels(0);
    EXPECT_EQ(Text(dll), "C:\\x\\Foo.bundle\\Contents\\Win64\\Foo.dll");
    dll.AppendUpLevels(3);
    EXPECT_EQ(Text(dll), "C:\\x\\Foo.bundle");
    dll.Append(std::string_view("Contents"));
    EXPECT_EQ(Text(dll), "C:\\x\\Foo.bundle\\Contents");
#endif

    // Clear returns the path to the default invalid state.
    file.Clear();
    EXPECT_EQ(file.GetError(), eFMIllegalPathRef);
    EXPECT_EQ(file.GetPathRef(), nullptr);

    // TakeOver adopts a reference, valid or not.
    KTPathType* ref = nullptr;
    ASSERT_EQ(FM::CreatePathRefFromString("C:\\t", ref, false), 0);
    file.TakeOver(ref);
    // TakeOver keeps the very pointer it is given, not a copy of it.
    EXPECT_EQ(file.GetPathRef(), ref);
    EXPECT_TRUE(file.IsValid());
    EXPECT_EQ(Text(file), "C:\\t");
    // A reference holding only "C:", with no root, is adopted but reports eFMIllegalPathRef.
    KTPathType* invalid = new KTPathType{kvplat::WinPath(u"C:")};
    file.TakeOver(invalid);  // owned and freed later
    EXPECT_EQ(file.GetError(), eFMIllegalPathRef);
    EXPECT_FALSE(file.IsValid());
}

TEST(KCStPath, ReadingThePath) {
    KCStPath p("C:\\My Files\\a b.txt", false);
    // The base drops the extension, and the extension comes without its dot.
    EXPECT_STREQ(p.GetLeaf().c_str(), "a b.txt");
    EXPECT_STREQ(p.GetBase().c_str(), "a b");
    EXPECT_STREQ(p.GetExtension().c_str(), "txt");
    EXPECT_STREQ(p.GetParentDirectory().c_str(), "C:\\My Files");
    // The POSIX form turns the drive letter into a first folder: /C/...
    EXPECT_STREQ(p.GetPosixPathString().c_str(), "/C/My Files/a b.txt");
    EXPECT_STREQ(p.GetNativePathString().c_str(), "C:\\My Files\\a b.txt");
#if KV_BUILD == 15
    // In the file URL, spaces are escaped as %20.
    EXPECT_STREQ(p.GetFileURL().c_str(), "file://C:/My%20Files/a%20b.txt");
#endif
    KCFixedString<1023> slashes("C:\\a\\b");
    // WindowsToPosixSlashes only swaps the separators and keeps the "C:" prefix.
    EXPECT_STREQ(KCStPath::WindowsToPosixSlashes(slashes).c_str(), "C:/a/b");

    KCStPath abc("C:\\a\\b\\c", false);
    std::vector<KCFixedString<255>> parts;
    // The root marker "/" is a part of its own, so C:\a\b\c splits into five parts.
    abc.SplitPath(parts);
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_STREQ(parts[0].c_str(), "C:");
    EXPECT_STREQ(parts[1].c_str(), "/");
    EXPECT_STREQ(parts[4].c_str(), "c");
    // The last n parts are joined with '_': 2 gives "b_c" and 0 gives "". A request for 9 is
    // capped at the five parts that exist.
    EXPECT_STREQ(abc.GetStringFromPathToLevel(2).c_str(), "b_c");
    EXPECT_STREQ(abc.GetStringFromPathToLevel(0).c_str(), "");
    EXPECT_STREQ(abc.GetStringFromPathToLevel(9).c_str(), "C:_/_a_b_c");  // all there are

    KCStPath start("C:\\a\\b", false), target("C:\\a\\bc\\d", false);
    // Elements are compared whole, so "b" is not treated as a prefix of "bc": the result climbs
    // once and then descends into bc\d. A target below the start gives just "c".
    EXPECT_STREQ(start.GetRelativeDifference(target).c_str(), "..\\bc\\d");
    EXPECT_STREQ(start.GetRelativeDifference(abc.GetPathRef()).c_str(), "c");

    // The copy is a new reference that the caller must free with DisposePathRef. operator==
    // accepts the raw reference on either side.
    KTPathType* copy = p.CreatePathRefCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, p.GetPathRef());
    EXPECT_TRUE(p == copy);
    EXPECT_TRUE(copy == p);
    FM::DisposePathRef(copy);
    // An invalid path yields no reference copy.
    EXPECT_EQ(KCStPath().CreatePathRefCopy(), nullptr);

    KCStPath empty;
    EXPECT_TRUE(empty.GetLeaf().empty());
    EXPECT_TRUE(empty.GetPathString().empty());
    EXPECT_TRUE(empty.GetExtension().empty());
    EXPECT_FALSE(empty.IsExist());
}

TEST(KCStPath, Parent) {
    KCStPath ab("C:\\a\\b", false);
    KCStPath parent = ab.GetParent();
    EXPECT_TRUE(parent.IsValid());
    EXPECT_EQ(Text(parent), "C:\\a");
    KCStPath top = parent.GetParent();  // a drive root is no valid path
    EXPECT_EQ(top.GetError(), eFMIncompletePath);
    EXPECT_EQ(KCStPath().GetParent().GetError(), eFMIllegalPathRef);

    // Regression: the parent was made from the 255-character parent text, so a longer
    // parent named another, cut folder.
    std::string folder = "C:";
    // Thirty elements of ten characters each, added to "C:", make a 302-character parent.
    for (int i = 0; i < 30; ++i)
        folder += "\\folder" + std::to_string(100 + i);
    KCStPath deep((folder + "\\leaf.txt").c_str(), false);
    ASSERT_TRUE(deep.IsValid());
    ASSERT_GT(folder.size(), 255u);
    // GetParentDirectory returns fixed text cut to 255 characters, whereas GetParent below keeps
    // all 302.
    EXPECT_EQ(std::string(deep.GetParentDirectory().c_str()), folder.substr(0, 255));
    KCStPath deepParent = deep.GetParent();
    EXPECT_TRUE(deepParent.IsValid());
    EXPECT_EQ(Text(deepParent), folder);
}

TEST(KCStPath, CopiesAssignmentAndOrder) {
    KCStPath a("C:\\a", false);
    KCStPath copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_FALSE(copy != a);
    // A copy holds its own reference.
    EXPECT_NE(copy.GetPathRef(), a.GetPathRef());

    KTPathType* before = a.GetPathRef();
    // Self-assignment and assignment from an equal path both keep the existing reference.
    a = a;  // assigning a path to itself changes nothing
    EXPECT_EQ(a.GetPathRef(), before);
    a = copy;  // nor does assigning an equal path
    EXPECT_EQ(a.GetPathRef(), before);
    KCStPath b("C:\\b", false);
    a = b;
    EXPECT_EQ(Text(a), "C:\\b");
    EXPECT_NE(a.GetPathRef(), b.GetPathRef());
    // Assigning a null reference leaves the path invalid with empty text.
    a = static_cast<KTPathType*>(nullptr);
    EXPECT_EQ(a.GetError(), eFMIllegalPathRef);
    EXPECT_TRUE(Text(a).empty());

    // A moved-from path is left with a null reference and eFMIllegalPathRef.
    KCStPath moved(std::move(b));
    EXPECT_EQ(Text(moved), "C:\\b");
    EXPECT_EQ(b.GetPathRef(), nullptr);
    EXPECT_EQ(b.GetError(), eFMIllegalPathRef);
    a = std::move(moved);
    EXPECT_EQ(Text(a), "C:\\b");
    EXPECT_EQ(moved.GetPathRef(), nullptr);

    // Ordered by native text, byte by byte: upper case first.
    EXPECT_TRUE(KCStPath("C:\\B", false) < KCStPath("C:\\a", false));
    EXPECT_FALSE(KCStPath("C:\\a", false) < KCStPath("C:\\a", false));
    EXPECT_TRUE(KCStPath("C:\\a", false) < KCStPath("C:\\a\\b", false));
    EXPECT_FALSE(KCStPath("C:\\a", false) == KCStPath("C:\\A", false));
}

TEST(KCStPath, FileSystemQuestions) {
    // root.DriveC() is the host folder that the path layer sees as C:.
    kvtest::ScopedSystemRoot root;
    WriteFile(root.DriveC() / "d" / "f.txt", "12345");
    fs::create_directories(root.DriveC() / "d" / "sub");
    KCStPath file("C:\\d\\f.txt", false), folder("C:\\d\\sub", false), missing("C:\\d\\none", false);

    EXPECT_TRUE(file.IsExist());
    EXPECT_TRUE(file.IsFile(false));
    EXPECT_FALSE(file.IsFolder(false));
    EXPECT_TRUE(folder.IsFolder(true));
    EXPECT_FALSE(missing.IsExist());
    EXPECT_TRUE(KCStPath("C:\\d", false).IsPathContained(file));
    EXPECT_FALSE(file.IsPathContained(folder));
    EXPECT_FALSE(file.IsLocked());
    int perms = 0;
    EXPECT_EQ(file.GetPermissions(perms), 0);
    // A plain file reports permissions 0666.
    EXPECT_EQ(perms, 0666);
    EXPECT_EQ(file.GetFileSize(), 5u);
    EXPECT_EQ(file.GetError(), 0);
    EXPECT_GT(file.GetFileLastWriteTime(), 0);

    // A failed query stores its code: the path stays itself but is no longer valid.
    KCStPath gone("C:\\d\\gone.txt", false);
    EXPECT_TRUE(gone.IsValid());
    // A failed query returns 0 and stores eFMIsNotAFile. IsValidSelf still holds because the
    // reference is sound, while IsValid fails on the stored code.
    EXPECT_EQ(gone.GetFileSize(), 0u);
    EXPECT_EQ(gone.GetError(), eFMIsNotAFile);
    EXPECT_TRUE(gone.IsValidSelf());
    EXPECT_FALSE(gone.IsValid());
    WriteFile(root.DriveC() / "d" / "gone.txt", "x");
    // IsExist reads the stored code, so it stays false after the file appears. The next successful
    // query, GetFileLastWriteTime, clears the code.
    EXPECT_FALSE(gone.IsExist());  // until the path gets a new code
    gone.GetFileLastWriteTime();
    EXPECT_TRUE(gone.IsExist());

    // Shortcuts: answered for their targets only when asked to follow them.
    KCStPath link("C:\\d\\f.lnk", false), folderLink("C:\\d\\sub.lnk", false);
    // CreateFileSystemLink takes a reference for the link location, and the copy is disposed right
    // after.
    KTPathType* linkRef = link.CreatePathRefCopy();
    ASSERT_EQ(FM::CreateFileSystemLink(file.GetPathRef(), eOpenOrCreate, linkRef, nullptr), 0);
    FM::DisposePathRef(linkRef);
    linkRef = folderLink.CreatePathRefCopy();
    ASSERT_EQ(FM::CreateFileSystemLink(folder.GetPathRef(), eOpenOrCreate, linkRef, nullptr), 0);
    FM::DisposePathRef(linkRef);
    EXPECT_TRUE(link.IsFileSystemLink());
    EXPECT_FALSE(link.IsFile(false));
    // Passing true follows the shortcut to its target. A folder shortcut counts as a folder only
    // then, and never as a file.
    EXPECT_TRUE(link.IsFile(true));
    EXPECT_FALSE(folderLink.IsFolder(false));
    EXPECT_TRUE(folderLink.IsFolder(true));
    EXPECT_FALSE(folderLink.IsFile(true));

    // ResolveFileSystemLink replaces the path with the shortcut's target.
    link.ResolveFileSystemLink();
    EXPECT_TRUE(link.IsValid());
    EXPECT_EQ(Text(link), "C:\\d\\f.txt");
    KCStPath plain(file);
    plain.ResolveFileSystemLink();  // no shortcut: nothing happens
    EXPECT_TRUE(plain == file);
    KCStPath none;
    none.ResolveFileSystemLink();
    EXPECT_EQ(none.GetError(), eFMIllegalPathRef);
}

TEST(KCStPath, FromSystemFolders) {
    kvtest::ScopedSystemRoot root;
    const std::string roaming = "C:\\Users\\" + kvplat::UserName() + "\\AppData\\Roaming";
    // Each system folder maps under the user's Roaming folder, and a null part names the folder
    // itself.
    KCStPath caches(eUserDomain, eKorvelCacheFolder);
    EXPECT_EQ(Text(caches), roaming + "\\Korvel Audio\\Caches");
    KCStPath flags(eUserDomain, eKorvelPreferencesFolder, "FeatureFlags.yaml");
    EXPECT_EQ(Text(flags), roaming + "\\Korvel Audio\\Preferences\\FeatureFlags.yaml");
    KCStPath nullPart(eUserDomain, eKorvelAppDataFolder, static_cast<const char*>(nullptr));
    EXPECT_EQ(Text(nullPart), roaming + "\\Korvel Audio");
    KCStPath trash(eUserDomain, eTrashFolder);
    // eTrashFolder gives eFMNoSuchSystemFolder. Adding a part to that invalid base gives
    // eFMIllegalPathRef.
    EXPECT_EQ(trash.GetError(), eFMNoSuchSystemFolder);
    KCStPath trashPart(eUserDomain, eTrashFolder, "x");
    EXPECT_EQ(trashPart.GetError(), eFMIllegalPathRef);
#if KV_BUILD == 15
    KCStPath viewPart(eUserDomain, eKorvelAppDataFolder, std::string_view("Logs/x.txt"));
    EXPECT_EQ(Text(viewPart), roaming + "\\Korvel Audio\\Logs\\x.txt");
#endif
}

TEST(KCStPath, CacheAndRelativeVariants) {
    kvtest::ScopedSystemRoot root;
    const std::string caches = "C:\\Users\\" + kvplat::UserName() + "\\AppData\\Roaming\\Korvel Audio\\Caches";
    // The drive letter becomes a folder inside Caches: C:\dir\a.xml maps to Caches\C\dir\a.xml.
    FM::KCStCachePath cache(KCStPath("C:\\dir\\a.xml", false));
    EXPECT_TRUE(cache.IsValid());
    EXPECT_EQ(Text(cache), caches + "\\C\\dir\\a.xml");
    FM::KCStCachePath cacheCopy(cache);  // a plain copy: not mapped again
    EXPECT_TRUE(cacheCopy == cache);
    FM::KCStCachePath invalid{KCStPath()};
    EXPECT_EQ(invalid.GetError(), eFMIllegalPathRef);

    fs::create_directories(root.DriveC() / "work");
    // A relative name resolves against the current directory, set here to C:\work. An absolute
    // name is kept as is, and an empty one is invalid.
    fs::current_path(root.DriveC() / "work");
    FM::KCStPathAbsoluteOrRelative relative("sub\\x.txt");
    EXPECT_TRUE(relative.IsValid());
    EXPECT_EQ(Text(relative), "C:\\work\\sub\\x.txt");
    FM::KCStPathAbsoluteOrRelative absolute("D:\\y");
    EXPECT_EQ(Text(absolute), "D:\\y");
    FM::KCStPathAbsoluteOrRelative empty("");
    EXPECT_EQ(empty.GetError(), eFMIllegalPathRef);
}

}  // namespace
