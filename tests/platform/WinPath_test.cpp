// Tests of the Windows path grammar (Boost.Filesystem version 3 rules for Windows).
// check_winpath.py compares the same grammar with Python's ntpath and pathlib.
#include "platform/WinPath.h"

#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

using kvplat::WinPath;

std::string U8(std::u16string_view s) {
    std::string out;
    kvplat::Utf16ToUtf8(s, out);
    return out;
}
std::u16string U16(std::string_view s) {
    std::u16string out;
    kvplat::Utf8ToUtf16(s, out);
    return out;
}

TEST(WinPath, Decomposition) {
    struct Case {
        const char* text;
        const char* rootName;
        bool rootDir;
        const char* relative;
        const char* filename;
        const char* stem;
        const char* extension;
        const char* parent;
    } cases[] = {
        {R"(C:\a\b.txt)", "C:", true, R"(a\b.txt)", "b.txt", "b", ".txt", R"(C:\a)"},
        {"C:/a/./b/../c", "C:", true, "a/./b/../c", "c", "c", "", "C:/a/./b/.."},
        {R"(C:\a)", "C:", true, "a", "a", "a", "", R"(C:\)"},
        {R"(C:\)", "C:", true, "", R"(\)", R"(\)", "", "C:"},
        {"C:", "C:", false, "", "C:", "C:", "", ""},
        {R"(C:a\b)", "C:", false, R"(a\b)", "b", "b", "", "C:a"},
        {R"(\\server\share\x)", R"(\\server)", true, R"(share\x)", "x", "x", "", R"(\\server\share)"},
        {R"(\\server)", R"(\\server)", false, "", R"(\\server)", R"(\\server)", "", ""},
        {R"(\dir)", "", true, "dir", "dir", "dir", "", R"(\)"},
        {R"(dir\file)", "", false, R"(dir\file)", "file", "file", "", "dir"},
        // a trailing separator stands for a last element "."
        {R"(C:\a\b\)", "C:", true, R"(a\b\)", ".", ".", "", R"(C:\a\b)"},
        {R"(C:\a\.profile)", "C:", true, R"(a\.profile)", ".profile", "", ".profile", R"(C:\a)"},
        {R"(C:\a\b.)", "C:", true, R"(a\b.)", "b.", "b", ".", R"(C:\a)"},
        {R"(C:\a.b\c.d.e)", "C:", true, R"(a.b\c.d.e)", "c.d.e", "c.d", ".e", R"(C:\a.b)"},
        {R"(C:\a\\\b)", "C:", true, R"(a\\\b)", "b", "b", "", R"(C:\a)"},
        {R"(C:\\\a)", "C:", true, "a", "a", "a", "", R"(C:\)"},
        {R"(\\?\C:\a)", R"(\\?\C:)", true, "a", "a", "a", "", R"(\\?\C:\)"},
        {R"(\\?\UNC\srv\x)", R"(\\?\UNC)", true, R"(srv\x)", "x", "x", "", R"(\\?\UNC\srv)"},
        {"prn:", "prn:", false, "", "prn:", "prn:", "", ""},
        {"", "", false, "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WinPath p(U16(c.text));
        EXPECT_EQ(U8(p.RootName()), c.rootName);
        EXPECT_EQ(p.HasRootDirectory(), c.rootDir);
        EXPECT_EQ(U8(p.RelativePath()), c.relative);
        EXPECT_EQ(U8(p.Filename()), c.filename);
        EXPECT_EQ(U8(p.Stem()), c.stem);
        EXPECT_EQ(U8(p.Extension()), c.extension);
        EXPECT_EQ(U8(p.ParentPath().Text()), c.parent);
    }
}

TEST(WinPath, LexicallyNormal) {
    struct Case {
        const char* text;
        const char* normal;
    } cases[] = {
        {"C:/a/./b/../c", R"(C:\a\c)"},
        {R"(C:\a\..)", R"(C:\)"},
        // ".." right after the root has nothing to cancel and stays
        {R"(C:\a\..\..\b)", R"(C:\..\b)"},
        {R"(C:\..)", R"(C:\..)"},
        {R"(C:\a\b\)", R"(C:\a\b\.)"},
        {R"(C:\a\.)", R"(C:\a\.)"},
        {R"(C:\a\.\\b\\)", R"(C:\a\b\.)"},
        {R"(a\..)", "."},
        {R"(..\..\a)", R"(..\..\a)"},
        {R"(a\..\..\b)", R"(..\b)"},
        {R"(C:a\..\..\b)", R"(C:..\b)"},
        {"//server/share/./x", R"(\\server\share\x)"},
        // ".." stays within a network share, as on Windows (it used to climb into
        // another share of the server)
        {R"(\\server\share\..)", R"(\\server\share)"},
        {R"(\\server\share\..\other\x)", R"(\\server\share\other\x)"},
        {R"(\\server\share\a\..\..\..\b)", R"(\\server\share\b)"},
        {R"(//server/share/../../x/)", R"(\\server\share\x\.)"},
        {R"(\\?\UNC\srv\share\..\..\x)", R"(\\?\UNC\srv\share\x)"},
        {R"(\\server\..\x)", R"(\\server\..\x)"},  // a share named "..": the drive map refuses it
        {R"(\a\.\b)", R"(\a\b)"},
        {"C:", "C:"},
        {R"(C:\)", R"(C:\)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(U8(WinPath(U16(c.text)).LexicallyNormal().Text()), c.normal);
    }
}

TEST(WinPath, ValidNames) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"file.txt", true}, {"a b", true},   {".profile", true}, {"x.", true},  {"\xC3\xA9t\xC3\xA9", true},
        {"", false},        {".", false},    {"..", false},      {"a\\b", false}, {"x\\..", false},
        {"a/b", false},     {"c:d", false},  {"q?", false},      {"s*", false},  {"a<b", false},
        {"a>b", false},     {"a|b", false},  {"a\"b", false},    {"a\tb", false}, {"\x7F", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WinPath::IsValidName(U16(c.name)), c.valid);
    }
}

