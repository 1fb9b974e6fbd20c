// shell/binding/API3ReplyReading.h: reading members of an API3 reply into the caller's outputs.
#pragma once
#include <cstdint>
#include <string_view>
#include <utility>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "shell/library/fixed/fstring.h"
#include "shell/library/json/json_node.h"

KV_BEGIN_NAMESPACE
namespace API3Reply {

/// Member: the member of node with that key, or the shared missing node (which reading
/// never changes). Never adds a member.
inline jsonland::json_node& Member(jsonland::json_node& node, std::string_view key) noexcept {
    const jsonland::json_node& found = std::as_const(node)[key];  // the const lookup adds nothing
    if (&found == &jsonland::json_node::missing()) return jsonland::json_node::missing();
    // Reach the member through the writable children, so that the tree knows it may change
    // (reading a string makes its text owned).
    const size_t index = static_cast<size_t>(&found - std::as_const(node).children().data());
    return node.children()[index];
}

/// Integer: a number as a 64-bit integer, anything else def.
inline int64_t Integer(const jsonland::json_node& n, int64_t def = 0) { return n.get_int64(def); }
inline uint64_t Unsigned(const jsonland::json_node& n, uint64_t def) { return n.get_uint64(def); }
inline double Double(const jsonland::json_node& n, double def = 0.0) { return n.get_double(def); }
/// Bool: true only for a JSON true.
inline bool Bool(const jsonland::json_node& n) noexcept { return n.get_bool(false); }

/// Text: the member's string (empty for any other value), into out, which is cleared
/// first and cut at its capacity.
inline void Text(jsonland::json_node& n, KCFixedStringBase& out) {
    out.clear();
    out.append(n.get_string(std::string_view()));
}
inline void Text(jsonland::json_node& n, fixed::fstring_base<0, char>& out) {
    out.clear();
    out.append(n.get_string(std::string_view()));
}

/// FourCC: a text of exactly four characters, first one most significant; else '????'.
inline uint32_t FourCC(jsonland::json_node& n) {
    const std::string_view s = n.get_string(std::string_view());
    if (n.type() != jsonland::string_t || s.size() != 4) return 0x3F3F3F3Fu;
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}

}  // namespace API3Reply
KV_END_NAMESPACE
