// shell/library/json/json_writer.h: writes JSON straight into a text, complete JSON after every operation.
//
// A writer appends members or elements to the container at the end of its text. The text
// always ends with the closing brackets of every open container: each operation takes them
// off, writes, and puts them back, so the text can be sent at any moment. Nested containers
// get writers of their own over the same text; write depth first (finish a nested container
// before writing into an enclosing one again).
//
//     json_writer_1023 request;                        // {}
//     request.write_member("method", "SetChunk");      // {"method": "SetChunk"}
//     json_writer params = request.add_object_member("params");
//     params.write_member("index", 3);                 // {"method": "SetChunk", "params": {"index": 3}}
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/KVBuild.h"
#include "shell/library/fixed/fstring.h"

KV_BEGIN_NAMESPACE
namespace jsonland {

/// writer_kind: what a writer's constructor appends: "{}", "[]", or nothing (a writer over a
/// container that is already in the text).
enum class writer_kind { plain, object, array };

/// basic_json_writer<Text>: a writer over a fixed-capacity text (fixed::fstring_base<0, char>,
/// which reaches a text of any capacity) or a growable std::string.
/// Errors:  writes into a fixed text are cut silently at its capacity; a text that was cut is
///          no longer complete JSON and overflowed() then says so, so that nobody sends it
///          as whole. merge_members and the front operations throw std::length_error "too
///          many chars to insert" when a fixed text has no room, and std::out_of_range "index
///          out of range" on a text too short to insert into; the closing brackets are
///          restored first. The std::string sink grows and throws only std::bad_alloc.
/// Threads: a writer and its text belong to one thread, no internal lock.
/// Owner:   the text belongs to the caller (or to an owning writer); writers handed out for
///          nested containers share it and must not outlive it.
template <class Text>
class basic_json_writer {
public:
    /// closing_guard: takes the closing brackets of the open containers off the text for the
    /// length of one write and puts them back (cut at the capacity) when it ends, also when
    /// the write throws.
    class closing_guard {
    public:
        explicit closing_guard(basic_json_writer& writer);
        ~closing_guard();
        closing_guard(const closing_guard&) = delete;
        closing_guard& operator=(const closing_guard&) = delete;

    private:
        basic_json_writer& m_writer;
        const char* m_closers;
        size_t m_length;
        char m_buffer[16];
        std::string m_deep;  // closers of writers nested deeper than 15, which the shell never makes
    };

    /// A writer over sink at nesting depth depth; object and array writers append "{}" or
    /// "[]" (cut at the capacity).
    explicit basic_json_writer(Text& sink, uint64_t depth = 0, writer_kind kind = writer_kind::object);
    basic_json_writer(const basic_json_writer&) = default;
    basic_json_writer& operator=(const basic_json_writer&) = default;

    // --- members of an object writer --------------------------------------------------
    void write_member(std::string_view key, const char* value);  // a null value writes null
    void write_member(std::string_view key, const fixed::fstring_base<0, char>& value);
    void write_member(std::string_view key, int32_t value);     // "%i"
    void write_member(std::string_view key, int64_t value);     // "%lli"
    void write_member(std::string_view key, float value);       // "%f", trimmed
    void write_member(std::string_view key, double value);      // "%lf", trimmed
    basic_json_writer add_object_member(std::string_view key);
    basic_json_writer add_array_member(std::string_view key);
    /// add_raw_member: json (a ready JSON value) written unchanged.
    void add_raw_member(std::string_view key, std::string_view json);

    // --- elements of an array writer --------------------------------------------------
    void push_back_string(std::string_view s);
    /// push_back: json (a ready JSON value) written unchanged.
    void push_back(std::string_view json);
    basic_json_writer push_back_object();
    basic_json_writer push_back_array();

    // --- whole-text operations --------------------------------------------------------
    void write_separator();
    void write_key(std::string_view key);
    void write_escaped(std::string_view s);
    void merge_members(std::string_view other_text);
    void append_members_of(std::string_view text);
    void push_front(std::string_view json);
    void insert_member_front(std::string_view key, std::string_view json);
    void merge_members_front(std::string_view other_text);
    void assign(std::string_view text);
    void clear();
    /// closers: the last depth + 1 characters of the text.
    std::string_view closers() const noexcept;
    bool empty() const noexcept;
    std::string_view text() const noexcept { return std::string_view(m_sink->data(), m_sink->size()); }
    size_t size() const noexcept { return m_sink->size(); }
    size_t capacity() const noexcept;
    uint64_t count() const noexcept { return m_count; }
    uint64_t depth() const noexcept { return m_depth; }
    /// overflowed: true when the text was cut at the capacity of a fixed text and is no
    /// longer one complete JSON value (its outermost container does not close at its end).
    bool overflowed() const noexcept;

protected:
    void rebind(Text& sink) noexcept { m_sink = &sink; }

private:
    void append(std::string_view s);
    void append_number(const char* format, ...);
    void append_float(double value);
    void write_quoted(std::string_view s);
    char own_closer() const noexcept;
    std::string inner_of(std::string_view other_text) const;
    void insert_text(size_t pos, std::string_view s);

    Text* m_sink;
    uint64_t m_count = 0;
    uint64_t m_depth = 0;
};

using json_writer = basic_json_writer<fixed::fstring_base<0, char>>;
using json_string_writer = basic_json_writer<std::string>;

extern template class basic_json_writer<fixed::fstring_base<0, char>>;
extern template class basic_json_writer<std::string>;

/// owning_json_writer<N>: an object writer at depth 0 over a fixed text of N characters of
/// its own (zero-filled, then "{}"). Copies copy the text, count and depth, and keep writing
/// into their own text.
template <size_t N>
class owning_json_writer : public json_writer {
public:
    // The base is made before m_text exists: it only keeps the pointer, and "{}" is
    // written once the text is built.
    owning_json_writer() : json_writer(m_text, 0, writer_kind::plain) { m_text.append("{}"); }
    owning_json_writer(const owning_json_writer& other) : json_writer(other), m_text(other.m_text) { rebind(m_text); }
    owning_json_writer& operator=(const owning_json_writer& other) {
        if (this != &other) {
            json_writer::operator=(other);
            m_text = other.m_text;
            rebind(m_text);
        }
        return *this;
    }
    const fixed::fstring_base<N, char>& fixed_text() const noexcept { return m_text; }

private:
    fixed::fstring_base<N, char> m_text;
};

/// The server client's request text and the API3 call record's request text.
using json_writer_511 = owning_json_writer<511>;
using json_writer_1023 = owning_json_writer<1023>;

}  // namespace jsonland
KV_END_NAMESPACE
