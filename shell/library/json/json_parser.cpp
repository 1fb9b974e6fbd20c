// shell/library/json/json_parser.cpp: the table-driven JSON parser.
#include "shell/library/json/json_parser.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "shell/library/json/json_decimal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

KV_BEGIN_NAMESPACE
namespace jsonland {
namespace parser_impl {

namespace {

inline bool is_digit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

inline bool is_hex(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes that end the plain run of a string: the quote, the backslash and the control bytes.
struct string_stop_table {
    bool stop[256];
    constexpr string_stop_table() : stop() {
        for (int c = 0; c < 0x20; ++c) stop[c] = true;
        stop[static_cast<unsigned char>('"')] = true;
        stop[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr string_stop_table kStringStop;

// find_string_stop: the first byte in [s, last) that is a quote, a backslash or below 0x20;
// last when there is none.
inline const char* find_string_stop(const char* s, const char* last) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (last - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                          _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
        const int mask = _mm_movemask_epi8(hits);
        if (mask) return s + __builtin_ctz(static_cast<unsigned>(mask));
        s += 16;
    }
#endif
    while (s < last && !kStringStop.stop[static_cast<unsigned char>(*s)]) ++s;
    return s;
}

// skip_digits: the first byte in [s, last) that is not a digit; eight bytes at a time while
// eight are left.
inline const char* skip_digits(const char* s, const char* last) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (last - s >= 8) {
        uint64_t v;
        std::memcpy(&v, s, 8);
        const uint64_t other = detail::non_digit_bytes(v);
        if (other) return s + (__builtin_ctzll(other) >> 3);  // the input is read little-endian
        s += 8;
    }
#endif
    while (s < last && is_digit(*s)) ++s;
    return s;
}

// skip_blank_run: the first byte in [s, last) that is not a space, tab or carriage return;
// sixteen bytes at a time.
inline const char* skip_blank_run(const char* s, const char* last) noexcept {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    while (last - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i blank =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)), _mm_cmpeq_epi8(v, cr));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
        if (other) return s + __builtin_ctz(other);
        s += 16;
    }
#endif
    while (s < last && (*s == ' ' || *s == '\t' || *s == '\r')) ++s;
    return s;
}

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// small_integer_value: the value of the one to nine digits [first, end), where at least eight
// bytes of the input lie before end: read as one word, or nine as a word and a digit.
inline uint32_t small_integer_value(const char* first, const char* end) noexcept {
    const size_t n = static_cast<size_t>(end - first);
    if (n == 9) return detail::word_digits(end - 1, 8) * 10u + static_cast<uint32_t>(end[-1] - '0');
    return detail::word_digits(end, n);
}

std::string byte_text(const char* at, const char* last) { return at < last ? std::string(1, *at) : std::string(); }

}  // namespace

// ---------------------------------------------------------------------------------------
// The dispatch table

struct Parser::table {
    entry entries[256];
    constexpr table() : entries() {
        for (auto& e : entries) e = {&Parser::on_error, token_nothing};
        entries[static_cast<unsigned char>('[')] = {&Parser::on_array, array_t};
        entries[static_cast<unsigned char>('{')] = {&Parser::on_object, object_t};
        entries[static_cast<unsigned char>('"')] = {&Parser::on_string, string_t};
        for (char c = '0'; c <= '9'; ++c) entries[static_cast<unsigned char>(c)] = {&Parser::on_number, number_t};
        entries[static_cast<unsigned char>('-')] = {&Parser::on_number, number_t};
        entries[static_cast<unsigned char>('t')] = {&Parser::on_true_false, bool_t};
        entries[static_cast<unsigned char>('f')] = {&Parser::on_true_false, bool_t};
        entries[static_cast<unsigned char>('n')] = {&Parser::on_null, null_t};
        entries[static_cast<unsigned char>(',')] = {&Parser::on_structural, token_comma};
        entries[static_cast<unsigned char>(':')] = {&Parser::on_structural, token_colon};
        entries[static_cast<unsigned char>(']')] = {&Parser::on_structural, token_array_end};
        entries[static_cast<unsigned char>('}')] = {&Parser::on_structural, token_object_end};
        entries[10] = {&Parser::on_line_feed, token_nothing};
        entries[9] = {&Parser::on_blank, token_nothing};
        entries[13] = {&Parser::on_blank, token_nothing};
        entries[static_cast<unsigned char>(' ')] = {&Parser::on_blank, token_nothing};
    }
};

const Parser::table Parser::s_table;

// ---------------------------------------------------------------------------------------
// Errors

Parser::parsing_exception::parsing_exception(const std::string& message, size_t line, size_t offset) {
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "' line %zu at offset %zu;", line, offset);
    m_text.reserve(message.size() + std::strlen(numbers));
    m_text = message;
    m_text += numbers;
}

