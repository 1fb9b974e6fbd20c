// Tests of XML documents in and out through buffers, memory objects, texts and streams:
// parse options, four-character code normalisation, error statuses, declarations,
// indents and the appending forms; output is checked with xmllint.
#include "foundation/PugiXML/KUXMLDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "platform/Drives.h"
#include "tests/support/TestSupport.h"

using namespace kvKorvel;
using namespace kvKorvel::PugiXML;

namespace {

// The sample covers each normalisation case: an attribute value, a four-character quoted text, a
// three-character quoted text, padded text, quoted text with inner blanks, and a CDATA section.
const char kSample[] =
    "<?xml version=\"1.0\"?>\n"
    "<Root a=\"'wxyz'\">\n"
    "  <Code>'abcd'</Code>\n"
    "  <Short>'abc'</Short>\n"
    "  <Blanks>   padded text  </Blanks>\n"
    "  <Quoted>'ab  '</Quoted>\n"
    "  <Data><![CDATA[x < y]]></Data>\n"
    "</Root>\n";

// Only element text of exactly four characters inside single quotes loses its quotes, so 'abc'
// stays as written while 'ab  ' keeps its inner blanks. Padded text is trimmed and CDATA content
// is read as plain text.
void CheckSample(const pugi::xml_document& doc) {
    pugi::xml_node root = doc.child("Root");
    EXPECT_STREQ(root.child("Code").text().get(), "abcd");
    EXPECT_STREQ(root.child("Short").text().get(), "'abc'");
    EXPECT_STREQ(root.child("Blanks").text().get(), "padded text");
    EXPECT_STREQ(root.child("Quoted").text().get(), "ab  ");
    EXPECT_STREQ(root.child("Data").text().get(), "x < y");
    EXPECT_STREQ(root.attribute("a").value(), "'wxyz'");  // attributes keep their quotes
}

TEST(XMLDocument, EveryReaderNormalises) {
    {
        pugi::xml_document doc;
        // The size leaves out the literal's terminating zero; 0 means success.
        ASSERT_EQ(read_xml_from_buffer(kSample, sizeof kSample - 1, doc), 0);
        CheckSample(doc);
    }
    {
        // The in-place reader parses inside the buffer it is given, so it gets a writable copy.
        // The copy is declared before doc, so it is destroyed after the document that points into
        // it.
        std::string copy = kSample;
        pugi::xml_document doc;
        ASSERT_EQ(read_xml_from_buffer_inplace(copy.data(), copy.size(), doc), 0);
        CheckSample(doc);
    }
    {
        // One memory object feeds both the copying reader and the in-place reader.
        Utils::KCStMemObj m(kSample, sizeof kSample - 1);
        pugi::xml_document doc;
        ASSERT_EQ(read_xml_from_mem_obj(m, doc), 0);
        CheckSample(doc);
        pugi::xml_document inplace;
        ASSERT_EQ(read_xml_from_mem_obj_inplace(m, inplace), 0);
        CheckSample(inplace);
    }
    {
        pugi::xml_document doc;
        ASSERT_EQ(read_xml_from_string(kSample, doc), 0);
        CheckSample(doc);
        // This follows the same rule as the buffer case: the copy outlives the document parsed
        // inside it.
        std::string copy = kSample;
        pugi::xml_document inplace;
        ASSERT_EQ(read_xml_from_string_inplace(copy, inplace), 0);
        CheckSample(inplace);
    }
}

// The status is pugixml's parse status. An unclosed root counts as an end-element mismatch, and
// empty text reports that there is no document element.
TEST(XMLDocument, ParseStatuses) {
    struct Case {
        const char* name;
        std::string text;
        int status;
    } cases[] = {
        {"root never closed", "<Root><A>1</A>", pugi::status_end_element_mismatch},
        {"empty", "", pugi::status_no_document_element},
        {"bad attribute", "<R a=1/>", pugi::status_bad_attribute},
        {"mismatch", "<R></S>", pugi::status_end_element_mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document doc;
        EXPECT_EQ(read_xml_from_string(c.text, doc), c.status);
    }
    // Normalisation runs over what was built before the error.
    pugi::xml_document doc;
    // The parse fails on the unclosed D, yet C's quoted text has already been unquoted.
    EXPECT_NE(read_xml_from_string("<R><C>'abcd'</C><D>", doc), 0);
    EXPECT_STREQ(doc.child("R").child("C").text().get(), "abcd");
}

#if KV_BUILD == 15
// This only exists in builds where KV_BUILD is 15.
TEST(XMLDocument, Build15Options) {
    // Options other than 0 are used as given: without trimming the blanks stay.
    pugi::xml_document doc;
    ASSERT_EQ(read_xml_from_buffer(kSample, sizeof kSample - 1, doc, pugi::parse_default), 0);
    EXPECT_STREQ(doc.child("Root").child("Blanks").text().get(), "   padded text  ");
    pugi::xml_document trimmed;
    // 0 selects the reader's own options, which trim padded text.
    ASSERT_EQ(read_xml_from_buffer(kSample, sizeof kSample - 1, trimmed, 0), 0);
    EXPECT_STREQ(trimmed.child("Root").child("Blanks").text().get(), "padded text");
}
#endif

// A is appended before the k attribute is set, yet the writers still put k in Root's start tag,
// and "x & y" must come out escaped.
pugi::xml_document Built() {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Root");
    root.append_child("A").append_child("B").text().set("x & y");
    root.append_attribute("k").set_value("v");
    return doc;
}

TEST(XMLDocument, Writers) {
    const pugi::xml_document doc = Built();
    std::string text = "old";
    // The document form replaces "old" rather than appending, writes no declaration and indents
    // with the given text at each level.
    write_xml_to_string(doc, text, "    ");
    EXPECT_EQ(text, "<Root k=\"v\">\n    <A>\n        <B>x &amp; y</B>\n    </A>\n</Root>\n");
    // The node form appends.
    write_xml_to_string(doc.child("Root").child("A"), text, "\t");
    EXPECT_NE(text.find("</Root>\n<A>\n\t<B>x &amp; y</B>\n</A>\n"), std::string::npos);

    std::ostringstream stream;
    write_xml_to_stream(doc, stream, "    ");
    // Unlike the string form, the stream form begins with the XML declaration.
    EXPECT_EQ(stream.str().rfind("<?xml version=\"1.0\"?>\n<Root", 0), 0u);

    Utils::KCStMemObj m("junk", 4);
    // The memory object's "junk" is replaced by exactly the string form's bytes.
    write_xml_to_mem_obj(doc, m, "    ");
    std::string fromMem(static_cast<const char*>(m.GetPtr()), m.GetPtrSize());
    std::string expected;
    write_xml_to_string(doc, expected, "    ");
    EXPECT_EQ(fromMem, expected);
    // The node form appends, and Root's subtree prints the same as the whole document without a
    // declaration, so the size doubles.
    write_xml_to_mem_obj(doc.child("Root"), m, "    ");
    EXPECT_EQ(m.GetPtrSize(), 2 * expected.size());

    // What the writers print is well-formed and reads back to the same text.
    kvtest::TempDir dir;
    // xmllint checks the stream output, declaration included; std::system returns 0 only when
    // xmllint succeeds, so the host needs xmllint installed.
    const auto file = dir.path() / "doc.xml";
    std::ofstream(file) << stream.str();
    EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);
    pugi::xml_document back;
    // The temporary memory object lives until the end of this full expression, which covers the
    // parse.
    ASSERT_EQ(read_xml_from_mem_obj(Utils::KCStMemObj(expected.data(), expected.size()), back), 0);
    std::string again;
    write_xml_to_string(back, again, "    ");
    // Writing, reading and writing again must give identical text.
    EXPECT_EQ(again, expected);
}

}  // namespace

