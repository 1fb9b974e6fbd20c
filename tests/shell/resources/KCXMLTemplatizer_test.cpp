// tests/shell/resources/KCXMLTemplatizer_test.cpp: resolving XML templates: golden
// descriptions and their resolved forms, the substitution rules, and inputs that refer back
// to themselves.
#include "shell/resources/KCXMLTemplatizer.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/KTErrCodes.h"
#include "foundation/FM/KCStPath.h"
#include "foundation/Utils/KCStMemObj.h"
#include "tests/support/TestSupport.h"

using namespace kvKorvel;

namespace {

std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Resolved {
    std::string text;
    int error = 0;
};

Resolved Resolve(const std::string& xml, int depth = 0, bool creator = false) {
    PugiXML::KCXMLTemplatizer templatizer(creator);
    EXPECT_EQ(templatizer.LoadFromString(xml), 0);
    templatizer.SetTemplateDepth(depth);
    Resolved result;
    templatizer.ResolveToString(result.text);
    result.error = templatizer.GetResolveError();
    return result;
}

/// The resolved text parsed again; fails the test when it is not well-formed.
pugi::xml_node ParseBack(pugi::xml_document& document, const std::string& text) {
    const pugi::xml_parse_result parsed = document.load_string(text.c_str());
    EXPECT_TRUE(parsed) << parsed.description() << "\n" << text;
    return document.document_element();
}

}  // namespace

TEST(KCXMLTemplatizer, GoldenDescriptions) {
    struct Case {
        const char* name;
        int depth;
        bool creator;
    } cases[] = {
        {"panel", 0, false},          // variables, defaults, accumulators, arrays, separators
        {"panels_depth1", 1, false},  // the root's children copied as tags
        {"creator", 0, true},         // creator-template records
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = KV_TEMPLATES_DIR;
        const Resolved resolved = Resolve(ReadText(folder + "/" + c.name + ".xml"), c.depth, c.creator);
        EXPECT_EQ(resolved.error, 0);
        EXPECT_EQ(resolved.text, ReadText(folder + "/" + c.name + ".resolved.xml"));
    }
}