void Parser::fail(const std::string& message) const { fail_at(message, m_pos); }

void Parser::fail_at(const std::string& message, const char* at) const {
    throw parsing_exception(message, m_line, static_cast<size_t>(at - m_line_start));
}

// ---------------------------------------------------------------------------------------
// Core

int parse(json_document& doc, const char* first, const char* last) {
    if (!first || !last || last < first) first = last = nullptr;
    Parser parser(doc, first, last);
    return parser.run();
}

Parser::Parser(json_document& doc, const char* first, const char* last)
    : m_doc(doc),
      m_first(first),
      m_last(last),
      m_pos(first),
      m_max_nesting_level(doc.m_max_nesting_level),
      m_line_start(first) {
    m_values.reserve(1024);
    m_keys.reserve(1024);
}

int Parser::run() {
    try {
        skip_blanks_and_lines();
        if (m_pos >= m_last) fail("Could not find valid json - only whitespace");
        if (next(m_doc) && (m_token & token_values)) {
            skip_blanks_and_lines();
            if (m_pos < m_last) fail("Invalid characters after json");
            return m_doc.m_error_code;
        }
        fail("Could not find valid json");
    } catch (const parsing_exception& e) {
        m_doc.m_error_code = -1;
        m_doc.m_error_text = e.what();
        return -1;
    }
}

void Parser::skip_blanks_and_lines() noexcept {
    while (m_pos < m_last) {
        const char c = *m_pos;
        if (c == ' ' || c == '\t' || c == '\r') {
            ++m_pos;
        } else if (c == '\n') {
            ++m_pos;
            ++m_line;
            m_line_start = m_pos;
        } else {
            break;
        }
    }
}

inline bool Parser::next(json_node& node) {
    while (m_pos < m_last) {
        const entry& e = s_table.entries[static_cast<unsigned char>(*m_pos)];
        if (e.fn(*this, node)) {
            m_token = e.token;  // after the handler: nested containers dispatch tokens of their own
            return true;
        }
    }
    return false;
}

void Parser::enter_container() {
    if (++m_depth > m_max_nesting_level) {
        char text[80];
        std::snprintf(text, sizeof text, "Reached maximum nesting level of %zu", static_cast<size_t>(m_max_nesting_level));
        fail(text);
    }
}

inline void Parser::become(json_node& node, node_type t, const char* data, size_t size, int escapes, int flags) {
    node.set_storage(t);  // a fresh node already holds a text; the document's root may not
    node.m_value.set_view(data, size, escapes);
    node.m_number = 0;
    node.m_flags = static_cast<uint16_t>(flags);
}

// ---------------------------------------------------------------------------------------
// Handlers

// The containers run the dispatch loop themselves so that every value is read straight into
// its place on the value stack: a scalar through a reference (it never pushes anything while
// it is read), an array or object through its position, since its own elements are pushed
// after it and may move the stack. The tokens, their order and the errors are those of the
// plain dispatch loop.

// skip_blanks: steps over blanks and line feeds as their handlers do (a line feed counts a
// line), runs of blanks sixteen bytes at a time.
inline void Parser::skip_blanks() noexcept {
    const char* s = m_pos;
    const char* const last = m_last;
    while (s < last) {
        const char c = *s;
        if (c == '\n') {
            ++s;
            ++m_line;
            m_line_start = s;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            s = skip_blank_run(s + 1, last);
        } else {
            break;
        }
    }
    m_pos = s;
}

