// tests/shell/scan/ScannerTestSupport.h: plug-in bundles for the scanner tests, made from
// a short description of their components, and the scan filter they are scanned with.
#pragma once
#include <string>
#include <vector>

#include "shell/scan/KCPluginFolderScanner.h"
#include "shell/scan/KCScanFilter.h"
#include "tests/shell/scan/ScanInputsTestSupport.h"

namespace scantest {

using namespace kvKorvel;

/// One SubComponent of "ProcessXML" 1001: its SubComponentType children (name, subtype),
/// the component types of its ProcessCodeMatch and whether they name a final process-code
/// description (without one no process code exists for them).
struct TestComponent {
    std::vector<std::pair<std::string, std::string>> subTypes;
    std::vector<std::string> types{"kppi"};
    std::string stem;
    bool withCode = true;
    std::string extraAttributes;  // on the SubComponent element
    std::string thngAttributes;   // on every thng element
};

inline TestComponent Component(const std::string& name, const std::string& subType, const std::string& type = "kppi") {
    TestComponent c;
    c.subTypes = {{name, subType}};
    c.types = {type};
    return c;
}

inline std::string ProcessXML1000() {
    return "<ProcessXML><ProcessCodeDescription ID=\"common\"><States>4</States><resID>ResBase</resID>"
           "</ProcessCodeDescription></ProcessXML>\n";
}

inline std::string ProcessXML1001(const std::vector<TestComponent>& components) {
    std::string xml = "<ProcessXML>\n";
    for (const TestComponent& c : components) {
        xml += "  <SubComponent" + c.extraAttributes + ">\n";
        for (const auto& [name, subType] : c.subTypes)
            xml += "    <SubComponentType Name=\"" + name + "\">" + subType + "</SubComponentType>\n";
        if (!c.stem.empty()) xml += "    <Stem>" + c.stem + "</Stem>\n";
        xml += "    <ProcessCodeMatch>\n";
        for (const std::string& type : c.types) xml += "      <thng" + c.thngAttributes + ">" + type + "</thng>\n";
        xml += "      <ProcessCodeDescriptionID>common</ProcessCodeDescriptionID>\n";
        if (c.withCode) xml += "      <ProcessCodeDescriptionID final=\"yes\">main</ProcessCodeDescriptionID>\n";
        xml += "    </ProcessCodeMatch>\n  </SubComponent>\n";
    }
    xml += "  <ProcessCodeDescription ID=\"main\"><ProcessFunctionName>Process</ProcessFunctionName>"
           "<NumInputs>2</NumInputs><NumOutputs>2</NumOutputs></ProcessCodeDescription>\n</ProcessXML>\n";
    return xml;
}

/// The resources of a complete plug-in bundle of affiliation ksKV.
inline std::vector<kvtest::BundleResource> PluginResources(const std::vector<TestComponent>& components) {
    return {{"InfoXML", "1000", kvtest::InfoXML()},
            {"Affiliations", "1", "ksKV"},
            {"ProcessXML", "1000", ProcessXML1000()},
            {"ProcessXML", "1001", ProcessXML1001(components)}};
}

/// The resources with one of them replaced (empty content: removed).
inline std::vector<kvtest::BundleResource> With(std::vector<kvtest::BundleResource> resources,
                                                const std::string& type, const std::string& id,
                                                const std::string& content) {
    std::vector<kvtest::BundleResource> out;
    bool replaced = false;
    for (auto& r : resources) {
        if (r.type == type && r.id == id) {
            replaced = true;
            if (!content.empty()) out.push_back({type, id, content});
        } else {
            out.push_back(r);
        }
    }
    if (!replaced && !content.empty()) out.push_back({type, id, content});
    return out;
}

/// Component type kppi, affiliation ksKV, versions 15.0 to 15.99.
inline kvKorvel::KSC::KCScanFilter TestFilter() {
    using namespace kvKorvel;
    KSC::KCScanFilter filter;
    filter.AddComponentType(KCFourCC("kppi"));
    filter.AddAffiliation(KCFourCC("ksKV"));
    filter.SetMinAllowedInternalVersion(KCVersion("15.0.0.0"));
    filter.SetMaxAllowedInternalVersion(KCVersion("15.99.0.0"));
    filter.SetMinAllowedAPIVersion(KCVersion("15.0.0.0"));
    filter.SetMaxAllowedAPIVersion(KCVersion("15.99.0.0"));
    return filter;
}

inline std::string CodeText(KCFourCC code) { return code.ToFixedString().c_str(); }

/// The scanned bundle whose leaf is leaf; null when there is none.
inline const kvKorvel::KCScannedBundle* FindBundle(const kvKorvel::KCScanResults& results, const std::string& leaf) {
    for (const auto& b : results.Bundles())
        if (leaf == b.m_BundleInfo.pluginFilePath.GetLeaf().c_str()) return &b;
    return nullptr;
}

/// The leaves of the results, in order, separated by blanks.
inline std::string Leaves(const kvKorvel::KCScanResults& results) {
    std::string text;
    for (const auto& b : results.Bundles())
        text += std::string(text.empty() ? "" : " ") + b.m_BundleInfo.pluginFilePath.GetLeaf().c_str();
    return text;
}

}  // namespace scantest
