// tests/fuzz/json_parser_fuzz.cpp: libFuzzer target for the JSON parser and the tree's dump.
//
// Any input must parse or fail with an error text, without a crash or a sanitizer report.
// Whatever parses must dump to text that parses again to the same dump, before and after
// every string and key was read (unescaped in place). Inputs of odd length are parsed with
// the nesting limit raised as far as it goes, so that trees as deep as the cap get dumped,
// copied and destroyed too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/library/json/json_node.h"

namespace {

using namespace kvKorvel::jsonland;

void ReadAllStrings(json_node& node) {
    node.get_key();
    node.get_string("");
    node.get_double(0);
    node.get_int64(0);
    node.get_uint64(0);
    for (json_node& child : node.children()) ReadAllStrings(child);
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t limit = size % 2 ? ~size_t(0) : 64;
    json_document doc;
    doc.set_max_nesting_level(limit);
    if (doc.parse_in_place(text) != 0) {
        Check(!doc.error_text().empty());
        return 0;
    }
    for (int style : {dump_compact, dump_pretty}) {
        const std::string first = doc.dump(style);
        json_document again;
        again.set_max_nesting_level(limit);
        Check(again.parse(first) == 0);
        Check(again.dump(style) == first);
    }
    json_document copy(doc);
    copy.make_owned_recursive();
    Check(copy.is_detached());
    ReadAllStrings(doc);
    const std::string read = doc.dump();
    json_document reread;
    reread.set_max_nesting_level(limit);
    Check(reread.parse(read) == 0);
    ReadAllStrings(reread);
    Check(reread.dump() == read);
    return 0;
}
