// Tests of the scanner's readers of the plug-in information resource.
#include "shell/scan/PluginInfoResource.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/KTErrCodes.h"
#include "tests/shell/scan/ScanInputsTestSupport.h"

namespace {

using namespace kvKorvel;
using scantest::ScanInputsTest;

// Every reader in these tests is pointed at resource InfoXML, id 1000.
const KCResKey kInfoKey(KCFixedString<31>("InfoXML"), static_cast<short>(1000));

class PluginInfoResource : public ScanInputsTest {
protected:
    /// Runs read on a container user of a bundle holding document as InfoXML 1000.
    void WithDocument(const std::string& document, const std::function<void(RM::KCResContainerUser&)>& read) {
        // The bundle and its open container exist only for this call, so read must not use the
        // container user after it returns.
        const auto bundle = MakeBundle("Info", {{"InfoXML", "1000", document}});
        auto container = Open(bundle);
        read(*container);
    }
};

TEST_F(PluginInfoResource, VersionsAndVendor) {
    const std::string versions =
        "<Versions><APIVersion>1.2.3</APIVersion><InternalVersion>15.1.0.7</InternalVersion>"
        "<PluginExternalVersion>15.1</PluginExternalVersion></Versions>";
    // result is the expected return code, and api, internal and external are the versions as
    // four-part strings. A null external skips that check.
    struct Case {
        const char* name;
        std::string document;
        int result;
        const char* api;
        const char* internal;
        const char* external;
        const char* vendor;
    } cases[] = {
        {"complete", "<R>" + versions + "<VendorName>Acme</VendorName></R>", 0, "1.2.3.0", "15.1.0.7", "15.1.0.0",
         "Acme"},
        {"no vendor keeps the default", "<R>" + versions + "</R>", 0, "1.2.3.0", "15.1.0.7", "15.1.0.0", "Korvel"},
        {"vendor of 70 characters", "<R>" + versions + "<VendorName>" + std::string(70, 'v') + "</VendorName></R>",
         0, "1.2.3.0", "15.1.0.7", "15.1.0.0", "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"},
        {"no external version",
         "<R><Versions><APIVersion>1</APIVersion><InternalVersion>2</InternalVersion></Versions></R>",
         eXMLElementMissing, "1.0.0.0", "2.0.0.0", "0.0.0.0", "Korvel"},
        {"no versions at all", "<R><VendorName>Acme</VendorName></R>", eXMLElementMissing, "0.0.0.0", "0.0.0.0",
         "0.0.0.0", "Korvel"},
        {"versions marked for another system are still read",
         "<R><Versions><APIVersion OS='Mac'>3</APIVersion><InternalVersion OS='Mac'>4</InternalVersion>"
         "<PluginExternalVersion OS='Mac'>5</PluginExternalVersion></Versions></R>",
         0, "3.0.0.0", "4.0.0.0", "5.0.0.0", "Korvel"},
        {"empty and odd texts", "<R><Versions><APIVersion/><InternalVersion>abc</InternalVersion>"
                                "<PluginExternalVersion>99999999999.1</PluginExternalVersion></Versions></R>",
         0, "0.0.0.0", "0.0.0.0", nullptr, "Korvel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WithDocument(c.document, [&](RM::KCResContainerUser& user) {
            KCKorvelComponentInfo record;
            // On eXMLElementMissing the versions found before the missing one are still filled in,
            // as in "no external version".
            EXPECT_EQ(GetPluginVersions(user, kInfoKey, record), c.result);
            EXPECT_STREQ(record.pluginAPIVersion.GetString(4).c_str(), c.api);
            EXPECT_STREQ(record.pluginInternalVersion.GetString(4).c_str(), c.internal);
            if (c.external) {
                EXPECT_STREQ(record.pluginExternalVersion.GetString(4).c_str(), c.external);
            }
            EXPECT_STREQ(record.vendorName.c_str(), c.vendor);
        });
    }
}

TEST_F(PluginInfoResource, VendorFromCompanyInfo) {
    const std::string versions =
        "<Versions><APIVersion>1</APIVersion><InternalVersion>2</InternalVersion>"
        "<PluginExternalVersion>3</PluginExternalVersion></Versions>";
    WithDocument("<R>" + versions + "<VendorName>Root</VendorName><CompanyInfo><VendorName>Company</VendorName>"
                                    "</CompanyInfo></R>",
                 [](RM::KCResContainerUser& user) {
                     KCKorvelComponentInfo record;
                     // This reader takes the vendor from CompanyInfo rather than from the root
                     // VendorName.
                     EXPECT_EQ(GetPluginVersionsFromCompanyInfo(user, kInfoKey, record), 0);
                     EXPECT_STREQ(record.vendorName.c_str(), "Company");
                 });
    // With an empty CompanyInfo the vendor stays "Korvel" even though a root VendorName exists,
    // while the versions are still read.
    WithDocument("<R>" + versions + "<VendorName>Root</VendorName><CompanyInfo/></R>", [](RM::KCResContainerUser& user) {
        KCKorvelComponentInfo record;
        EXPECT_EQ(GetPluginVersionsFromCompanyInfo(user, kInfoKey, record), 0);
        EXPECT_STREQ(record.vendorName.c_str(), "Korvel");
        EXPECT_STREQ(record.pluginInternalVersion.GetString(4).c_str(), "2.0.0.0");
    });
}

