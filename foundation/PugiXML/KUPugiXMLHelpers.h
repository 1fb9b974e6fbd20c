// foundation/PugiXML/KUPugiXMLHelpers.h: free functions that read one value from a
// pugixml element or write one into it: number lists, points, sizes, rectangles,
// colours, image references, four-character codes, Booleans and string lists.
//
// Errors:  nothing is reported: readers leave fields they find no value for as they
//          were (except where a function says it sets a default); a null node reads
//          nothing and writing to it does nothing.
// Threads: reentrant; the caller must not share the document during a call.
// Owner:   the caller owns the document; writers return the node they were given.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KCRGBAColor.h"
#include "foundation/KURect.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace PugiXML {

/// ReadFromXML_Float_Vector<T> (float, double): appends the numbers of the node's text,
/// split at blanks, commas, tabs, line feeds and semicolons (atof; no number gives 0).
template <typename T>
void ReadFromXML_Float_Vector(pugi::xml_node node, std::vector<T>& values);
/// ReadFromXML_Int_Vector<T> (signed char, short, int): appends the integers of the
/// node's text as str_to_int scans them ("1, -2;3" gives 1, -2, 3; "3.7" gives 3, 7).
template <typename T>
void ReadFromXML_Int_Vector(pugi::xml_node node, std::vector<T>& values);

/// WriteToXML_Float_Array<T> / _Vector<T> (float, double): the node's text becomes the
/// values ("%.20g") separated by one blank, 10 values a line.
template <typename T>
pugi::xml_node WriteToXML_Float_Array(const T* values, size_t count, pugi::xml_node node);
template <typename T>
pugi::xml_node WriteToXML_Float_Vector(const std::vector<T>& values, pugi::xml_node node);
/// WriteToXML_Int_Array<T> (signed char, short, int, long long): 10 values a line.
template <typename T>
pugi::xml_node WriteToXML_Int_Array(const T* values, size_t count, pugi::xml_node node);
/// WriteToXML_Int_Vector<T> (short, int, unsigned int): all values on one line.
template <typename T>
pugi::xml_node WriteToXML_Int_Vector(const std::vector<T>& values, pugi::xml_node node);

/// ReadFromXML_KCPoint<T> (short, unsigned short, int, float, double): h from attribute
/// "h" or else "x", v from "v" or else "y"; a coordinate with neither keeps its value.
/// False for a null node.
template <typename T>
bool ReadFromXML_KCPoint(pugi::xml_node node, KCPoint2D<T>& point);
/// WriteToXML_KCPoint<T>: appends attributes "h" and "v".
template <typename T>
pugi::xml_node WriteToXML_KCPoint(const KCPoint2D<T>& point, pugi::xml_node node);

/// ReadFromXML_KCSize<T> (unsigned short, int, unsigned int, double): the texts of the
/// child elements "Width" and "Height" that exist, read with a string stream.
template <typename T>
void ReadFromXML_KCSize(pugi::xml_node node, KCSize2D<T>& size);
/// WriteToXML_KCSize<T>: appends child elements "Width" and "Height".
template <typename T>
pugi::xml_node WriteToXML_KCSize(const KCSize2D<T>& size, pugi::xml_node node);

/// ReadFromXML_KURect<T> (short, int, double): top and left from their attributes (0 when
/// missing), right and bottom when present, then a non-zero "width" / "height" sets
/// right = left + width / bottom = top + height. All read as integers. False for a null
/// node.
template <typename T>
bool ReadFromXML_KURect(pugi::xml_node node, KURect<T>& rect);
/// WriteToXML_KURect<T>: appends "left", "top", "width", "height".
template <typename T>
pugi::xml_node WriteToXML_KURect(const KURect<T>& rect, pugi::xml_node node);

/// ReadFromXML_KCRGBAColor: attributes "red", "green", "blue", "alpha", each 255 when
/// missing. False for a null node.
bool ReadFromXML_KCRGBAColor(pugi::xml_node node, KCRGBAColor& colour);
/// WriteToXML_KCRGBAColor: appends the four attributes in decimal.
pugi::xml_node WriteToXML_KCRGBAColor(const KCRGBAColor& colour, pugi::xml_node node);

/// ReadFromXML_Image: for a node whose name begins with "Image": id = attribute "ResID"
/// (0 when missing), type = attribute "Type" (empty when missing).
void ReadFromXML_Image(pugi::xml_node node, short& resourceID, KCFixedString<63>& type);
/// WriteToXML_Image: unless the id is -1, appends a child "Image" with "ResID" and
/// "Type". Returns node (not the child).
pugi::xml_node WriteToXML_Image(const short& resourceID, const KCFixedString<63>& type, pugi::xml_node node);

/// ReadFromXML_KCFourCC: the code in the node's text, after leading blanks, tabs and
/// quotes; fewer than four characters give '????'.
KCFourCC ReadFromXML_KCFourCC(pugi::xml_node node);
/// WriteToXML_KCFourCC: the code as the node's text, in single quotes when its first or
/// fourth character is a blank.
pugi::xml_node WriteToXML_KCFourCC(KCFourCC code, pugi::xml_node node);

/// ReadFromXML_Bool: value = false; then, for an existing node, no text gives true and
/// the first 15 characters lowered give true for "true" and "yes", else false.
void ReadFromXML_Bool(pugi::xml_node node, bool& value);
/// ReadFromXML_SetBoolTrueIfSubElementExists: value = true when node has a child called
/// name; otherwise value is left.
void ReadFromXML_SetBoolTrueIfSubElementExists(pugi::xml_node node, const char* name, bool& value);

/// ReadFromXML_KTPathRef: the path in the node's text (normalised); the caller's path
/// changes only when that text makes a valid path.
void ReadFromXML_KTPathRef(pugi::xml_node node, FM::KCStPath& path);
/// WriteToXML_KTPathRef: the path's text as the node's text.
pugi::xml_node WriteToXML_KTPathRef(const FM::KCStPath& path, pugi::xml_node node);

/// ReadFromXML_String_Vector: appends the non-empty pieces of the node's text split at
/// every character of separators.
void ReadFromXML_String_Vector(pugi::xml_node node, std::vector<std::string>& pieces, const char* separators);

/// InsertCDATAEntities: '[' becomes "&lsqb;" and ']' "&rsqb;".
std::string InsertCDATAEntities(const std::string& text);
/// RemoveCDATAEntities: "&lsqb;" becomes '[' and "&rsqb;" ']'.
std::string RemoveCDATAEntities(const std::string& text);

}  // namespace PugiXML
KV_END_NAMESPACE
