// shell/scan/CProcessCodeManager.cpp: the process-code manager.
#include "shell/scan/CProcessCodeManager.h"

#include <cstring>
#include <string>

#include "foundation/KTErrCodes.h"
#include "shell/resources/KCResConvertXMLFilters.h"
#include "shell/resources/KCStResContainer.h"

KV_BEGIN_NAMESPACE

namespace {

/// Equal length and, at every position, equal characters or a '?' on either side.
bool SubTypeMatches(const char* pattern, const char* subtype) {
    const size_t n = std::strlen(pattern);
    if (n != std::strlen(subtype)) return false;
    for (size_t i = 0; i < n; ++i)
        if (pattern[i] != subtype[i] && pattern[i] != '?' && subtype[i] != '?') return false;
    return true;
}

bool HasMatchingChild(pugi::xml_node parent, const char* name, const char* text, bool wildcards) {
    for (pugi::xml_node child : parent.children(name)) {
        const char* value = child.text().get();
        // Wildcards are used for subtypes only; the "thng" check compares the text exactly.
        if (wildcards ? SubTypeMatches(value, text) : std::strcmp(value, text) == 0) return true;
    }
    return false;
}

/// Every "resID" element below (and at) node whose text is "ResBase" or "-ResBase".
void ReplaceResBase(pugi::xml_node node, int16_t base) {
    // traverse visits only the descendants of node, which is why a "resID" node passed in directly
    // is handled on its own below.
    struct Walker : pugi::xml_tree_walker {
        explicit Walker(int16_t b) : base(b) {}
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_element && std::strcmp(n.name(), "resID") == 0) {
                const char* text = n.text().get();
                // The base is written in decimal: with base 1000, "ResBase" becomes "1000" and
                // "-ResBase" becomes "-1000"; any other text is left as it is.
                if (std::strcmp(text, "ResBase") == 0)
                    n.text().set(std::to_string(base).c_str());
                else if (std::strcmp(text, "-ResBase") == 0)
                    n.text().set(std::to_string(-static_cast<int>(base)).c_str());
            }
            // Returning true keeps the walk going through the whole subtree.
            return true;
        }
        int16_t base;
    } walker(base);
    if (node.type() == pugi::node_element && std::strcmp(node.name(), "resID") == 0) {
        pugi::xml_node self = node;
        walker.for_each(self);
    }
    node.traverse(walker);
}

/// One resource as an XML document of its own, with the elements meant for another
/// system removed. root is null when the document has no element.
int ReadFiltered(RM::KTResContainerRef container, short id, pugi::xml_document& document, pugi::xml_node& root) {
    RM::KTResContainerRef handle = container;
    RM::KCResContainerUser user(&handle);
    const int result = user.ReadXMLResource(KCResKey(KCFixedString<31>("ProcessXML"), id), document);
    // A failed read returns the container's code unchanged, and root is not set.
    if (result != eNoErr) return result;
    root = document.document_element();
    if (root) FilterXMLTreeByAttribute(root, XMLAttributeFilter{KCFixedString<63>("OS"), KCFixedString<127>("Win")});
    return eNoErr;
}

}  // namespace

// Only the descriptors and the resource base are copied; the component info and the buffer names
// start out default in the copy.
CProcessCodeManager::CProcessCodeManager(const CProcessCodeManager& other)
    : XML::KCXMLable(other), mDescriptors(other.mDescriptors), mResBase(other.mResBase) {}

CProcessCodeManager& CProcessCodeManager::operator=(const CProcessCodeManager& other) {
    if (this == &other) return *this;
    mDescriptors = other.mDescriptors;
    mResBase = other.mResBase;
    // Assignment also resets the component info and buffer names, so generated buffer names use
    // default type and subtype until ReadFromBundle succeeds again.
    mComponent = KCKorvelComponentInfo();
    mBufferNames.clear();
    return *this;
}

CProcessCodeManager::~CProcessCodeManager() = default;

bool CProcessCodeManager::operator==(const CProcessCodeManager& other) const {
    // Equality ignores the component info and the buffer names.
    return mResBase == other.mResBase && mDescriptors == other.mDescriptors;
}

int CProcessCodeManager::ReadFromBundle(const KCKorvelComponentInfo& component, RM::KTResContainerRef container) {
    pugi::xml_document document1000, document1001;
    pugi::xml_node root1000, root1001;
    // Either read failing returns its code before any matching, with mComponent and mDescriptors
    // unchanged.
    if (const int result = ReadFiltered(container, 1000, document1000, root1000); result != eNoErr) return result;
    if (const int result = ReadFiltered(container, 1001, document1001, root1001); result != eNoErr) return result;
    const int result = MatchComponent(component, root1000, root1001);
    if (result == eNoErr) mComponent = component;
    return result;
}