namespace {

// Missing parent folders are made first, and binary mode keeps the bytes as given.
void WriteHostFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(XMLDocument, ReadFromFile) {
    kvtest::ScopedSystemRoot root;
    WriteHostFile(root.DriveC() / "xml" / "good.xml", kSample);
    WriteHostFile(root.DriveC() / "xml" / "broken.xml", "<Root><A>1</A>");
    WriteHostFile(root.DriveC() / "xml" / "empty.xml", "");
    struct Case {
        const char* path;
        int result;
    } cases[] = {
        {"C:\\xml\\good.xml", 0},
        {"C:\\xml\\missing.xml", eFMFileNotFound},
        {"C:\\xml\\broken.xml", eXMLTreeNotValid},
        {"C:\\xml\\empty.xml", eXMLTreeEmpty},
        {"Q:\\no drive\\x.xml", eFMFileNotFound},
        {"C:\\xml", eFMFileNotFound},  // a folder is no file
    };
    // A missing file, an unknown drive and a folder all report file-not-found. Unparsable text
    // reports an invalid tree, and an empty file reports an empty tree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        pugi::xml_document doc;
        EXPECT_EQ(read_xml_from_file(FM::KCStPath(c.path, true), doc), c.result);
        if (c.result == 0) CheckSample(doc);
    }
    pugi::xml_document doc;
    // A default-built path also reports file-not-found.
    EXPECT_EQ(read_xml_from_file(FM::KCStPath(), doc), eFMFileNotFound);
}

}  // namespace