TEST(KCXMLTemplatizer, Substitution) {
    struct Case {
        const char* name;
        const char* value;     // the attribute value inside the template
        const char* instance;  // further attributes of the instance
        const char* expected;  // the resolved value
    } cases[] = {
        {"default when undefined", "$(Width=120)", "", "120"},
        {"undefined without default stays", "$(Width)", "", "$(Width)"},
        {"signed decimal default", "$(Gain=-3.5)", "", "-3.5"},
        {"blank in default is no reference", "$(Gain=a b)", "", "$(Gain=a b)"},
        {"dollar before digit, then a reference", "$5 and $(N)", "N=\"7\"", "$5 and 7"},
        {"defined value wins over default", "$(Width=120)", "Width=\"64\"", "64"},
        {"value holding a reference", "$(A)", "A=\"x$(B)\" B=\"y\"", "xy"},
        {"empty value takes the separator before it", "Name_$(S)", "S=\"\"", "Name"},
        {"empty value takes a like separator after it", "a_$(S)_b c", "S=\"\"", "a_b c"},
        {"empty value at the start removes nothing", "$(S)_b", "S=\"\"", "_b"},
        {"names are case-sensitive", "$(width=1)", "Width=\"2\"", "1"},
        {"value cut at 127 characters", "$(L)", "L=\"" /* filled below */, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string instance = c.instance;
        std::string expected = c.expected;
        if (std::string(c.name) == "value cut at 127 characters") {
            instance += std::string(200, 'v') + "\"";
            expected = std::string(127, 'v');
        }
        const std::string xml = std::string("<R><Template Name=\"T\"><E v=\"") + c.value +
                                "\"/></Template><Instance Template=\"T\" " + instance + "/></R>";
        const Resolved resolved = Resolve(xml);
        EXPECT_EQ(resolved.error, 0);
        pugi::xml_document document;
        const pugi::xml_node root = ParseBack(document, resolved.text);
        EXPECT_EQ(std::string(root.child("E").attribute("v").value()), expected) << resolved.text;
    }
}

TEST(KCXMLTemplatizer, InstancesAndArrays) {
    struct Case {
        const char* name;
        const char* body;      // the root's children
        const char* expected;  // the resolved children, one a line
    } cases[] = {
        {"first definition of a name wins",
         "<Template Name=\"T\"><One/></Template><Template Name=\"T\"><Two/></Template><Instance Template=\"T\"/>",
         "<One />\n"},
        {"instance before its template finds nothing",
         "<Instance Template=\"T\"/><Template Name=\"T\"><One/></Template>", ""},
        {"array size holding a reference counts as 0",
         "<Template Name=\"T\"><E/></Template><InstanceArray Template=\"T\" ArraySize=\"$(N)\" ArrayVar=\"i\" N=\"2\"/>",
         ""},
        {"array index starts at the enclosing instance's value",
         "<Template Name=\"Cell\"><C i=\"$(i)\"/></Template>"
         "<Template Name=\"Row\"><InstanceArray Template=\"Cell\" ArraySize=\"3\" ArrayVar=\"i\"/></Template>"
         "<Template Name=\"Grid\"><Instance Template=\"Row\"/></Template>"
         "<InstanceArray Template=\"Grid\" ArraySize=\"1\" ArrayVar=\"j\" i=\"4\"/>",
         // Row is expanded by an Instance, which prints an InstanceArray child as it is.
         "<InstanceArray Template=\"Cell\" ArraySize=\"3\" ArrayVar=\"i\" />\n"},
        {"nested arrays",
         "<Template Name=\"Cell\"><C i=\"$(i)\"/></Template>"
         "<Template Name=\"Row\"><InstanceArray Template=\"Cell\" ArraySize=\"2\" ArrayVar=\"i\"/></Template>"
         "<InstanceArray Template=\"Row\" ArraySize=\"1\" ArrayVar=\"j\" i=\"4\"/>",
         "<C i=\"4\" />\n<C i=\"5\" />\n"},
        {"accumulators add up over the enclosing instances",
         "<AccumVar init=\"10\">X</AccumVar><Template Name=\"In\"><E x=\"$(X)\"/></Template>"
         "<Template Name=\"Out\"><Instance Template=\"In\" X=\"2\"/></Template><Instance Template=\"Out\" X=\"5\"/>",
         "<E x=\"17\" />\n"},
        {"configuration variables are seen everywhere",
         "<ConfigVar init=\"dark\">Skin</ConfigVar><ConfigVar>Empty</ConfigVar>"
         "<Template Name=\"T\"><E s=\"$(Skin)\" e=\"[$(Empty)]\"/></Template><Instance Template=\"T\"/>",
         "<E s=\"dark\" e=\"[]\" />\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Resolved resolved = Resolve(std::string("<R>") + c.body + "</R>");
        EXPECT_EQ(resolved.error, 0);
        EXPECT_EQ(resolved.text, std::string("<R>\n") + c.expected + "</R>\n");
    }
}

// Template expansion must end on every input: self-reference stops at a limit with an error.
TEST(KCXMLTemplatizer, InputsThatReferToThemselvesEndWithAnError) {
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"template instantiating itself", "<Template Name=\"T\"><E/><Instance Template=\"T\"/></Template>"
                                          "<Instance Template=\"T\"/>"},
        {"templates instantiating each other",
         "<Template Name=\"A\"><Instance Template=\"B\"/></Template>"
         "<Template Name=\"B\"><Instance Template=\"A\"/></Template>"
         "<InstanceArray Template=\"A\" ArraySize=\"1\" ArrayVar=\"i\"/>"},
        {"variable referring to itself",
         "<Template Name=\"T\"><E v=\"$(A)\"/></Template><Instance Template=\"T\" A=\"$(A)\"/>"},
        {"variables referring to each other, branching",
         "<Template Name=\"T\"><E v=\"$(A)\"/></Template><Instance Template=\"T\" "
         "A=\"$(B)$(B)$(B)$(B)$(B)$(B)$(B)$(B)\" B=\"$(A)$(A)$(A)$(A)$(A)$(A)$(A)$(A)\"/>"},
        {"array far too large",
         "<Template Name=\"T\"><E/></Template><InstanceArray Template=\"T\" ArraySize=\"2000000000\" ArrayVar=\"i\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Resolved resolved = Resolve("<R>" + c.body + "</R>");
        EXPECT_EQ(resolved.error, eXMLTreeNotValid);
        pugi::xml_document document;
        ParseBack(document, resolved.text);  // what was written is still well-formed
    }
}

// A deeply nested element is printed with line breaks but without indentation once it
// nests deeper than the indentation limit: the text grows with the input, not with the
// square of its depth. Shallow elements keep their indentation.
TEST(KCXMLTemplatizer, DeepNestingGrowsTheTextLinearly) {
    constexpr int kDepth = 3000;
    std::string deep;
    for (int i = 0; i < kDepth; ++i) deep += "<a>";
    for (int i = 0; i < kDepth; ++i) deep += "</a>";
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"printed as it is", deep},
        {"printed by an instance", "<Template Name=\"T\">" + deep + "</Template><Instance Template=\"T\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Resolved resolved = Resolve("<R>" + c.body + "</R>");
        EXPECT_EQ(resolved.error, 0);
        EXPECT_LT(resolved.text.size(), 4 * deep.size());
        pugi::xml_document document;
        pugi::xml_node node = ParseBack(document, resolved.text);
        int depth = 0;
        while ((node = node.child("a"))) ++depth;
        EXPECT_EQ(depth, kDepth);
    }
    // Within the limit the indentation stays.
    EXPECT_EQ(Resolve("<R><a><b><c/></b></a></R>").text, "<R>\n<a>\n <b>\n  <c />\n </b>\n</a>\n</R>\n");
}

