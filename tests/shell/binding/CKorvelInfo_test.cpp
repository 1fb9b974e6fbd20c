// Tests of the loader's plug-in information record: which InfoXML documents are complete,
// the "OS" and "arch" filters, and the library path it forms.
#include "shell/binding/CKorvelInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/KTErrCodes.h"
#include "tests/shell/scan/ScanInputsTestSupport.h"

namespace {

using namespace kvKorvel;
using scantest::PathOf;
using scantest::ScanInputsTest;

// Four non-empty strings; the cases below show that three, or an empty one among four, make the
// record incomplete.
const char* const kCompany = "<CompanyInfo><string>a</string><string>b</string><string>c</string><string>d</string>"
                             "</CompanyInfo>";

// The versions go inside <Versions>; rest follows it as siblings under <PluginInfo>.
std::string Doc(const std::string& versions, const std::string& rest) {
    return "<PluginInfo><Versions>" + versions + "</Versions>" + rest + "</PluginInfo>";
}
const std::string kVersions = "<APIVersion>15.0</APIVersion><InternalVersion>15.1</InternalVersion>";
const std::string kLib = "<DynamicPluginLibName>Lib.dll</DynamicPluginLibName>";

class KorvelInfo : public ScanInputsTest {
protected:
    /// The record read from a bundle holding document as InfoXML 1000.
    void Read(const std::string& document, const std::function<void(CKorvelInfo&)>& check) {
        // The bundle holds only InfoXML 1000. The record keeps the address of the local handle, so
        // check runs while container and handle are still alive. ReadFromResource's return is
        // ignored here; tests read the outcome through GetError.
        const auto bundle = MakeBundle("Info", {{"InfoXML", "1000", document}});
        auto container = Open(bundle);
        RM::KTResContainerRef handle = container->GetContainerRef();
        CKorvelInfo info(&handle);
        info.ReadFromResource(KCFixedString<31>("InfoXML"), 1000);
        check(info);
    }
};

// An error of -1 means "any non-zero code", so the parser's exact code is not fixed. IsValid must
// equal valid only when the error is 0. A truncated document therefore gives a non-zero error,
// with IsValidSelf and IsValid both false.
TEST_F(KorvelInfo, CompletenessOfDocuments) {
    struct Case {
        const char* name;
        std::string document;
        int error;
        bool valid;
    } cases[] = {
        {"complete", Doc(kVersions, kCompany + kLib), 0, true},
        {"three company strings",
         Doc(kVersions, "<CompanyInfo><string>a</string><string>b</string><string>c</string></CompanyInfo>" + kLib), 0,
         false},
        {"an empty company string",
         Doc(kVersions, "<CompanyInfo><string>a</string><string/><string>c</string><string>d</string></CompanyInfo>" +
                            kLib),
         0, false},
        {"no library name", Doc(kVersions, kCompany), 0, false},
        {"APIVersion 0", Doc("<APIVersion>0</APIVersion><InternalVersion>1</InternalVersion>", kCompany + kLib), 0,
         false},
        {"no InternalVersion", Doc("<APIVersion>1</APIVersion>", kCompany + kLib), 0, false},
        {"negative version", Doc("<APIVersion>-1</APIVersion><InternalVersion>1</InternalVersion>", kCompany + kLib),
         0, false},
        {"version text that is no number", Doc("<APIVersion>abc</APIVersion><InternalVersion>1</InternalVersion>",
                                               kCompany + kLib),
         0, false},
        {"versions as attributes", Doc("", "<Versions APIVersion='1' InternalVersion='1'/>" + std::string(kCompany) +
                                               kLib),
         0, false},
        {"truncated XML", Doc(kVersions, kCompany + kLib).substr(0, 60), -1, false},
        {"empty resource", "", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(c.document, [&](CKorvelInfo& info) {
            if (c.error == -1) {
                EXPECT_NE(info.GetError(), 0);
            } else {
                EXPECT_EQ(info.GetError(), c.error);
            }
            // IsValidSelf judges only the fields that were read; IsValid also requires that
            // reading raised no error.
            EXPECT_EQ(info.IsValidSelf(), c.valid);
            EXPECT_EQ(info.IsValid(), c.valid && c.error == 0);
        });
    }
}

// Traced: "1.2.3" yields 1.2, the fifth company string is dropped, the 300-character name is cut
// to 255 characters, and the explicit level 3 is kept.
TEST_F(KorvelInfo, FieldsAsRead) {
    // Five company strings: the first four are read. "1.2.3" reads as the number 1.2.
    Read(Doc("<APIVersion>1.2.3</APIVersion><InternalVersion>15.25</InternalVersion>",
             "<CompanyInfo><string>a</string><string>b</string><string>c</string><string>d</string><string>e</string>"
             "</CompanyInfo><DynamicPluginLibName>" + std::string(300, 'n') +
                 "</DynamicPluginLibName><DynamicPluginLibRelativeLevel>3</DynamicPluginLibRelativeLevel>"),
         [](CKorvelInfo& info) {
             EXPECT_TRUE(info.IsValid());
             EXPECT_DOUBLE_EQ(info.APIVersion, 1.2);
             EXPECT_DOUBLE_EQ(info.InternalVersion, 15.25);
             EXPECT_EQ(info.CompanyInfoCount, 4u);
             EXPECT_STREQ(info.CompanyInfo[3].c_str(), "d");
             EXPECT_EQ(std::string(info.DynamicPluginLibName.c_str()), std::string(255, 'n'));
             EXPECT_EQ(info.DynamicPluginLibRelativeLevel, 3u);
             // A copy holds every field and reads through the same container variable.
             CKorvelInfo copy(info);
             EXPECT_TRUE(copy.IsValid());
             EXPECT_DOUBLE_EQ(copy.InternalVersion, 15.25);
             EXPECT_STREQ(copy.CompanyInfo[2].c_str(), "c");
             EXPECT_EQ(copy.GetUserContainerHandle(), info.GetUserContainerHandle());
             // The copy carries every field and the container handle but starts with a reference
             // count of zero.
             EXPECT_EQ(copy.GetResRefCount(), 0u);
         });
    // Without the element the level is 1; with a missing resource nothing is read.
    Read(Doc(kVersions, kCompany + kLib), [](CKorvelInfo& info) { EXPECT_EQ(info.DynamicPluginLibRelativeLevel, 1u); });
    // This bundle has no InfoXML. The expected code comes from the container itself, and
    // ReadFromResource both returns it and stores it for GetError.
    const auto bundle = MakeBundle("NoInfo", {{"Other", "1", "x"}});
    auto container = Open(bundle);
    RM::KTResContainerRef handle = container->GetContainerRef();
    CKorvelInfo info(&handle);
    const int missing = scantest::MissingResourceCode(container->GetContainerRef(), "InfoXML", 1000);
    EXPECT_EQ(info.ReadFromResource(KCFixedString<31>("InfoXML"), 1000), missing);
    EXPECT_EQ(info.GetError(), missing);
    EXPECT_FALSE(info.IsValid());
}

// An element whose OS attribute does not contain "Win" is removed, and the test is case-sensitive:
// "Mac,Win64" is kept and "win" is not. An absent or empty OS attribute keeps the element. arch is
// kept only when it contains "64". The first surviving DynamicPluginLibName is used.
TEST_F(KorvelInfo, OSAndArchFiltersChooseTheElements) {
    struct Case {
        const char* name;
        std::string libraries;
        const char* expected;
    } cases[] = {
        {"first lacks Win",
         "<DynamicPluginLibName OS='Mac'>Mac.dylib</DynamicPluginLibName><DynamicPluginLibName OS='Win'>Win.dll"
         "</DynamicPluginLibName>",
         "Win.dll"},
        {"no OS attribute stays",
         "<DynamicPluginLibName>Any.dll</DynamicPluginLibName><DynamicPluginLibName OS='Win'>Win.dll"
         "</DynamicPluginLibName>",
         "Any.dll"},
        {"Win among other text", "<DynamicPluginLibName OS='Mac,Win64'>Both.dll</DynamicPluginLibName>", "Both.dll"},
        {"empty OS value stays", "<DynamicPluginLibName OS=''>Empty.dll</DynamicPluginLibName>", "Empty.dll"},
        {"case matters", "<DynamicPluginLibName OS='win'>Lower.dll</DynamicPluginLibName>", ""},
        {"arch without 64",
         "<DynamicPluginLibName arch='32'>x86.dll</DynamicPluginLibName><DynamicPluginLibName arch='x64'>x64.dll"
         "</DynamicPluginLibName>",
         "x64.dll"},
        {"arch after OS",
         "<DynamicPluginLibName OS='Mac' arch='64'>MacArm.dylib</DynamicPluginLibName>"
         "<DynamicPluginLibName OS='Win' arch='32'>Win32.dll</DynamicPluginLibName>"
         "<DynamicPluginLibName OS='Win' arch='64'>Win64.dll</DynamicPluginLibName>",
         "Win64.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read(Doc(kVersions, kCompany + c.libraries), [&](CKorvelInfo& info) {
            // A filter that leaves no library element is not an error; the name is just empty, as
            // the "case matters" case expects.
            EXPECT_EQ(info.GetError(), 0);
            EXPECT_STREQ(info.DynamicPluginLibName.c_str(), c.expected);
        });
    }
    // Versions marked for another system are gone before they are read.
    Read(Doc("<APIVersion OS='Mac'>15</APIVersion><InternalVersion OS='Mac'>15</InternalVersion>", kCompany + kLib),
         [](CKorvelInfo& info) {
             EXPECT_EQ(info.APIVersion, 0.0);
             EXPECT_FALSE(info.IsValidSelf());
         });
    // The filter works at any depth: a company string marked for another system is dropped.
    Read(Doc(kVersions,
             "<CompanyInfo><string>a</string><string OS='Mac'>m</string><string>b</string><string>c</string>"
             "<string>d</string></CompanyInfo>" + kLib),
         [](CKorvelInfo& info) {
             EXPECT_TRUE(info.IsValidSelf());
             EXPECT_STREQ(info.CompanyInfo[1].c_str(), "b");
         });
}

// The level counts steps from the bundle directory. 0 is inside it, 1 is the folder holding the
// bundle (Vendor), and each step above goes one folder up. For level 2 with Lib.dll the
// expectation is Vendor\..\Lib.dll. At level 0, ..\Shared\Lib.dll leaves Info.bundle and lands in
// Vendor\Shared.
TEST_F(KorvelInfo, LibraryPathFollowsTheLevel) {
    struct Case {
        const char* name;
        const char* level;  // null: no element
        const char* library;
        const char* expectedRelativeToVendor;  // below C:\Bundles\Vendor
    } cases[] = {
        {"no level element", nullptr, "Lib.dll", "Lib.dll"},
        {"level 0: inside the bundle", "0", "Lib.dll", "Info.bundle\\Lib.dll"},
        {"level 1", "1", "Lib.dll", "Lib.dll"},
        {"level 2", "2", "Lib.dll", "..\\Lib.dll"},
        {"relative library name", "1", "Libs\\Sub\\Lib.dll", "Libs\\Sub\\Lib.dll"},
        {"library name going up", "0", "..\\Shared\\Lib.dll", "Shared\\Lib.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rest = std::string(kCompany) + "<DynamicPluginLibName>" + c.library + "</DynamicPluginLibName>";
        if (c.level) rest += std::string("<DynamicPluginLibRelativeLevel>") + c.level + "</DynamicPluginLibRelativeLevel>";
        // The bundle is made directly under Bundles()/Vendor, because the expected paths are
        // stated relative to that folder.
        const auto bundle = kvtest::MakeBundle(Bundles() / "Vendor",
                                               kvtest::BundleSpec{"Info", {{"InfoXML", "1000", Doc(kVersions, rest)}}, {}});
        auto container = Open(bundle);
        FM::KCStPath path;
        EXPECT_EQ(CKorvelInfo::GetDLLPath(container->GetContainerRef(), path), 0);
        ASSERT_TRUE(path.IsValid());
        FM::KCStPath expected = PathOf(Bundles() / "Vendor");
        expected.Append(c.expectedRelativeToVendor);
        // On failure both native path strings are printed for comparison.
        EXPECT_TRUE(path == expected) << path.GetNativePathString().c_str() << " vs "
                                      << expected.GetNativePathString().c_str();
    }
}

// 4294967295 is the largest 32-bit unsigned value. The container is opened by its UNC name, whose
// files lie under root/unc/server/share. Level 1 gives Plugins, level 2 gives share, and every
// higher level stays at the share, so the result is \\server\share\Lib.dll.
TEST_F(KorvelInfo, LevelAboveANetworkShareEndsAtTheShare) {
    // Going up never removes the share of a network path, so the steps stop changing the
    // path there; the largest level must not repeat them for ever.
    const auto bundle = kvtest::MakeBundle(
        root.path() / "unc" / "server" / "share" / "Plugins",
        kvtest::BundleSpec{"Net",
                           {{"InfoXML", "1000",
                             Doc(kVersions, kCompany + kLib +
                                                "<DynamicPluginLibRelativeLevel>4294967295</DynamicPluginLibRelativeLevel>")}},
                           {}});
    RM::KCStResContainer container(FM::KCStPath("\\\\server\\share\\Plugins\\Net.bundle", true), 0, 0);
    // The host location of the bundle is printed if the UNC container cannot be opened.
    ASSERT_TRUE(container.IsValid()) << bundle;
    FM::KCStPath path;
    EXPECT_EQ(CKorvelInfo::GetDLLPath(container.GetContainerRef(), path), 0);
    ASSERT_TRUE(path.IsValid());
    EXPECT_STREQ(path.GetNativePathString().c_str(), "\\\\server\\share\\Lib.dll");
}

TEST_F(KorvelInfo, LibraryPathFailures) {
    // An incomplete record returns 0 and leaves the caller's path as it was.
    {
        // There is no CompanyInfo, so the record is incomplete. The default path keeps its invalid
        // state and eFMIllegalPathRef error, and the result is still 0.
        const auto bundle = MakeBundle("Incomplete", {{"InfoXML", "1000", Doc(kVersions, kLib)}});
        auto container = Open(bundle);
        FM::KCStPath path;
        EXPECT_EQ(CKorvelInfo::GetDLLPath(container->GetContainerRef(), path), 0);
        EXPECT_FALSE(path.IsValid());
        EXPECT_EQ(path.GetError(), eFMIllegalPathRef);
    }
    // A missing resource returns its code.
    {
        // No InfoXML resource: the return value is the code that the container reports for that
        // missing resource.
        const auto bundle = MakeBundle("Missing", {{"Other", "1", "x"}});
        auto container = Open(bundle);
        FM::KCStPath path;
        EXPECT_EQ(CKorvelInfo::GetDLLPath(container->GetContainerRef(), path),
                  scantest::MissingResourceCode(container->GetContainerRef(), "InfoXML", 1000));
        EXPECT_FALSE(path.IsValid());
    }
    // A library name that cannot follow the bundle's path, or a level above the root of
    // the drive (99999999999 reads as the largest level): no path (-1012), a trace line.
    struct Case {
        const char* name;
        const char* level;
    } cases[] = {{"C:\\Other\\Lib.dll", "1"}, {"\\\\server\\share\\Lib.dll", "1"}, {"/abs/Lib.dll", "1"},
                 {"\\Lib.dll", "1"},           {"D:Lib.dll", "1"},                 {"Lib.dll", "3"},
                 {"Lib.dll", "99999999999"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " level " + c.level);
        const auto bundle = MakeBundle(
            "Absolute", {{"InfoXML", "1000",
                          Doc(kVersions, kCompany + std::string("<DynamicPluginLibName>") + c.name +
                                             "</DynamicPluginLibName><DynamicPluginLibRelativeLevel>" + c.level +
                                             "</DynamicPluginLibRelativeLevel>")}});
        auto container = Open(bundle);
        // The path starts valid, so the check shows that a failure clears the caller's path,
        // unlike the incomplete record above, which leaves it untouched.
        FM::KCStPath path("C:\\Before.dll", true);
        // Trace level 1 makes the failure print its line, and StdoutOf captures that output for
        // the search below.
        scantest::ScopedTraceLevel level(1);
        const std::string out = scantest::StdoutOf(
            [&] { EXPECT_EQ(CKorvelInfo::GetDLLPath(container->GetContainerRef(), path), 0); });
        EXPECT_FALSE(path.IsValid());
        EXPECT_EQ(path.GetError(), eFMIllegalPathRef);
        EXPECT_NE(out.find("cannot be formed"), std::string::npos) << out;
    }
}

}  // namespace
