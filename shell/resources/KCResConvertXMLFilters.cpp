// shell/resources/KCResConvertXMLFilters.cpp: the XML tree filters of the component-filtered
// converters, the double-size GUI halving and the enumerated-value name tables.
#include "shell/resources/KCResConvertXMLFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/KURect.h"
#include "foundation/PugiXML/KUPugiXMLHelpers.h"

KV_BEGIN_NAMESPACE

namespace {

/// Runs filterChildren on element and then on every element below it that the filter
/// keeps, with an explicit stack in place of recursion.
template <typename FilterChildren>
void WalkTree(pugi::xml_node element, FilterChildren filterChildren) {
    // The stack starts with the element itself. Children are pushed last to first, so the first
    // child is popped first and the tree is visited in document order. Each node's children are
    // filtered before they are pushed, so a removed element and everything below it are never
    // visited.
    std::vector<pugi::xml_node> pending{element};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        filterChildren(node);
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
            if (child.type() == pugi::node_element) pending.push_back(child);
    }
}

// The value is copied into a 255-character fixed string, so only its first 255 characters are
// searched. With wanted text "Win", "Win,Mac" gives a match and is kept, "Mac" gives npos and is
// removed.
bool KeepsByAttribute(pugi::xml_node child, const XMLAttributeFilter& filter) {
    const pugi::xml_attribute attribute = child.attribute(filter.attributeName.c_str());
    KCFixedString<255> value;
    value = attribute.value();
    if (value.empty()) return true;
    if (filter.wantedText.empty()) return false;
    // Wanted text longer than the value cannot occur in it, so the search is skipped and the child
    // is removed.
    if (filter.wantedText.size() > value.size()) return false;
    return std::string_view(value).find(std::string_view(filter.wantedText)) != std::string_view::npos;
}

/// The value-set test on one element; may remove or rewrite the attribute. False: remove
/// the element.
bool KeepsByValueSet(pugi::xml_node child, const XMLValueSetFilter& filter) {
    pugi::xml_attribute attribute = child.attribute(filter.attributeName.c_str());
    const std::string value = attribute.value();
    // Such a value is kept as it is: it is neither split nor rewritten.
    if (value.empty() || value.find('$') != std::string::npos) return true;
    std::vector<std::string> pieces;
    size_t start = 0;
    // Splits at every comma and keeps empty pieces: "a,,b" gives "a", "" and "b", with no blanks
    // trimmed.
    for (;;) {
        const size_t comma = value.find(',', start);
        pieces.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // set_intersection needs both ranges sorted, and acceptedValues, a std::set, already is.
    // Duplicate pieces collapse: "true,false,true" against {"true"} sorts to "false","true","true"
    // and yields one "true".
    std::sort(pieces.begin(), pieces.end());
    std::vector<std::string> accepted;
    std::set_intersection(pieces.begin(), pieces.end(), filter.acceptedValues.begin(), filter.acceptedValues.end(),
                          std::back_inserter(accepted));
    if (accepted.empty()) return false;
    // For the usage filter this drops "IsUsed" from every element it keeps.
    if (filter.removeAttributeWhenKept) {
        child.remove_attribute(attribute);
    } else {
        std::string joined;
        for (const std::string& piece : accepted) {
            if (!joined.empty()) joined += ',';
            joined += piece;
        }
        attribute.set_value(joined.c_str());
    }
    return true;
}

template <typename Keeps, typename Filter>
void FilterChildren(pugi::xml_node element, const Filter& filter, Keeps keeps) {
    // The next sibling is taken before the removal, because remove_child destroys the child node
    // and its links.
    pugi::xml_node child = element.first_child();
    while (child) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element && !keeps(child, filter)) element.remove_child(child);
        child = next;
    }
}

// lround rounds halves away from zero: 5 becomes 3 and -5 becomes -3.
short Halve(short value) { return static_cast<short>(std::lround(static_cast<double>(value) * 0.5)); }

void SetIfPresent(pugi::xml_node element, const char* name, int value) {
    // Only an attribute the element already has is rewritten; a missing one is never added.
    if (pugi::xml_attribute attribute = element.attribute(name)) attribute.set_value(value);
}

void HalveRect(pugi::xml_node element) {
    KURect<short> rect;
    PugiXML::ReadFromXML_KURect(element, rect);
    // Width and height are taken from the scaled corners, not halved on their own: left 0 and
    // right 10 become a width of 5.
    rect.Scale(0.5, 0.5);
    SetIfPresent(element, "left", rect.left);
    SetIfPresent(element, "top", rect.top);
    SetIfPresent(element, "right", rect.right);
    SetIfPresent(element, "bottom", rect.bottom);
    SetIfPresent(element, "width", rect.right - rect.left);
    SetIfPresent(element, "height", rect.bottom - rect.top);
}

