// tests/shell/library/FM/KCStFileReadFromZip_test.cpp: zip archives made by Python's
// zipfile, read through the library's zip reader, iterator and membership test.
#include "shell/library/FM/KCStFileReadFromZip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

#if KV_BUILD == 15

using namespace kvKorvel;

namespace {

// deflate selects ZIP_DEFLATED instead of ZIP_STORED. Content is ignored for folder entries.
struct Entry {
    std::string name;     // a name ending in "/" is a folder entry
    std::string content;
    bool deflate = false;
};

// Writes an archive with Python's zipfile, in the given order.
void MakeZip(const std::filesystem::path& file, const std::vector<Entry>& entries) {
    kvtest::TempDir tmp;
    // The archive path goes into a Python raw string literal, so its backslashes are not read as
    // escapes.
    std::string script = "import zipfile\nz = zipfile.ZipFile(r'" + file.string() + "', 'w')\n";
    int i = 0;
    for (const auto& e : entries) {
        // Each entry's content goes to files e0, e1, … and is added under the entry's name.
        // Archive order therefore follows the vector's order.
        const std::string data = (tmp.path() / ("e" + std::to_string(i++))).string();
        std::ofstream(data, std::ios::binary) << e.content;
        // A folder entry is written with writestr and no bytes.
        if (e.name.back() == '/')
            script += "z.writestr(zipfile.ZipInfo('" + e.name + "'), b'')\n";
        else
            script += "z.write(r'" + data + "', '" + e.name + "', " +
                      (e.deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n";
    }
    script += "z.close()\n";
    const std::string py = (tmp.path() / "make.py").string();
    std::ofstream(py) << script;
    // The system's interpreter starts faster than a version manager's shim.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The script must exit with 0. A failing ASSERT ends only this helper; the calling test goes
    // on, and its own checks then fail.
    ASSERT_EQ(std::system((python + " " + py).c_str()), 0);
}

// PathOf gives the Windows path that the library reads, and HostOf gives the host path of the same
// file in root's drive C, where the archives are written.
class ZipTest : public ::testing::Test {
protected:
    // The Windows path of a file in drive C: of the test's system root.
    FM::KCStPath PathOf(const char* leaf) { return FM::KCStPath((std::string("C:\\") + leaf).c_str(), true); }
    std::filesystem::path HostOf(const char* leaf) { return root.DriveC() / leaf; }
    // Exactly GetPtrSize bytes are copied, so a buffer with no terminating zero still reads
    // correctly.
    std::string Text(const Utils::KCStMemObj& m) {
        return std::string(static_cast<const char*>(m.GetPtr()), static_cast<size_t>(m.GetPtrSize()));
    }
    kvtest::ScopedSystemRoot root;
};

TEST_F(ZipTest, LeafNamesAndFullNames) {
    MakeZip(HostOf("a.zip"), {{"Images/knob.png", "PNGDATA"}, {"knob.png", "second"}, {"b.txt", "text", true}});
    const FM::KCStPath archive = PathOf("a.zip");
    // IsFileInZip compares leaf names exactly and with letter case. "knob.png" matches, while the
    // full name "Images/knob.png" and "KNOB.png" do not.
    EXPECT_TRUE(FM::IsFileInZip(archive, KCFixedString<255>("knob.png")));
    EXPECT_FALSE(FM::IsFileInZip(archive, KCFixedString<255>("Images/knob.png")));
    EXPECT_FALSE(FM::IsFileInZip(archive, KCFixedString<255>("KNOB.png")));

    FM::KCStFileReadFromZip reader(archive);
    ASSERT_TRUE(reader.IsValid()) << reader.GetError();
    Utils::KCStMemObj data;
    // The first entry in archive order whose leaf matches wins.
    EXPECT_EQ(reader.ReadToKCStMemObj(KCFixedString<255>("knob.png"), data), 0);
    EXPECT_EQ(Text(data), "PNGDATA");
    EXPECT_EQ(reader.ReadToKCStMemObj(KCFixedString<255>("b.txt"), data), 0);
    EXPECT_EQ(Text(data), "text");

    std::string text;
    // ReadToStdString instead matches the full entry name, and it appends to the string rather
    // than replacing it.
    EXPECT_EQ(reader.ReadToStdString(KCFixedString<255>("Images/knob.png"), text), 0);
    EXPECT_EQ(text, "PNGDATA");
    EXPECT_EQ(reader.ReadToStdString(KCFixedString<255>("knob.png"), text), 0);  // the root entry
    EXPECT_EQ(text, "PNGDATAsecond");                                             // appended
    std::string other = "x";
    // A failed read leaves the string as it was.
    EXPECT_EQ(reader.ReadToStdString(KCFixedString<255>("missing"), other), eFMReadFailed);
    EXPECT_EQ(other, "x");
}

TEST_F(ZipTest, StdStringWantsTheFullName) {
    MakeZip(HostOf("a.zip"), {{"Images/knob.png", "PNGDATA"}});
    FM::KCStFileReadFromZip reader(PathOf("a.zip"));
    std::string text;
    // Only the full name matches here, and no entry is named exactly "knob.png".
    EXPECT_EQ(reader.ReadToStdString(KCFixedString<255>("knob.png"), text), eFMReadFailed);
    EXPECT_TRUE(text.empty());
}

TEST_F(ZipTest, EntrySizes) {
    const std::string big(5000, 'a');
    MakeZip(HostOf("a.zip"), {{"Folder/big.txt", big, true}});
    FM::KCStFileReadFromZip reader(PathOf("a.zip"));
    // Both start at 7 so the failed lookup below can show that it leaves them unchanged.
    unsigned long long stored = 7, size = 7;
    // The leaf "big.txt" finds Folder/big.txt. stored is the compressed size, which is below 5000
    // because 5000 copies of 'a' deflate to far less.
    EXPECT_EQ(reader.GetEntrySizes(KCFixedString<255>("big.txt"), stored, size), 0);
    EXPECT_EQ(size, 5000u);
    EXPECT_LT(stored, 5000u);
    stored = size = 7;
    // In an archive that opened, a missing entry gives -1. When the archive failed to open,
    // GetEntrySizes instead returns the open error, as checked further down.
    EXPECT_EQ(reader.GetEntrySizes(KCFixedString<255>("none.txt"), stored, size), -1);
    EXPECT_EQ(stored, 7u);
    EXPECT_EQ(size, 7u);
}

TEST_F(ZipTest, IteratorGivesLeafNamesOfFiles) {
    MakeZip(HostOf("a.zip"), {{"Images/", ""}, {"Images/a.png", "a"}, {"b.txt", "b"}, {"Other/a.png", "c"}});
    FM::KCStZipFileIterator it(PathOf("a.zip"));
    ASSERT_TRUE(it.IsValid());
    std::vector<std::string> names;
    KCFixedString<255> name;
    while (it.GetNextFileName(name)) names.push_back(name.c_str());
    // The "Images/" folder entry is skipped. Only leaves are given, in archive order, so "a.png"
    // appears twice.
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.txt", "a.png"}));
    // Once the entries run out, GetNextFileName returns false and leaves name as it was.
    name = "kept";
    EXPECT_FALSE(it.GetNextFileName(name));
    EXPECT_STREQ(name.c_str(), "kept");
}

TEST_F(ZipTest, EmptyEntryIsAnError) {
    MakeZip(HostOf("a.zip"), {{"empty.txt", ""}});
    FM::KCStFileReadFromZip reader(PathOf("a.zip"));
    Utils::KCStMemObj data;
    std::string text;
    // A zero-length entry counts as a failed read for both readers.
    EXPECT_EQ(reader.ReadToKCStMemObj(KCFixedString<255>("empty.txt"), data), eFMReadFailed);
    EXPECT_EQ(reader.ReadToStdString(KCFixedString<255>("empty.txt"), text), eFMReadFailed);
}

TEST_F(ZipTest, ArchivesThatDoNotOpen) {
    std::ofstream(HostOf("text.zip")) << "this is no zip archive at all";
    struct Case {
        const char* label;
        const char* leaf;
        int code;
    } cases[] = {{"not a zip archive", "text.zip", 19}, {"missing", "missing.zip", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FM::KCStFileReadFromZip reader(PathOf(c.leaf));
        EXPECT_FALSE(reader.IsValid());
        EXPECT_EQ(reader.GetError(), c.code);
        unsigned long long stored = 0, size = 0;
        // GetEntrySizes returns the open error itself, while both read calls give eFMReadFailed.
        EXPECT_EQ(reader.GetEntrySizes(KCFixedString<255>("x"), stored, size), c.code);
        Utils::KCStMemObj data;
        std::string text;
        EXPECT_EQ(reader.ReadToKCStMemObj(KCFixedString<255>("x"), data), eFMReadFailed);
        EXPECT_EQ(reader.ReadToStdString(KCFixedString<255>("x"), text), eFMReadFailed);
        FM::KCStZipFileIterator it(PathOf(c.leaf));
        EXPECT_FALSE(it.IsValid());
        KCFixedString<255> name;
        EXPECT_FALSE(it.GetNextFileName(name));
        EXPECT_FALSE(FM::IsFileInZip(PathOf(c.leaf), KCFixedString<255>("x")));
    }
}

// A short read used to pass as success with an unfilled tail: an entry whose directory
// claims more bytes than the archive holds must give an error.
TEST_F(ZipTest, ShortReadIsAnError) {
    MakeZip(HostOf("a.zip"), {{"a.txt", "hello world"}});
    std::vector<char> bytes;
    {
        std::ifstream in(HostOf("a.zip"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Central directory record of the entry: signature 50 4B 01 02; uncompressed size at +24.
    const char signature[] = {'P', 'K', 1, 2};
    auto it = std::search(bytes.begin(), bytes.end(), signature, signature + 4);
    ASSERT_NE(it, bytes.end());
    const size_t at = static_cast<size_t>(it - bytes.begin()) + 24;
    // Zip fields are little-endian, and 11 fits in the low byte. Writing 40 there makes the record
    // claim 40 bytes, 29 more than the stored entry holds.
    bytes[at] = 40;  // 40 bytes instead of 11
    std::ofstream(HostOf("a.zip"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    FM::KCStFileReadFromZip reader(PathOf("a.zip"));
    ASSERT_TRUE(reader.IsValid());
    Utils::KCStMemObj data;
    // "old" is set first so the failure below can show that nothing was handed out.
    ASSERT_EQ(data.Assign("old", 3), 0);
    EXPECT_EQ(reader.ReadToKCStMemObj(KCFixedString<255>("a.txt"), data), eFMReadFailed);
    EXPECT_EQ(Text(data), "old");  // nothing half-read handed out
    std::string text = "keep";
    EXPECT_EQ(reader.ReadToStdString(KCFixedString<255>("a.txt"), text), eFMReadFailed);
    EXPECT_EQ(text, "keep");
}

// The string grows as the entry's bytes arrive: a small archive that claims a huge entry
// costs no more than what it holds, and an entry of many reads comes whole.
TEST_F(ZipTest, StdStringGrowsAsTheBytesArrive) {
    // This makes 300 KiB cycling through 23 letters, large enough that reading the entry takes
    // many reads.
    std::string big(300 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
    MakeZip(HostOf("a.zip"), {{"big.txt", big, true}, {"small.txt", "hello world", true}});
    std::vector<char> bytes;
    {
        std::ifstream in(HostOf("a.zip"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The second central directory record (small.txt) claims 400 MB.
    const char signature[] = {'P', 'K', 1, 2};
    auto it = std::search(bytes.begin(), bytes.end(), signature, signature + 4);
    ASSERT_NE(it, bytes.end());
    // The search goes on from after the first record's signature. Records follow archive order, so
    // the second one belongs to small.txt.
    it = std::search(it + 4, bytes.end(), signature, signature + 4);
    ASSERT_NE(it, bytes.end());
    const size_t at = static_cast<size_t>(it - bytes.begin()) + 24;
    // 400 << 20 is 419,430,400 bytes, written low byte first into the four size bytes at offset
    // 24.
    const uint32_t claim = 400u << 20;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(claim >> (8 * i));
    std::ofstream(HostOf("a.zip"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    FM::KCStFileReadFromZip reader(PathOf("a.zip"));
    ASSERT_TRUE(reader.IsValid());
    std::string text = "keep";
    // The capacity is shrunk first so the later capacity check shows that the claimed size was
    // never reserved.
    text.shrink_to_fit();
    EXPECT_EQ(reader.ReadToStdString(KCFixedString<255>("small.txt"), text), eFMReadFailed);
    EXPECT_EQ(text, "keep");
    EXPECT_LT(text.capacity(), 1u << 20);  // nothing near the claimed size was taken
    EXPECT_EQ(reader.ReadToStdString(KCFixedString<255>("big.txt"), text), 0);
    // The whole entry is appended after "keep".
    EXPECT_EQ(text, "keep" + big);
}

}  // namespace

#endif