// start_container: the node becomes an empty array or object (as clear does; a fresh node
// has nothing to free).
inline void Parser::start_container(json_node& node, node_type t) {
    if (node.has_children()) node.m_children.clear();  // the document's root, parsed again
    node.set_storage(t);
    node.m_number = 0;
    node.m_flags = 0;
}

bool Parser::on_array(Parser& p, json_node& node) { return read_array(p, &node, 0); }

bool Parser::on_object(Parser& p, json_node& node) { return read_object(p, &node, 0); }

// read_nested: a container value inside a container: read straight into a new node on the
// value stack (its elements go on the stack after it), where it stays as a value.
void Parser::read_nested(Parser& p, int token) {
    const size_t slot = p.m_values.size();
    p.m_values.emplace_back();
    if (token == array_t)
        read_array(p, nullptr, slot);
    else
        read_object(p, nullptr, slot);
}

// read_array, read_object: the container into *direct, or when direct is null into the node
// at position slot of the value stack (which may move while the elements are pushed).
bool Parser::read_array(Parser& p, json_node* direct, size_t slot) {
    p.enter_container();
    start_container(direct ? *direct : p.m_values[slot], array_t);
    const size_t base = p.m_values.size();
    ++p.m_pos;
    int allowed = token_values | token_array_end;
    // Every element a scalar whose text is a view without escapes: a read may unescape an
    // escaped text into an owned copy, reaching the element through a const lookup that
    // leaves the block's mark alone, so such an element is not one that owns nothing.
    bool own_nothing = true;
    for (;;) {
        p.skip_blanks();
        if (p.m_pos >= p.m_last) p.fail("unexpected end of tokens during array initializtion");
        const entry& e = s_table.entries[static_cast<unsigned char>(*p.m_pos)];
        const int token = e.token;
        if (token & (null_t | bool_t | number_t | string_t)) {
            json_node& value = p.m_values.emplace_back();
            if (token == number_t)  // the commonest scalar, read without the call through the table
                read_number(p, value);
            else
                e.fn(p, value);
            if (!(token & allowed)) p.fail("json syntax error: unexpected token during array creation");
            if (!value.m_value.is_plain_view()) own_nothing = false;
            allowed = token_comma | token_array_end;
        } else if (token & (array_t | object_t)) {
            read_nested(p, token);
            if (!(token & allowed)) p.fail("json syntax error: unexpected token during array creation");
            own_nothing = false;
            allowed = token_comma | token_array_end;
        } else if (token == token_nothing) {
            on_error(p, p.m_doc);
        } else {  // a structural token: step over it
            ++p.m_pos;
            if (!(token & allowed)) p.fail("json syntax error: unexpected token during array creation");
            if (token == token_comma) {
                allowed = token_values;
            } else {  // ']'
                json_node& node = direct ? *direct : p.m_values[slot];
                node.m_children.take_tail(p.m_values, base, own_nothing);
                --p.m_depth;
                return true;
            }
        }
    }
}

// The most members of an object that is given no key map (json_node::find_member).
constexpr size_t kSmallObject = 8;