namespace {

// This maps the emulated path to a host path and reads that file. The "<unmapped>" marker cannot
// match any "<Root" or "<A>" prefix the tests expect, and a missing host file gives an empty
// string.
std::string HostText(const FM::KCStPath& path) {
    const std::string native = path.GetPathString().c_str();
    std::u16string wide(native.begin(), native.end());  // ASCII paths in these tests
    std::string host;
    if (kvplat::ToHostPath(wide, host) != 0) return "<unmapped>";
    std::ifstream in(host, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(XMLDocument, WriteToFileMakesFoldersAndReadsBack) {
    kvtest::ScopedSystemRoot root;
    // Missing folders below an existing one are made.
    std::filesystem::create_directories(root.DriveC() / "top");
    const pugi::xml_document doc = Built();
    const FM::KCStPath path("C:\\top\\new\\deeper\\doc.xml", true);
    // Flags 0 select the default output: a declaration and four-space indents, as the expected
    // prefix shows.
    EXPECT_EQ(write_xml_to_file(doc, path, 0), 0);
    const std::string text = HostText(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<Root k=\"v\">\n    <A>\n        <B>", 0), 0u) << text;

    std::string host;
    ASSERT_EQ(kvplat::ToHostPath(u"C:\\top\\new\\deeper\\doc.xml", host), 0u);
    EXPECT_EQ(std::system(("xmllint --noout " + host).c_str()), 0);

    pugi::xml_document back;
    // The two documents are compared through the string writer, so any difference in content shows
    // up as different text.
    ASSERT_EQ(read_xml_from_file(path, back), 0);
    std::string a, b;
    write_xml_to_string(doc, a, "    ");
    write_xml_to_string(back, b, "    ");
    EXPECT_EQ(a, b);

    // A file where a folder is needed cannot be written.
    EXPECT_EQ(write_xml_to_file(doc, FM::KCStPath("C:\\top\\new\\deeper\\doc.xml\\inner.xml", true), 0), eFMWriteFailed);
    // Flags as given: no declaration.
    EXPECT_EQ(write_xml_to_file(doc, path, pugi::format_indent | pugi::format_no_declaration), 0);
    EXPECT_EQ(HostText(path).rfind("<Root", 0), 0u);
}

TEST(XMLDocument, DesktopDumps) {
    kvtest::ScopedSystemRoot root;
    // A user profile has its desktop folder, as on Windows.
    std::u16string desktop;
    // Passing true creates the desktop folder, which the dump writers need.
    ASSERT_EQ(kvplat::GetKnownFolderPath(kvplat::KnownFolder::Desktop, true, desktop), 0u);
    const pugi::xml_document doc = Built();
    // The slash in "a/b" becomes an underscore, keeping the folder name as one element below
    // plugins_xml, and dumps carry no declaration.
    write_xml_to_desktop(doc, "a/b", "dump.xml");
    const FM::KCStPath dumped(FM::KCStPath(eUserDomain, eDesktopFolder), "plugins_xml\\a_b\\dump.xml");
    const std::string text = HostText(dumped);
    EXPECT_EQ(text.rfind("<Root k=\"v\">\n    <A>", 0), 0u) << text;  // no declaration

    // A backslash in the folder name is replaced the same way: "x\y" becomes "x_y".
    write_xml_to_desktop(doc.child("Root").child("A"), "x\\y", "node.xml");
    const FM::KCStPath node(FM::KCStPath(eUserDomain, eDesktopFolder), "plugins_xml\\x_y\\node.xml");
    EXPECT_EQ(HostText(node).rfind("<A>\n    <B>x &amp; y</B>", 0), 0u);

    Utils::KCStMemObj bytes("raw bytes", 9);
    // Raw bytes are written exactly as given, with no XML wrapping.
    write_memobj_to_desktop(bytes, "mem", "raw.bin");
    EXPECT_EQ(HostText(FM::KCStPath(FM::KCStPath(eUserDomain, eDesktopFolder), "plugins_xml\\mem\\raw.bin")),
              "raw bytes");
    write_memobj_to_desktop(bytes, "mem", nullptr);  // nothing to name: nothing written
}

// Host files of the system root named leaf, as paths relative to the root.
std::vector<std::string> FilesNamed(const std::filesystem::path& root, const std::string& leaf) {
    std::vector<std::string> found;
    // The scan covers the whole system root, so a file that escaped the dump folder is found
    // wherever it landed. generic_string gives '/' separators to match the expected paths.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.path().filename() == leaf) found.push_back(e.path().lexically_relative(root).generic_string());
    return found;
}

// ".." in a folder or file name used to write outside the dump folder.
TEST(XMLDocument, DesktopDumpsStayInTheirFolder) {
    kvtest::ScopedSystemRoot root;
    std::u16string desktop;
    ASSERT_EQ(kvplat::GetKnownFolderPath(kvplat::KnownFolder::Desktop, true, desktop), 0u);
    // This is the host-side place of the dump folder below the system root, for the current user.
    const std::string dumps = "drive_c/Users/" + kvplat::UserName() + "/Desktop/plugins_xml/";
    const pugi::xml_document doc = Built();
    const Utils::KCStMemObj bytes("raw", 3);
    struct Case {
        const char* folder;
        const char* file;
        const char* where;  // below the dump folder; "" when nothing may be written
    } cases[] = {
        {"..", "up.xml", ""},
        {"sub", "..\\..\\out.xml", ""},
        {"sub", "../../../../out2.xml", ""},
        {"sub", "..", ""},
        {".", "here.xml", "here.xml"},
        {"sub", "in\\deeper.xml", "sub/in/deeper.xml"},
        {"a/..", "slashes.xml", "a_../slashes.xml"},  // the folder name stays one element
    };
    // Every case uses a different file name, so files left by earlier cases cannot satisfy a later
    // one.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.file);
        const std::string file = c.file;
        // find_last_of returns npos when there is no separator, and npos + 1 wraps to 0, so
        // "up.xml" is kept whole while "in\deeper.xml" gives "deeper.xml".
        const std::string leaf = file.substr(file.find_last_of("/\\") + 1);
        // Both writers run for each case; the second overwrites the same file, so a single match
        // is still expected.
        for (bool memObj : {false, true}) {
            if (memObj)
                write_memobj_to_desktop(bytes, c.folder, c.file);
            else
                write_xml_to_desktop(doc, c.folder, c.file);
            const std::vector<std::string> found = FilesNamed(root.path(), leaf);
            if (*c.where == 0) {
                // The streamed message is only built when the check fails, that is when found is
                // not empty, so front() is in range.
                EXPECT_TRUE(found.empty()) << found.front();
            } else {
                // Exactly one file may exist: "." writes straight into the dump folder, and "a/.."
                // becomes the single folder "a_..".
                EXPECT_EQ(found, std::vector<std::string>{dumps + c.where});
            }
        }
    }
}

}  // namespace
