// shell/library/json/json_parser.h: the JSON parser that fills a json_document from a range of characters.
//
// The parser writes views into the parsed range into the nodes and never copies text:
// strings keep their escapes (only counted), numbers keep their characters. It is driven
// by a table of 256 entries indexed by the current byte, each naming a handler and a token
// code. Errors are thrown inside the parser and caught at the top, where they become the
// document's error code -1 and its error text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "foundation/KVBuild.h"
#include "shell/library/json/json_node.h"

KV_BEGIN_NAMESPACE
namespace jsonland {
namespace parser_impl {

/// Token codes: the node type codes for values, plus the structural tokens.
inline constexpr int token_nothing = 0;  // a blank or a line feed was skipped
inline constexpr int token_comma = 128;
inline constexpr int token_colon = 256;
inline constexpr int token_array_end = 512;
inline constexpr int token_object_end = 1024;
inline constexpr int token_values = null_t | bool_t | number_t | string_t | array_t | object_t;

/// parse: the core parse of [first, last) into doc. Returns the document's error code: 0, or
/// -1 when this or an earlier parse of the document failed; the error text is then in the
/// document. Only std::bad_alloc leaves it.
int parse(json_document& doc, const char* first, const char* last);

/// Parser: the state of one parse over [first, last).
/// Errors:  parsing_exception inside; parse() turns it into the document's error.
/// Threads: one parse on the calling thread; nothing is shared.
/// Owner:   built on the stack by parse() and destroyed at its end.
class Parser {
public:
    /// parsing_exception: a parse error with its position; what() gives
    /// message + "' line " + line + " at offset " + offset + ";".
    class parsing_exception : public std::exception {
    public:
        parsing_exception(const std::string& message, size_t line, size_t offset);
        ~parsing_exception() override = default;
        const char* what() const noexcept override { return m_text.c_str(); }

    private:
        std::string m_text;
    };

    using handler = bool (*)(Parser&, json_node&);
    struct entry {
        handler fn;
        int token;
    };

    Parser(json_document& doc, const char* first, const char* last);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    /// run: the top level: returns the document's error code.
    int run();

private:
    // The dispatch loop: handlers of the current bytes until one reads a token; false when
    // the input ends first. m_token holds the code of the last entry dispatched.
    bool next(json_node& node);
    void skip_blanks_and_lines() noexcept;
    void skip_blanks() noexcept;
    // scan_string: reads the string at the current quote: its text (still escaped) and the
    // number of escapes in it; the position moves past the closing quote.
    void scan_string(const char*& start, size_t& size, int& escapes);
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void fail_at(const std::string& message, const char* at) const;
    void enter_container();

    static bool on_array(Parser& p, json_node& node);
    static bool on_object(Parser& p, json_node& node);
    static bool read_array(Parser& p, json_node* direct, size_t slot);
    static bool read_object(Parser& p, json_node* direct, size_t slot);
    static void read_nested(Parser& p, int token);
    static bool on_string(Parser& p, json_node& node);
    static bool on_number(Parser& p, json_node& node);
    // read_number: the number at the current position into node (on_number's work).
    static void read_number(Parser& p, json_node& node);
    [[noreturn]] static void fail_number(Parser& p, const char* s, int what);
    static bool on_true_false(Parser& p, json_node& node);
    static bool on_null(Parser& p, json_node& node);
    static bool on_structural(Parser& p, json_node& node);
    static bool on_line_feed(Parser& p, json_node& node);
    static bool on_blank(Parser& p, json_node& node);
    static bool on_error(Parser& p, json_node& node);
    static bool read_literal(Parser& p, json_node& node, const char* word, size_t n, node_type t);
    static void start_container(json_node& node, node_type t);
    static void become(json_node& node, node_type t, const char* data, size_t size, int escapes, int flags);
    struct table;
    static const table s_table;

    json_document& m_doc;
    const char* m_first;
    const char* m_last;
    const char* m_pos;
    uint64_t m_max_nesting_level;
    uint64_t m_depth = 0;
    size_t m_line = 1;
    const char* m_line_start;
    json_children m_values;
    std::vector<json_text> m_keys;
    int m_token = token_nothing;
};

}  // namespace parser_impl
}  // namespace jsonland
KV_END_NAMESPACE