bool Parser::read_object(Parser& p, json_node* direct, size_t slot) {
    p.enter_container();
    start_container(direct ? *direct : p.m_values[slot], object_t);
    const size_t value_base = p.m_values.size();
    const size_t key_base = p.m_keys.size();
    ++p.m_pos;
    int allowed = string_t | token_object_end;
    bool expect_key = true;
    bool own_nothing = true;  // every member a scalar whose text and key are views without escapes
    bool plain_keys = true;   // no key holds an escape
    for (;;) {
        p.skip_blanks();
        if (p.m_pos >= p.m_last) p.fail("unexpected end of tokens during object initializtion");
        const entry& e = s_table.entries[static_cast<unsigned char>(*p.m_pos)];
        const int token = e.token;
        if (token == string_t && expect_key) {
            const char* start;
            size_t size;
            int escapes;
            p.scan_string(start, size, escapes);
            if (!p.m_keys.emplace_back(start, size, escapes).is_plain_view()) own_nothing = false;
            if (escapes) plain_keys = false;
            allowed = token_colon;
            expect_key = false;
        } else if (token & (null_t | bool_t | number_t | string_t)) {
            json_node& value = p.m_values.emplace_back();
            if (token == number_t)  // the commonest scalar, read without the call through the table
                read_number(p, value);
            else
                e.fn(p, value);
            if (!(token & allowed)) p.fail("json syntax error: unexpected token during object creation");
            if (!value.m_value.is_plain_view()) own_nothing = false;
            value.m_key = p.m_keys.back();
            allowed = token_comma | token_object_end;
        } else if (token & (array_t | object_t)) {
            const size_t member = p.m_values.size();
            read_nested(p, token);
            if (!(token & allowed)) p.fail("json syntax error: unexpected token during object creation");
            p.m_values[member].m_key = p.m_keys.back();
            own_nothing = false;
            allowed = token_comma | token_object_end;
        } else if (token == token_nothing) {
            on_error(p, p.m_doc);
        } else {  // a structural token: step over it
            ++p.m_pos;
            if (!(token & allowed)) p.fail("json syntax error: unexpected token during object creation");
            if (token == token_colon) {
                allowed = token_values;
            } else if (token == token_comma) {
                allowed = string_t;
                expect_key = true;
            } else {  // '}'
                json_node& node = direct ? *direct : p.m_values[slot];
                const size_t count = p.m_values.size() - value_base;
                if (count > 0) {
                    node.m_children.take_tail(p.m_values, value_base, own_nothing);
                    if (count > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
                    // A small object with plain keys finds its members by their own keys.
                    if (count > kSmallObject || !plain_keys) node.m_children.key_map()->build(p.m_keys.data() + key_base, count);
                    p.m_keys.erase(p.m_keys.begin() + static_cast<std::ptrdiff_t>(key_base), p.m_keys.end());
                }
                --p.m_depth;
                return true;
            }
        }
    }
}

bool Parser::on_string(Parser& p, json_node& node) {
    const char* start;
    size_t size;
    int escapes;
    p.scan_string(start, size, escapes);
    become(node, string_t, start, size, escapes, 0);
    return true;
}

inline void Parser::scan_string(const char*& start_out, size_t& size_out, int& escapes_out) {
    Parser& p = *this;
    const char* const last = p.m_last;
    const char* const start = p.m_pos + 1;
    const char* s = start;
    int escapes = 0;
    for (;;) {
        s = find_string_stop(s, last);
        if (s >= last) p.fail_at("string was not terminated with '\"'", last);
        const unsigned char c = static_cast<unsigned char>(*s);
        if (c == '"') {
            start_out = start;
            size_out = static_cast<size_t>(s - start);
            escapes_out = escapes;
            p.m_pos = s + 1;
            return;
        }
        if (c == '\\') {
            if (escapes < INT_MAX) ++escapes;
            if (s + 1 >= last) p.fail_at("escape char '\\' is the last char", s);
            switch (s[1]) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    s += 2;
                    continue;
                case 'u':
                    break;
                default:
                    p.fail_at("char '" + std::string(1, s[1]) + "' should not be escaped", s + 1);
            }
            if (last - (s + 2) < 4) p.fail_at("Unicode escape should be followed by 4 characters", s + 1);
            for (int i = 2; i < 6; ++i)
                if (!is_hex(s[i])) p.fail_at("char '" + std::string(1, s[i]) + "' is no a hex digit", s + i);
            s += 6;
            continue;
        }
        switch (c) {
            case 8: p.fail_at("char 'backspace' should be escaped", s);
            case 9: p.fail_at("char 'horizontal tab' should be escaped", s);
            case 10: p.fail_at("char 'linefeed' should be escaped", s);
            case 12: p.fail_at("char 'formfeed' should be escaped", s);
            case 13: p.fail_at("char 'carriage return' should be escaped", s);
            case 0: p.fail_at("illegal char in string", s);
            default: ++s;  // other control bytes belong to the text
        }
    }
}

// The errors of a number, out of the scanning code's way.
[[gnu::cold, gnu::noinline]] void Parser::fail_number(Parser& p, const char* s, int what) {
    const char* const last = p.m_last;
    switch (what) {
        case 0: p.fail_at("number starting with 0 cannot have more digits after the 0", s);
        case 1: p.fail_at("expected a digit or '-' to start a number go '" + byte_text(s, last) + "' instead", s);
        case 2: p.fail_at("expected a digit after '.' got '" + byte_text(s, last) + "' instead", s);
        default:
            p.fail_at("expected a digit after '" + std::string(1, s[-1]) + "' got '" + byte_text(s, last) + "' instead", s);
    }
}