TEST_F(PluginInfoResource, BaseNamesAndElementTexts) {
    WithDocument("<R><TandrelsBaseName>Base</TandrelsBaseName><ArtistDlls>A.dll</ArtistDlls>"
                 "<DynamicPluginLibName OS='Win64'>First.dll</DynamicPluginLibName>"
                 "<DynamicPluginLibName OS='Win'>Second.dll</DynamicPluginLibName>"
                 "<Long>" + std::string(200, 'l') + "</Long></R>",
                 [](RM::KCResContainerUser& user) {
                     // The preset texts show which outputs the reader overwrites.
                     KCFixedString<255> artist("old"), base("old"), library("old");
                     EXPECT_EQ(GetPluginBaseNames(user, kInfoKey, artist, base, library), 0);
                     EXPECT_STREQ(artist.c_str(), "A.dll");
                     EXPECT_STREQ(base.c_str(), "Base");
                     // Of the two library elements, the one whose OS is exactly 'Win' is taken,
                     // even though the 'Win64' one comes first.
                     EXPECT_STREQ(library.c_str(), "Second.dll");

                     KCFixedString<255> text("kept");
                     // A missing element returns 0 and leaves the text as it was.
                     EXPECT_EQ(GetInfoXMLElementText(user, kInfoKey, "Missing", text), 0);
                     EXPECT_STREQ(text.c_str(), "kept");
                     EXPECT_EQ(GetInfoXMLElementText(user, kInfoKey, "Long", text), 0);
                     // 200 characters come back as 127, even though the destination holds 255.
                     EXPECT_EQ(std::string(text.c_str()), std::string(127, 'l'));
                     KCFixedString<15> small;
                     // A destination of capacity 15 takes the five-character text whole.
                     EXPECT_EQ(GetInfoXMLElementText(user, kInfoKey, "ArtistDlls", small), 0);
                     EXPECT_STREQ(small.c_str(), "A.dll");
                 });
    // Without a library element of exactly "Win" the library name stays; absent names
    // become empty.
    WithDocument("<R><DynamicPluginLibName OS='Win64'>Only.dll</DynamicPluginLibName></R>",
                 [](RM::KCResContainerUser& user) {
                     KCFixedString<255> artist("old"), base("old"), library("old");
                     EXPECT_EQ(GetPluginBaseNames(user, kInfoKey, artist, base, library), 0);
                     EXPECT_STREQ(artist.c_str(), "");
                     EXPECT_STREQ(base.c_str(), "");
                     // artist and base are cleared when their elements are absent, but library
                     // keeps its old value when no element has OS 'Win'.
                     EXPECT_STREQ(library.c_str(), "old");
                 });
}

TEST_F(PluginInfoResource, BadResourcesFillNothing) {
    struct Case {
        const char* name;
        std::vector<kvtest::BundleResource> resources;
    } cases[] = {
        {"missing", {{"Other", "1", "x"}}},
        {"truncated XML", {{"InfoXML", "1000", "<R><Versions><APIVersion>1</APIVer"}}},
        {"not XML", {{"InfoXML", "1000", std::string("\0\1\2binary", 9)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index, from &c - cases, gives each bundle its own name: Bad0, Bad1, Bad2.
        const auto bundle = MakeBundle(std::string("Bad") + std::to_string(&c - cases), c.resources);
        auto container = Open(bundle);
        KCKorvelComponentInfo record;
        record.vendorName = "Before";
        const int result = GetPluginVersions(*container, kInfoKey, record);
        EXPECT_NE(result, 0);
        if (std::string(c.name) == "missing") {
            // For a missing resource the code must equal the one the resource layer reports for
            // that key.
            EXPECT_EQ(result, scantest::MissingResourceCode(container->GetContainerRef(), "InfoXML", 1000));
        }
        // A failed read leaves the record untouched: the vendor set beforehand stays and the API
        // version stays empty.
        EXPECT_STREQ(record.vendorName.c_str(), "Before");
        EXPECT_TRUE(record.pluginAPIVersion.Empty());
        KCFixedString<255> artist("a"), base("b"), library("c"), text("t");
        // The other two readers fail with the same code, and base and text keep their preset
        // values.
        EXPECT_EQ(GetPluginBaseNames(*container, kInfoKey, artist, base, library), result);
        EXPECT_EQ(GetInfoXMLElementText(*container, kInfoKey, "ArtistDlls", text), result);
        EXPECT_STREQ(base.c_str(), "b");
        EXPECT_STREQ(text.c_str(), "t");
    }
}

}  // namespace