int CProcessCodeManager::MatchComponent(const KCKorvelComponentInfo& component, pugi::xml_node root1000,
                                        pugi::xml_node root1001) {
    // Without resource 1001 nothing is matched, even when 1000 is present.
    if (!root1001) return eNoErr;
    const KCFixedString<4> subtype = component.componentSubType.ToFixedString();
    const KCFixedString<4> type = component.componentType.ToFixedString();

    // The scratch document holds the copies that are changed; the resources stay as read.
    pugi::xml_document scratch;
    pugi::xml_node referencedSet = scratch.append_child("Referenced");
    pugi::xml_node finalSet = scratch.append_child("Final");

    std::vector<pugi::xml_node> subComponents, descriptions;
    // Resource 1000 is searched first, so its entries come first in each list.
    for (pugi::xml_node root : {root1000, root1001}) {
        if (!root) continue;
        for (pugi::xml_node sub : root.children("SubComponent")) subComponents.push_back(sub);
        for (pugi::xml_node desc : root.children("ProcessCodeDescription")) descriptions.push_back(desc);
    }

    std::vector<std::string> ids, finalIds;
    for (pugi::xml_node sub : subComponents) {
        if (!HasMatchingChild(sub, "SubComponentType", subtype.c_str(), true)) continue;
        for (pugi::xml_node match : sub.children("ProcessCodeMatch")) {
            if (!HasMatchingChild(match, "thng", type.c_str(), false)) continue;
            for (pugi::xml_node id : match.children("ProcessCodeDescriptionID")) {
                ids.emplace_back(id.text().get());
                // A final id is added to both lists, so it is part of the shared base as well as a
                // descriptor of its own.
                if (std::strcmp(id.attribute("final").value(), "yes") == 0) finalIds.emplace_back(id.text().get());
            }
        }
    }

    auto collect = [&](const std::vector<std::string>& wanted, pugi::xml_node into) {
        for (const std::string& id : wanted)
            for (pugi::xml_node desc : descriptions)
                if (id == desc.attribute("ID").value()) ReplaceResBase(into.append_copy(desc), mResBase);
    };
    collect(ids, referencedSet);
    collect(finalIds, finalSet);

    ProcessMemory::CProcCodeDesc base;
    // Each referenced description overlays base in order, so later ones win for the elements they
    // contain.
    for (pugi::xml_node desc : referencedSet.children()) base.ReadFromXML(desc);
    for (pugi::xml_node desc : finalSet.children()) {
        // Each final description is read over its own copy of base and gives one descriptor;
        // results are appended, and earlier descriptors are not cleared.
        ProcessMemory::CProcCodeDesc merged(base);
        merged.ReadFromXML(desc);
        mDescriptors.push_back(merged);
    }
    return eNoErr;
}

void CProcessCodeManager::ReadFromXML(pugi::xml_node node) {
    // A missing "resBase" sets the base to 0.
    mResBase = static_cast<int16_t>(node.child("resBase").text().as_int(0));
    // Descriptors are appended to any already held.
    for (pugi::xml_node desc : node.children("ProcessCodeDescription")) {
        ProcessMemory::CProcCodeDesc descriptor;
        descriptor.ReadFromXML(desc);
        mDescriptors.push_back(descriptor);
    }
}

pugi::xml_node CProcessCodeManager::WriteToXML(pugi::xml_node node) const {
    if (!node) return node;
    node.append_child("resBase").text().set(static_cast<int>(mResBase));
    for (const auto& descriptor : mDescriptors) descriptor.WriteToXML(node.append_child("ProcessCodeDescription"));
    return node;
}

void CProcessCodeManager::GetExternalBufferName(uint64_t id, KCFixedStringBase& name) const {
    if (auto it = mBufferNames.find(id); it != mBufferNames.end()) {
        name.clear();
        // A stored name replaces the text already in name.
        name.append(it->second.c_str());
        return;
    }
    // With id 3 the generated name is "kvExtMem_" followed by the type, "_", the subtype and "_3".
    name.append("kvExtMem_");
    name.append(mComponent.componentType.ToFixedString().c_str());
    name.append("_");
    name.append(mComponent.componentSubType.ToFixedString().c_str());
    name.append("_");
    name.append_uint(id);
}

void CProcessCodeManager::SetExternalBufferName(uint64_t id, const char* name) {
    KCFixedString<1023> text;
    // A null name is stored as an empty text for that id, and a later call with the same id
    // replaces it.
    text.append(name ? name : "");
    mBufferNames[id] = text;
}

KV_END_NAMESPACE