// One resolution's work and text are bounded: past the output limit, or past the number
// of references one resolution resolves, nothing more is expanded or written, the error is
// -6002, and what was written (with the end tags) is still well-formed.
TEST(KCXMLTemplatizer, ResolutionStopsPastItsLimits) {
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "$(V)";
    struct Case {
        const char* name;
        std::string element;  // the template's element
        int count;            // how many the array would make
    } cases[] = {
        // 90000 elements of 1 KB: past 32 MB of text.
        {"text", "<E v=\"" + std::string(1000, 'w') + "$(i)\"/>", 90000},
        // 20000 elements of 50 references: past the references of one resolution.
        {"references", "<E v=\"" + fifty + "\"/>", 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = "<R><Group><Template Name=\"T\">" + c.element +
                                "</Template><InstanceArray Template=\"T\" "
                                "ArraySize=\"" + std::to_string(c.count) + "\" ArrayVar=\"i\" V=\"x\"/></Group></R>";
        const Resolved resolved = Resolve(xml, 1);
        EXPECT_EQ(resolved.error, eXMLTreeNotValid);
        EXPECT_LE(resolved.text.size(), PugiXML::KCXMLTemplatizer::kMaxOutputBytes + 64);
        pugi::xml_document document;
        const pugi::xml_node group = ParseBack(document, resolved.text).child("Group");
        int written = 0;
        for (pugi::xml_node e = group.child("E"); e; e = e.next_sibling("E")) ++written;
        EXPECT_GT(written, 0);
        EXPECT_LT(written, c.count);
    }
}

// Resolved XML is well-formed: values holding &, < or a quote are escaped where written.
TEST(KCXMLTemplatizer, ValuesAreEscapedWhereWritten) {
    const std::string tricky = "a &amp; b &lt; c &quot;d&quot; &gt; e";
    const std::string xml = "<R top=\"" + tricky + "\"><Template Name=\"T\"><E v=\"$(V)\">$(V)</E></Template>"
                            "<Instance Template=\"T\" V=\"" + tricky + "\"/></R>";
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        const Resolved resolved = Resolve(xml, depth);
        pugi::xml_document document;
        const pugi::xml_node root = ParseBack(document, resolved.text);
        EXPECT_STREQ(root.attribute("top").value(), "a & b < c \"d\" > e");
        if (depth == 0) {
            EXPECT_STREQ(root.child("E").attribute("v").value(), "a & b < c \"d\" > e");
            EXPECT_STREQ(root.child("E").text().get(), "a & b < c \"d\" > e");
        }
    }
}

