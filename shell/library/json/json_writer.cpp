// shell/library/json/json_writer.cpp: the JSON writer over fixed-capacity texts and std::string.
#include "shell/library/json/json_writer.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "shell/library/json/json_number_format.h"

KV_BEGIN_NAMESPACE
namespace jsonland {

namespace {

using fixed_text = fixed::fstring_base<0, char>;

// What the writer needs of its sink, for both kinds of text.
size_t room(const fixed_text& t) noexcept { return t.vacancy(); }
// These small overloads give the template the same five sink operations for both text types. For
// std::string the room is max_size() minus size(), which stays above zero in practice, so
// overflowed() on a string writer returns false at its first test.
size_t room(const std::string& t) noexcept { return t.max_size() - t.size(); }
void append_cut(fixed_text& t, std::string_view s) { t.append(s); }
void append_cut(std::string& t, std::string_view s) { t.append(s); }
void shrink(fixed_text& t, size_t n) { t.resize(n); }
void shrink(std::string& t, size_t n) { t.resize(n); }
size_t capacity_of(const fixed_text& t) noexcept { return t.capacity(); }
size_t capacity_of(const std::string& t) noexcept { return t.max_size(); }
void insert_at(fixed_text& t, size_t pos, std::string_view s) { t.insert(pos, s); }
// The position is checked here so that a std::string sink throws the same std::out_of_range
// message that the header documents for the fixed text.
void insert_at(std::string& t, size_t pos, std::string_view s) {
    if (pos > t.size()) throw std::out_of_range("index out of range");
    t.insert(pos, s);
}

const char kHex[] = "0123456789abcdef";

// complete_json_container: true when text is one container whose first bracket closes at
// its last character (brackets inside strings not counted).
bool complete_json_container(std::string_view text) noexcept {
    // At least two characters are needed and the first must open a container, so "" or "{" or "x"
    // return false at once.
    if (text.size() < 2 || (text.front() != '{' && text.front() != '[')) return false;
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // A backslash inside a string skips the character after it, so an escaped quote does
            // not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // A closer with no open container before it means the brackets do not pair up.
            if (depth == 0) return false;
            // The first container has closed here; the text counts only if this is its last
            // character. "{}{}" returns false at i = 1, and "{}" returns true.
            if (--depth == 0) return i + 1 == text.size();
        }
    }
    // The loop ran out with containers still open, as when a fixed text was cut mid-value, e.g.
    // {"a": [1.
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// closing_guard

template <class Text>
basic_json_writer<Text>::closing_guard::closing_guard(basic_json_writer& writer)
    : m_writer(writer), m_closers(m_buffer), m_length(0) {
    // A writer at depth d sits d containers deep, so its text ends with d + 1 closers: its own and
    // one for each enclosing container. For depth 1 over {"p": {}}, n is 2 and "}}" is taken off.
    // A text shorter than that gives up all of its characters.
    Text& text = *writer.m_sink;
    const size_t size = text.size();
    size_t n = writer.m_depth < size ? static_cast<size_t>(writer.m_depth) + 1 : size;
    // With the buffer of 16 bytes, depths up to 15 keep the closers in place; deeper writers copy
    // them into m_deep, and m_closers points at whichever copy is used.
    if (n <= sizeof m_buffer) {
        std::memcpy(m_buffer, text.data() + size - n, n);
    } else {
        m_deep.assign(text.data() + size - n, n);
        m_closers = m_deep.data();
    }
    m_length = n;
    // With the closers gone, the text ends inside the innermost open container, where the write
    // goes.
    shrink(text, size - n);
}

template <class Text>
basic_json_writer<Text>::closing_guard::~closing_guard() {
    // The destructor also runs while a write unwinds, so the closers are put back on every path
    // out of a write.
    append_cut(*m_writer.m_sink, std::string_view(m_closers, m_length));
}

// ---------------------------------------------------------------------------------------
// Construction and basic output

template <class Text>
basic_json_writer<Text>::basic_json_writer(Text& sink, uint64_t depth, writer_kind kind) : m_sink(&sink), m_depth(depth) {
    // A plain writer appends nothing; the parent has already written its brackets.
    if (kind == writer_kind::object)
        append_cut(sink, "{}");
    else if (kind == writer_kind::array)
        append_cut(sink, "[]");
}

template <class Text>
void basic_json_writer<Text>::append(std::string_view s) {
    append_cut(*m_sink, s);
}

template <class Text>
size_t basic_json_writer<Text>::capacity() const noexcept {
    return capacity_of(*m_sink);
}

template <class Text>
void basic_json_writer<Text>::append_number(const char* format, ...) {
    char buf[detail::number_buffer_size];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length it would have written, which can exceed the buffer or be
    // negative. It therefore goes through detail::clamp_formatted before it is used as a length.
    const int n = std::vsnprintf(buf, sizeof buf - 1, format, args);
    va_end(args);
    append(std::string_view(buf, detail::clamp_formatted(n)));
}

// JSON has no text for infinities and NaN: they are written as null, which every parser takes.
template <class Text>
void basic_json_writer<Text>::append_float(double value) {
    if (!std::isfinite(value)) {
        append("null");
        return;
    }
    char buf[detail::number_buffer_size];
    // "%lf" gives fixed notation with six decimals, e.g. 2.5 becomes 2.500000, before
    // detail::trim_float shortens it.
    const size_t n = detail::clamp_formatted(std::snprintf(buf, sizeof buf - 1, "%lf", value));
    append(std::string_view(buf, detail::trim_float(buf, n)));
}

template <class Text>
void basic_json_writer<Text>::write_escaped(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    // run marks the start of the bytes not yet written. Plain bytes are gathered and written in
    // one append.
    const char* run = p;
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Only bytes below 0x20, the quote and the backslash are escaped. Bytes from 0x80 up, such
        // as UTF-8 sequences, pass unchanged because c is unsigned.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // The pending plain run is written before the escape. For "a\tb" the appends are "a", then
        // \t, then "b" at the end.
        append(std::string_view(run, static_cast<size_t>(p - run)));
        char e = 0;
        switch (c) {
            case 8: e = 'b'; break;
            case 9: e = 't'; break;
            case 10: e = 'n'; break;
            case 12: e = 'f'; break;
            case 13: e = 'r'; break;
            case '"': e = '"'; break;
            case '\\': e = '\\'; break;
            default: break;
        }
        if (e) {
            const char two[2] = {'\\', e};
            append(std::string_view(two, 2));
        } else {  // every other control byte: \u00XX
            const char six[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            append(std::string_view(six, 6));
        }
        run = p + 1;
    }
    append(std::string_view(run, static_cast<size_t>(end - run)));
}

template <class Text>
void basic_json_writer<Text>::write_quoted(std::string_view s) {
    append("\"");
    write_escaped(s);
    append("\"");
}

template <class Text>
void basic_json_writer<Text>::write_separator() {
    // m_count counts the items this writer has written, so ", " goes before every item but the
    // first.
    if (m_count > 0) {
        append(",");
        append(" ");
    }
    ++m_count;
}

template <class Text>
void basic_json_writer<Text>::write_key(std::string_view key) {
    write_separator();
    append("\"");
    write_escaped(key);
    append("\": ");
}

// ---------------------------------------------------------------------------------------
// Members and elements

template <class Text>
void basic_json_writer<Text>::write_member(std::string_view key, const char* value) {
    // Each single-value write takes the closers off first, so the value lands inside the container
    // and the closers follow it again.
    closing_guard guard(*this);
    write_key(key);
    if (value)
        write_quoted(value);
    else
        append("null");
}

template <class Text>
void basic_json_writer<Text>::write_member(std::string_view key, const fixed::fstring_base<0, char>& value) {
    closing_guard guard(*this);
    write_key(key);
    write_quoted(value.sv());
}

template <class Text>
void basic_json_writer<Text>::write_member(std::string_view key, int32_t value) {
    closing_guard guard(*this);
    write_key(key);
    append_number("%i", static_cast<int>(value));
}

template <class Text>
void basic_json_writer<Text>::write_member(std::string_view key, int64_t value) {
    closing_guard guard(*this);
    write_key(key);
    append_number("%lli", static_cast<long long>(value));
}

template <class Text>
void basic_json_writer<Text>::write_member(std::string_view key, float value) {
    closing_guard guard(*this);
    write_key(key);
    append_float(static_cast<double>(value));
}

template <class Text>
void basic_json_writer<Text>::write_member(std::string_view key, double value) {
    closing_guard guard(*this);
    write_key(key);
    append_float(value);
}

template <class Text>
basic_json_writer<Text> basic_json_writer<Text>::add_object_member(std::string_view key) {
    {
        // The guard is scoped so that the closers are back before the child writer exists. The
        // child is plain at depth + 1: its "{}" is already in the text, e.g. {"params": {}}, where
        // the child's closers are "}}".
        closing_guard guard(*this);
        write_key(key);
        append("{}");
    }
    return basic_json_writer(*m_sink, m_depth + 1, writer_kind::plain);
}

template <class Text>
basic_json_writer<Text> basic_json_writer<Text>::add_array_member(std::string_view key) {
    {
        closing_guard guard(*this);
        write_key(key);
        append("[]");
    }
    return basic_json_writer(*m_sink, m_depth + 1, writer_kind::plain);
}

template <class Text>
void basic_json_writer<Text>::add_raw_member(std::string_view key, std::string_view json) {
    closing_guard guard(*this);
    write_key(key);
    append(json);
}

template <class Text>
void basic_json_writer<Text>::push_back_string(std::string_view s) {
    closing_guard guard(*this);
    write_separator();
    write_quoted(s);
}

template <class Text>
void basic_json_writer<Text>::push_back(std::string_view json) {
    closing_guard guard(*this);
    write_separator();
    append(json);
}

template <class Text>
basic_json_writer<Text> basic_json_writer<Text>::push_back_object() {
    {
        closing_guard guard(*this);
        write_separator();
        append("{}");
    }
    return basic_json_writer(*m_sink, m_depth + 1, writer_kind::plain);
}

template <class Text>
basic_json_writer<Text> basic_json_writer<Text>::push_back_array() {
    {
        closing_guard guard(*this);
        write_separator();
        append("[]");
    }
    return basic_json_writer(*m_sink, m_depth + 1, writer_kind::plain);
}

// ---------------------------------------------------------------------------------------
// Whole-text operations

template <class Text>
std::string basic_json_writer<Text>::inner_of(std::string_view other_text) const {
    // A copy without the first and last character, which are taken to be the brackets; a text of
    // two characters or fewer gives an empty string.
    if (other_text.size() <= 2) return std::string();
    return std::string(other_text.substr(1, other_text.size() - 2));
}

template <class Text>
void basic_json_writer<Text>::insert_text(size_t pos, std::string_view s) {
    insert_at(*m_sink, pos, s);
}

template <class Text>
void basic_json_writer<Text>::merge_members(std::string_view other_text) {
    if (other_text.size() <= 2) return;  // only its two brackets (or less): nothing to merge
    // The copy is made before the guard shrinks the text, since a view of our own text would
    // change under it.
    const std::string inner = inner_of(other_text);  // other_text may be a view of our own text
    closing_guard guard(*this);
    if (m_count > 0) {
        append(",");
        append(" ");
    }
    // This goes through insert_text rather than append, so a fixed text without room throws as
    // documented. The guard restores the closers during unwinding.
    insert_text(m_sink->size(), inner);
    ++m_count;
}

template <class Text>
void basic_json_writer<Text>::append_members_of(std::string_view text) {
    // Both brackets follow this writer's own kind. With closer ']' and text x[1, 2]y, first is 1,
    // last is 6 and inner is "1, 2"; "[]" or a text without the pair adds nothing.
    const char open = own_closer() == ']' ? '[' : '{';
    const char close = open == '[' ? ']' : '}';
    const size_t first = text.find(open);
    const size_t last = text.rfind(close);
    if (first == std::string_view::npos || last == std::string_view::npos || last <= first + 1) return;
    const std::string inner(text.substr(first + 1, last - first - 1));
    closing_guard guard(*this);
    if (m_count > 0) {
        append(",");
        append(" ");
    }
    append(inner);
    ++m_count;
}

template <class Text>
void basic_json_writer<Text>::push_front(std::string_view json) {
    std::string piece(json);
    // The separator goes after the new piece when elements already exist, so the old first element
    // follows it.
    if (m_count > 0) piece += ", ";
    insert_text(1, piece);
    ++m_count;
}

// The key is escaped as every key this writer writes, so that the text stays valid JSON.
template <class Text>
void basic_json_writer<Text>::insert_member_front(std::string_view key, std::string_view json) {
    std::string escaped;
    // A throwaway plain writer over a local string is used only for its escaping; the key gets the
    // same escapes as write_key.
    basic_json_writer<std::string> key_writer(escaped, 0, writer_kind::plain);
    key_writer.write_escaped(key);
    std::string piece = "\"" + escaped + "\": ";
    piece += json;
    if (m_count > 0) piece += ", ";
    insert_text(1, piece);
    ++m_count;
}

template <class Text>
void basic_json_writer<Text>::merge_members_front(std::string_view other_text) {
    if (other_text.size() <= 2) return;
    std::string piece = inner_of(other_text);
    if (m_count > 0) piece += ", ";
    insert_text(1, piece);
    ++m_count;
}

template <class Text>
void basic_json_writer<Text>::assign(std::string_view text) {
    if (text.empty()) {
        clear();
        return;
    }
    // The copy is needed because the sink is emptied before the append and text may view it.
    const std::string copy(text);  // text may be a view of our own text
    shrink(*m_sink, 0);
    append(copy);
}

template <class Text>
char basic_json_writer<Text>::own_closer() const noexcept {
    const size_t size = m_sink->size();
    // The character at size - 1 - depth is this writer's own closer. For depth 1 over {"a": []},
    // size 9, index 7 holds ']'. A text too short for the depth reads as an object.
    if (size <= m_depth) return '}';
    const char c = m_sink->data()[size - 1 - m_depth];
    return c == ']' ? ']' : '}';
}

template <class Text>
void basic_json_writer<Text>::clear() {
    // The whole text is reset to one empty container of this writer's kind, whatever the depth.
    const bool array = own_closer() == ']';
    shrink(*m_sink, 0);
    append(array ? "[]" : "{}");
    m_count = 0;
}

template <class Text>
std::string_view basic_json_writer<Text>::closers() const noexcept {
    const size_t size = m_sink->size();
    // This count matches the one closing_guard takes off.
    const size_t n = m_depth < size ? static_cast<size_t>(m_depth) + 1 : size;
    return std::string_view(m_sink->data() + size - n, n);
}

template <class Text>
bool basic_json_writer<Text>::empty() const noexcept {
    const size_t size = m_sink->size();
    // Only the second character is looked at, so this reports on the outermost container of the
    // text.
    return size >= 2 && (m_sink->data()[1] == '}' || m_sink->data()[1] == ']');
}

template <class Text>
bool basic_json_writer<Text>::overflowed() const noexcept {
    if (room(*m_sink) > 0) return false;  // nothing was ever cut from a text with room left
    return !complete_json_container(text());
}

// These explicit instantiations match the extern declarations in the header, so the member
// definitions are compiled only here.
template class basic_json_writer<fixed::fstring_base<0, char>>;
template class basic_json_writer<std::string>;

}  // namespace jsonland
KV_END_NAMESPACE