void HalvePoint(pugi::xml_node element) {
    KCPoint2D<short> point;
    PugiXML::ReadFromXML_KCPoint(element, point);
    SetIfPresent(element, "x", Halve(point.h));
    SetIfPresent(element, "y", Halve(point.v));
}

using Handler = void (*)(pugi::xml_node);

const std::unordered_map<std::string_view, Handler>& DoubleSizeTable() {
    // Built once on first use. The string_view keys point at literals, so they stay valid as long
    // as the table does.
    static const std::unordered_map<std::string_view, Handler> sTable = {
        {"Rect", HalveRect},
        {"DrawArea", HalveRect},
        {"ControlRect", HalveRect},
        {"PositionRect", HalveRect},
        {"ClippingRect", HalveRect},
        {"ClippingArea", HalveRect},
        {"SignalRect", HalveRect},
        {"InsertSlotRect", HalveRect},
        {"ControlRectBlowup", HalveRect},
        {"ControlRectSecondary", HalveRect},
        {"ControlRectOffset", HalveRect},
        {"InsertSlotCloseButtonRelativeRectOffset", HalveRect},
        {"SlotsGap", HalvePoint},
        {"KnobCenter", HalvePoint},
        {"SlotsOffsets", HalvePoint},
    };
    return sTable;
}

class DoubleSizeWalker : public pugi::xml_tree_walker {
public:
    bool for_each(pugi::xml_node& node) override {
        // Text and other non-element nodes are skipped. Returning true keeps the traversal going
        // through the whole subtree.
        if (node.type() != pugi::node_element) return true;
        const auto& table = DoubleSizeTable();
        const auto found = table.find(std::string_view(node.name()));
        if (found != table.end()) found->second(node);
        return true;
    }
};

}  // namespace

// Accepts only the value "true" and removes the attribute from every element it keeps.
XMLValueSetFilter MakeUsageFilter() { return XMLValueSetFilter{KCFixedString<63>("IsUsed"), {"true"}, true}; }

void FilterXMLChildrenByAttribute(pugi::xml_node element, const XMLAttributeFilter& filter) {
    FilterChildren(element, filter, KeepsByAttribute);
}

void FilterXMLTreeByAttribute(pugi::xml_node element, const XMLAttributeFilter& filter) {
    WalkTree(element, [&filter](pugi::xml_node node) { FilterXMLChildrenByAttribute(node, filter); });
}

int FilterXMLByComponentInfo(const KCKorvelComponentInfo& component, pugi::xml_node root) {
    // The four filters run in this order, each as its own full walk over the tree the earlier ones
    // have already reduced.
    XMLAttributeFilter filters[4];
    filters[0].attributeName = "SubComp";
    filters[0].wantedText << component.componentSubType;
    filters[1].attributeName = "Comp";
    filters[1].wantedText << component.componentType;
    filters[2].attributeName = "Affiliation";
    filters[2].wantedText << component.componentAffiliation;
    filters[3].attributeName = "OS";
    filters[3].wantedText = "Win";
    for (const XMLAttributeFilter& filter : filters) FilterXMLTreeByAttribute(root, filter);
    // None of the walks reports an error, so the result is always 0.
    return 0;
}

void FilterXMLTreeByValueSet(pugi::xml_node element, const XMLValueSetFilter& filter) {
    WalkTree(element, [&filter](pugi::xml_node node) { FilterChildren(node, filter, KeepsByValueSet); });
}

void ScaleDoubleSizeGUI(pugi::xml_node root) {
    DoubleSizeWalker walker;
    root.traverse(walker);
}

KTEnumNameMap MakeEnumNameMap(const char* name1, int value1, const char* name2, int value2, const char* name3,
                              int value3, const char* name4, int value4, const char* name5, int value5) {
    // The one static mutex serialises the AddNameToEnumMap calls of all threads; the table itself
    // is local to this call until it is returned.
    static std::mutex sMutex;
    KTEnumNameMap table;
    const std::lock_guard<std::mutex> lock(sMutex);
    AddNameToEnumMap(table, name1, value1);
    AddNameToEnumMap(table, name2, value2);
    AddNameToEnumMap(table, name3, value3);
    AddNameToEnumMap(table, name4, value4);
    AddNameToEnumMap(table, name5, value5);
    return table;
}

KV_END_NAMESPACE