TEST(KCXMLTemplatizer, TemplateDepth) {
    const std::string xml =
        "<R><Group><Template Name=\"T\"><E/></Template><Instance Template=\"T\"/></Group></R>";
    // Depth 0: Group is printed as it is, templates inside it untouched.
    EXPECT_EQ(Resolve(xml, 0).text,
              "<R>\n<Group>\n <Template Name=\"T\">\n  <E />\n </Template>\n <Instance Template=\"T\" />\n</Group>\n</R>\n");
    // Depth 1: Group is copied as a tag and its children processed.
    EXPECT_EQ(Resolve(xml, 1).text, "<R>\n<Group>\n<E />\n</Group>\n</R>\n");
    // A negative depth never reaches the template level: everything is copied as tags.
    EXPECT_EQ(Resolve(xml, -1).text,
              "<R>\n<Group>\n<Template Name=\"T\">\n<E>\n</E>\n</Template>\n<Instance Template=\"T\">\n</Instance>\n"
              "</Group>\n</R>\n");
    // Depths above 100 count as 100.
    PugiXML::KCXMLTemplatizer templatizer(false);
    ASSERT_EQ(templatizer.LoadFromString(xml), 0);
    templatizer.SetTemplateDepth(1000);
    std::string text;
    templatizer.ResolveToString(text);
    EXPECT_EQ(templatizer.GetTemplateDepth(), 100);
}

TEST(KCXMLTemplatizer, LoadingAndOutputs) {
    PugiXML::KCXMLTemplatizer broken(false);
    EXPECT_GT(broken.LoadFromString("<R><Open></R>"), 0);  // the reader's status

    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<R><Template Name=\"B\"><E/></Template><Template Name=\"A\"/>"
                                     "<Instance Template=\"B\"/></R>"));
    PugiXML::KCXMLTemplatizer templatizer(&document, false);
    Utils::KCStMemObj bytes;
    templatizer.ResolveToMemObj(bytes);
    const std::string expected = "<R>\n<E />\n</R>\n";
    EXPECT_EQ(std::string(static_cast<const char*>(bytes.GetPtr()), bytes.GetPtrSize()), expected);

    std::ostringstream dump;
    templatizer.DumpTemplates(dump);
    const std::string text = dump.str();
    EXPECT_EQ(text.find("---\nA:\n"), 0u) << text;  // in name order
    EXPECT_NE(text.find("---\nB:\n"), std::string::npos);
    EXPECT_NE(text.find("\n...\n"), std::string::npos);

    Utils::KCStMemObj source("<R><E v=\"$(V=1)\"/></R>", 22);
    PugiXML::KCXMLTemplatizer fromBytes(false);
    EXPECT_EQ(fromBytes.LoadFromMemObj(source), 0);
    std::string resolved;
    fromBytes.ResolveToString(resolved);
    EXPECT_EQ(resolved, "<R>\n<E v=\"$(V=1)\" />\n</R>\n");  // outside templates nothing is resolved
}

TEST(KCXMLTemplatizer, FilesInAndOut) {
    kvtest::ScopedSystemRoot root;
    std::filesystem::create_directories(root.DriveC() / "T");
    std::ofstream(root.DriveC() / "in.xml") << "<R><Template Name=\"T\"><E v=\"$(V)\"/></Template>"
                                               "<Instance Template=\"T\" V=\"1\"/></R>";
    PugiXML::KCXMLTemplatizer templatizer(false);
    EXPECT_EQ(templatizer.LoadFromFile(FM::KCStPath("C:\\missing.xml", true)), eFMFileNotFound);
    ASSERT_EQ(templatizer.LoadFromFile(FM::KCStPath("C:\\in.xml", true)), 0);
    templatizer.ResolveToFile(FM::KCStPath("C:\\T\\out.xml", false));
    EXPECT_EQ(ReadText((root.DriveC() / "T" / "out.xml").string()), "<R>\n<E v=\"1\" />\n</R>\n");
}