bool Parser::on_number(Parser& p, json_node& node) {
    read_number(p, node);
    return true;
}

inline void Parser::read_number(Parser& p, json_node& node) {
    const char* const last = p.m_last;
    const char* const start = p.m_pos;
    const char* s = start;
    if (*s == '-') ++s;
    if (s < last && *s == '0') {
        ++s;
        if (s < last && is_digit(*s)) fail_number(p, s, 0);
    } else if (s < last && *s >= '1' && *s <= '9') {
        s = skip_digits(s + 1, last);
    } else {
        fail_number(p, s, 1);
    }
    const char* const integer_end = s;
    int flags = integer_flag | text_flag;
    if (s < last && *s == '.') {
        ++s;
        if (s >= last || !is_digit(*s)) fail_number(p, s, 2);
        s = skip_digits(s + 1, last);
        flags = text_flag;
        if (s >= last || (*s != 'e' && *s != 'E')) {  // digits and a fraction: their counts spare the read a scan
            become(node, number_t, start, static_cast<size_t>(s - start), 0, flags);
            const size_t integer_digits = static_cast<size_t>(integer_end - start) - (*start == '-');
            const size_t fraction_digits = static_cast<size_t>(s - integer_end) - 1;
            if (integer_digits + fraction_digits <= static_cast<size_t>(detail::max_exact_digits))
                node.m_number = json_node::fraction_shape_bits(integer_digits, fraction_digits);
            p.m_pos = s;
            return;
        }
    }
    if (s < last && (*s == 'e' || *s == 'E')) {
        ++s;
        if (s < last && (*s == '+' || *s == '-')) ++s;
        if (s >= last || !is_digit(*s)) fail_number(p, s, 3);
        s = skip_digits(s + 1, last);
        flags = text_flag;
    }
    become(node, number_t, start, static_cast<size_t>(s - start), 0, flags);
    if (kLittleEndian && flags == (integer_flag | text_flag)) {
        const bool negative = *start == '-';
        const char* const first = start + negative;
        const size_t n = static_cast<size_t>(integer_end - first);
        if (n <= 9 && integer_end - p.m_first >= 8 && !(negative && *first == '0')) {  // "-0" is -0.0 as a double
            node.m_number = json_node::small_integer_bits(negative, small_integer_value(first, integer_end));
        }
    }
    p.m_pos = s;
}

bool Parser::read_literal(Parser& p, json_node& node, const char* word, size_t n, node_type t) {
    if (static_cast<size_t>(p.m_last - p.m_pos) < n)
        p.fail_at("not enough characters to form '" + std::string(word, n) + "'", p.m_pos);
    if (std::memcmp(p.m_pos, word, n) != 0)
        p.fail_at("word starting with '" + std::string(1, *p.m_pos) + "' is not the expected '" + std::string(word, n) + "'",
                  p.m_pos);
    become(node, t, word, n, 0, 0);
    p.m_pos += n;
    return true;
}

bool Parser::on_true_false(Parser& p, json_node& node) {
    if (*p.m_pos == 't') return read_literal(p, node, detail::true_word, 4, bool_t);
    return read_literal(p, node, detail::false_word, 5, bool_t);
}

bool Parser::on_null(Parser& p, json_node& node) { return read_literal(p, node, detail::null_word, 4, null_t); }

bool Parser::on_structural(Parser& p, json_node&) {
    ++p.m_pos;
    return true;
}

bool Parser::on_line_feed(Parser& p, json_node&) {
    ++p.m_pos;
    ++p.m_line;
    p.m_line_start = p.m_pos;
    return false;
}

bool Parser::on_blank(Parser& p, json_node&) {
    p.m_pos = skip_blank_run(p.m_pos + 1, p.m_last);
    return false;
}

bool Parser::on_error(Parser& p, json_node&) { p.fail("json syntax error: unexpected character"); }

}  // namespace parser_impl
}  // namespace jsonland
KV_END_NAMESPACE
