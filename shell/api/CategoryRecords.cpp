// shell/api/CategoryRecords.cpp: the entries of the category map.
#include "shell/api/CategoryRecords.h"

#include <new>
#include <string_view>

#include "foundation/KTErrCodes.h"
#include "foundation/PugiXML/KUXMLDocument.h"

KV_BEGIN_NAMESPACE

namespace {

// A child is copied when its value is empty (or the attribute is absent), or when the
// filter text is a non-empty part of it.
bool ChildMatches(pugi::xml_node child, const ChildAttributeFilter& filter) {
    const std::string_view value = child.attribute(filter.attributeName.c_str()).value();
    if (value.empty()) return true;
    const std::string_view text(filter.text);
    if (text.empty() || text.size() > value.size()) return false;
    return value.find(text) != std::string_view::npos;
}

}  // namespace

int CopyMatchingChildren(pugi::xml_node source, pugi::xml_node target, const ChildAttributeFilter& filter) {
    // Only the children present on entry: copies appended to source itself (target ==
    // source) are not looked at again.
    size_t remaining = 0;
    for (pugi::xml_node child = source.first_child(); child; child = child.next_sibling()) ++remaining;
    int copied = 0;
    for (pugi::xml_node child = source.first_child(); child && remaining > 0;
         child = child.next_sibling(), --remaining) {
        if (!ChildMatches(child, filter)) continue;
        if (!target.append_copy(child)) return eMemOutOfMemory;
        ++copied;
    }
    return copied;
}

int CategoriesMapSet(CategoriesMap& map, uint32_t key, pugi::xml_node node) {
    Utils::KCStMemObj text;
    PugiXML::write_xml_to_mem_obj(node, text, " ");
    try {
        auto [entry, inserted] = map.try_emplace(key);
        (void)inserted;
        Utils::KCStMemObj::Swap(entry->second, text);
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    }
    return eNoErr;
}

KV_END_NAMESPACE
