// shell/api/CategoryRecords.h: the two operations that build the entries of the category
// map: copying the children of a bundle's flags resource that apply to one component, and
// storing an element's XML text under a component subtype.
#pragma once
#include <cstdint>
#include <map>

#include <pugixml.hpp>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE

/// CategoriesMap: component subtype -> the XML text of its category entry.
using CategoriesMap = std::map<uint32_t, Utils::KCStMemObj>;

/// ChildAttributeFilter: which children CopyMatchingChildren copies.
struct ChildAttributeFilter {
    KCFixedString<63> attributeName;
    KCFixedString<127> text;
};

/// CopyMatchingChildren: appends to target a deep copy of each child of source, in
/// document order, whose attribute filter.attributeName is empty or absent, or holds
/// filter.text anywhere in its value (plain byte comparison; an empty filter text matches
/// no non-empty value). Only the children source had on entry are looked at, so target
/// may be source itself. Result: the number of copies appended, or -4009
/// (eMemOutOfMemory) when a copy cannot be made (target keeps the copies made before).
/// [one thread per document]
[[nodiscard]] int CopyMatchingChildren(pugi::xml_node source, pugi::xml_node target,
                                       const ChildAttributeFilter& filter);

/// CategoriesMapSet: map[key] := the node's XML text, indented by one space per level; a
/// later call for the same key replaces the text. Errors: 0, or -4009 when the map cannot
/// take a new entry (the map is then unchanged). Callers hold the shell's recursive
/// mutex: the map is shared.
[[nodiscard]] int CategoriesMapSet(CategoriesMap& map, uint32_t key, pugi::xml_node node);

KV_END_NAMESPACE