TEST(WinPath, AppendIsTextual) {
    struct Case {
        const char* base;
        const char* part;
        const char* result;
    } cases[] = {
        {R"(C:\a)", "b", R"(C:\a\b)"},
        {R"(C:\a\)", "b", R"(C:\a\b)"},
        {"C:", "b", "C:b"},
        {"", "b", "b"},
        {R"(C:\a)", "", R"(C:\a)"},
        {R"(C:\a)", R"(..\x/y)", R"(C:\a\..\x/y)"},
        // a text with a root directory is appended as it stands: the cache-file mapping
        // relies on this
        {R"(C:\cache)", "/C/dir/a.xml", R"(C:\cache/C/dir/a.xml)"},
        {R"(C:\cache)", R"(D:\x)", R"(C:\cache\D:\x)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.part);
        WinPath p(U16(c.base));
        p.Append(U16(c.part));
        EXPECT_EQ(U8(p.Text()), c.result);
    }
    WinPath self(u"C:\\a");
    self.Append(self.Text());
    EXPECT_EQ(self.Text(), u"C:\\a\\C:\\a");
}

TEST(WinPath, ReplaceExtension) {
    struct Case {
        const char* path;
        const char* ext;
        const char* result;
    } cases[] = {
        {R"(C:\a\b.txt)", "xml", R"(C:\a\b.xml)"},  {R"(C:\a\b.txt)", ".xml", R"(C:\a\b.xml)"},
        {R"(C:\a\b.txt)", "", R"(C:\a\b)"},         {R"(C:\a\b)", "txt", R"(C:\a\b.txt)"},
        {R"(C:\a\b.c.d)", "e", R"(C:\a\b.c.e)"},    {R"(C:\a.d\b)", "e", R"(C:\a.d\b.e)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WinPath p(U16(c.path));
        p.ReplaceExtension(U16(c.ext));
        EXPECT_EQ(U8(p.Text()), c.result);
    }
}

TEST(WinPath, ElementsAndComparison) {
    struct Case {
        const char* text;
        std::vector<std::string> elements;
    } cases[] = {
        {R"(C:\a\b)", {"C:", "/", "a", "b"}},
        {"C:/a//b/", {"C:", "/", "a", "b", "."}},
        {R"(\\server\share)", {R"(\\server)", "/", "share"}},
        {R"(C:)", {"C:"}},
        {R"(C:\)", {"C:", "/"}},
        {R"(a\b)", {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        for (const auto& e : WinPath(U16(c.text)).Elements())
            got.push_back(U8(e));
        EXPECT_EQ(got, c.elements);
    }
    EXPECT_EQ(WinPath(u"C:\\a\\b"), WinPath(u"C:/a//b"));
    EXPECT_FALSE(WinPath(u"C:\\a") == WinPath(u"c:\\a"));  // exact, case-sensitive
    EXPECT_FALSE(WinPath(u"C:\\a\\b") == WinPath(u"C:\\a\\b\\"));
    EXPECT_LT(WinPath(u"C:\\a").Compare(WinPath(u"C:\\a\\b")), 0);
    EXPECT_GT(WinPath(u"C:\\b").Compare(WinPath(u"C:\\a\\b")), 0);
}

TEST(WinPath, TextForms) {
    WinPath p(u"C:/a\\b");
    EXPECT_EQ(p.Generic(), u"C:/a/b");
    EXPECT_EQ(p.Native(), u"C:\\a\\b");
}

TEST(PlatformText, Utf8AndUtf16) {
    std::u16string w;
    EXPECT_TRUE(kvplat::Utf8ToUtf16("a\xC3\xA9\xF0\x9F\x8E\xB5", w));
    EXPECT_EQ(w, (std::u16string{u'a', 0xE9, 0xD83C, 0xDFB5}));
    std::string n;
    EXPECT_TRUE(kvplat::Utf16ToUtf8(w, n));
    EXPECT_EQ(n, "a\xC3\xA9\xF0\x9F\x8E\xB5");
    EXPECT_FALSE(kvplat::Utf8ToUtf16("a\xC3", w));  // cut sequence
    EXPECT_EQ(w, (std::u16string{u'a', 0xFFFD}));
    EXPECT_FALSE(kvplat::Utf8ToUtf16("\xC0\xAF", w));  // overlong
    EXPECT_FALSE(kvplat::Utf16ToUtf8(std::u16string{0xD800, u'x'}, n));
    EXPECT_EQ(n, "\xEF\xBF\xBDx");
}

}  // namespace
