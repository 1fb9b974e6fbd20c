// shell/resources/KCResConvertXMLFilters.h: the XML tree filters of the component-filtered
// resource converters (attribute filters, value-set filters, double-size GUI halving) and
// the name tables of enumerated XML values.
#pragma once
#include <set>
#include <string>

#include <pugixml.hpp>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE

/// XMLAttributeFilter: keeps an element whose attribute holds the wanted text.
struct XMLAttributeFilter {
    KCFixedString<63> attributeName;
    KCFixedString<127> wantedText;
};

/// XMLValueSetFilter: keeps an element whose attribute, a list separated by ',', names one
/// of the accepted values.
struct XMLValueSetFilter {
    KCFixedString<63> attributeName;
    std::set<std::string> acceptedValues;
    bool removeAttributeWhenKept = false;
};

/// The usage filter: keeps the elements whose "IsUsed" reads true and drops the attribute.
XMLValueSetFilter MakeUsageFilter();

// ---- Tree filters ----------------------------------------------------------------------
// None of them fails: elements without the attributes they look for are left as they are.
// Threads: the caller must not share the tree during a call. The walks use no recursion,
// so any nesting depth is safe.

/// FilterXMLChildrenByAttribute: removes the direct children of element that fail the
/// attribute test. A child is kept when its value of the attribute (cut at 255
/// characters) is absent or empty; otherwise it is removed when the wanted text is empty
/// or does not occur in the value (case-sensitive). So "Win" keeps "Win", "Win,Mac" and
/// "Windows" and removes "Mac".
void FilterXMLChildrenByAttribute(pugi::xml_node element, const XMLAttributeFilter& filter);
/// FilterXMLTreeByAttribute: the attribute test on the children of element, then on theirs,
/// down the whole tree; element itself is not tested.
void FilterXMLTreeByAttribute(pugi::xml_node element, const XMLAttributeFilter& filter);
/// FilterXMLByComponentInfo: reduces the tree below root to one component and one
/// platform: "SubComp" = the component's subtype, "Comp" = its type, "Affiliation" = its
/// affiliation (each code as text, up to its first zero byte), then "OS" = "Win". The
/// root's own attributes are never tested. Returns 0.
int FilterXMLByComponentInfo(const KCKorvelComponentInfo& component, pugi::xml_node root);
/// FilterXMLTreeByValueSet: removes the children of element, down the whole tree, whose
/// attribute value is non-empty, holds no '$' (an unresolved template reference) and
/// whose ','-separated pieces (not trimmed) name none of the accepted values. A kept
/// element loses the attribute (removeAttributeWhenKept) or has it set to the accepted
/// pieces, sorted and joined with ",".
void FilterXMLTreeByValueSet(pugi::xml_node element, const XMLValueSetFilter& filter);

/// ScaleDoubleSizeGUI: halves the geometry of every element below root whose name is a
/// rectangle ("Rect", "DrawArea", "ControlRect", ...) or a point ("SlotsGap", "KnobCenter",
/// "SlotsOffsets") of a GUI description drawn at double size. A rectangle's existing
/// "left", "top", "right", "bottom", "width" and "height" attributes get the halved values
/// (each rounded half away from zero); a point's existing "x" and "y". Root itself is not
/// looked at.
void ScaleDoubleSizeGUI(pugi::xml_node root);

/// MakeEnumNameMap: the name table of an enumerated XML value from up to five pairs; a
/// pair whose name is null is left out, a name is cut at 63 characters, a repeated name
/// gets the later value. Callers keep the table in a static.
/// Threads: [any thread]; tables are filled under one process-wide mutex.
KTEnumNameMap MakeEnumNameMap(const char* name1, int value1, const char* name2 = nullptr, int value2 = 0,
                              const char* name3 = nullptr, int value3 = 0, const char* name4 = nullptr,
                              int value4 = 0, const char* name5 = nullptr, int value5 = 0);

KV_END_NAMESPACE
