// tests/foundation/FM/KCStFileWithDefaultValue_test.cpp: a value kept in its own file.
#include "foundation/FM/KCStFileWithDefaultValue.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/foundation/FM/FileTestRoot.h"

namespace {

using namespace kvKorvel;
using namespace kvKorvel::FM;
namespace fs = std::filesystem;

using FMFileWithDefaultValue = kvtest::FileTestRoot;

// The value is written only when it differs from the loaded one. Setting it to "off" and back to
// "on" ends equal to the default, so not even the parent folder is created.
TEST_F(FMFileWithDefaultValue, DefaultIsNeverWritten) {
    {
        KCStFileWithDefaultValue v(Path("prefs/mode.txt"), "on");
        EXPECT_EQ(v.GetValue(), "on");
        v.SetValue("off");
        v.SetValue("on");  // back to what was loaded
    }
    EXPECT_FALSE(fs::exists(Host("prefs")));
}

// A changed value is written when the object is destroyed, with any missing parent folders; a new
// object then loads the stored text instead of its default.
TEST_F(FMFileWithDefaultValue, ChangeIsWrittenWithParents) {
    {
        KCStFileWithDefaultValue v(Path("prefs/deep/mode.txt"), "on");
        v.SetValue("off");
        EXPECT_EQ(v.GetValue(), "off");
        EXPECT_FALSE(fs::exists(Host("prefs")));  // nothing is written before the end
    }
    EXPECT_EQ(Read("prefs/deep/mode.txt"), "off");
    KCStFileWithDefaultValue again(Path("prefs/deep/mode.txt"), "on");
    EXPECT_EQ(again.GetValue(), "off");
}

// The file's bytes are the value as they stand, trailing newline included. A write replaces the
// whole file, so "a much longer value" becomes exactly "short". An empty file loads as "", which
// differs from "on", so "on" is written.
TEST_F(FMFileWithDefaultValue, FileBytesAreTheValue) {
    Write("m.txt", "off\n");
    {
        KCStFileWithDefaultValue v(Path("m.txt"), "on");
        EXPECT_EQ(v.GetValue(), "off\n");
        v.SetValue("off");
    }
    EXPECT_EQ(Read("m.txt"), "off");

    Write("empty.txt", "");
    {
        KCStFileWithDefaultValue v(Path("empty.txt"), "on");
        EXPECT_EQ(v.GetValue(), "");  // an empty file is a value, not a missing one
        v.SetValue("on");
    }
    EXPECT_EQ(Read("empty.txt"), "on");

    Write("longer.txt", "a much longer value");
    {
        KCStFileWithDefaultValue v(Path("longer.txt"), "");
        v.SetValue("short");
    }
    EXPECT_EQ(Read("longer.txt"), "short");
}

// When the path names a folder, or the path is empty, the default is returned, and the failed
// write at destruction raises nothing and leaves the folder as it was.
TEST_F(FMFileWithDefaultValue, FolderPathKeepsTheDefault) {
    fs::create_directory(Host("folder"));
    {
        KCStFileWithDefaultValue v(Path("folder"), "on");
        EXPECT_EQ(v.GetValue(), "on");
        v.SetValue("off");  // the write at the end fails quietly
    }
    EXPECT_TRUE(fs::is_directory(Host("folder")));
    KCStFileWithDefaultValue invalid(KCStPath(), "dflt");
    EXPECT_EQ(invalid.GetValue(), "dflt");
    invalid.SetValue("x");
}

}  // namespace
