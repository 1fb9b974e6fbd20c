// shell/library/json/json_node.h: the JSON tree: texts that are views or owned strings, nodes and the document.
//
// A json_document holds a parsed text and its tree of json_node values. Texts in the tree
// are views into the parsed characters until somebody makes them owned, and string values
// and keys keep their JSON-escaped form until they are read. Objects keep their members in
// document order in one vector and find them through a hash map from key to position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>
#include <utility>
#include <span>
#include <string>
#include <string_view>

#include "foundation/KVBuild.h"
#include "shell/library/json/json_decimal.h"

KV_BEGIN_NAMESPACE
namespace jsonland {

/// node_type: the type code of a node; one bit each so that sets of types test with a mask.
using node_type = int;
inline constexpr node_type no_value_t = 0;  // only the shared missing node
inline constexpr node_type null_t = 1;
inline constexpr node_type bool_t = 2;
inline constexpr node_type number_t = 4;
inline constexpr node_type string_t = 8;
inline constexpr node_type array_t = 16;
inline constexpr node_type object_t = 32;

/// Number flags of a node.
inline constexpr int integer_flag = 1;  // no fraction and no exponent, or built from an integer
inline constexpr int text_flag = 2;     // the value is the number's text; the double is not set

/// Dump styles.
inline constexpr int dump_compact = 0;
inline constexpr int dump_pretty = 1;

namespace detail {
/// The static words that texts of null and bool nodes, and empty texts, refer to.
extern const char null_word[5];
extern const char true_word[5];
extern const char false_word[6];
extern const char empty_word[1];
}  // namespace detail

/// unescape_in_place: decodes the JSON escapes of s in place and shrinks it. \uXXXX is a
/// UTF-16 code unit written as UTF-8; a surrogate pair gives one 4-byte character and a lone
/// surrogate gives U+FFFD. An incomplete \u escape (fewer than four hex digits) is kept as
/// it stands. Never throws.
void unescape_in_place(std::string& s);

/// json_text: the text of a node's value or key: a view into characters owned by someone
/// else (the document's source text, a caller's buffer or a static literal) or an owned
/// string, plus the number of escape sequences still in it (0: the text is plain).
/// Sixteen bytes: a view of 4 GiB or more is kept as an owned copy.
/// Threads: one thread at a time, no internal lock.
/// Owner:   an owned text frees its string; a view owns nothing.
class json_text {
public:
    json_text() noexcept : m_view(detail::empty_word), m_size(0), m_bits(0) {}
    json_text(const char* data, size_t size, int escapes = 0) : m_view(detail::empty_word), m_size(0), m_bits(0) {
        set_view(data, size, escapes);
    }
    explicit json_text(std::string_view view, int escapes = 0) : json_text(view.data(), view.size(), escapes) {}
    json_text(const json_text& other);
    json_text(json_text&& other) noexcept : m_view(other.m_view), m_size(other.m_size), m_bits(other.m_bits) {
        other.m_view = detail::empty_word;
        other.m_size = 0;
        other.m_bits = 0;
    }
    json_text& operator=(const json_text& other);
    json_text& operator=(json_text&& other) noexcept;
    ~json_text() {
        if (is_owned()) delete m_owned;
    }

    /// make_owned: a view is copied into an owned string; an owned text is left alone.
    void make_owned();
    /// c_str: the characters; zero-terminated only for owned texts and static literals.
    const char* c_str() const noexcept { return data(); }
    const char* data() const noexcept { return is_owned() ? m_owned->data() : m_view; }
    bool empty() const noexcept { return size() == 0; }
    /// size: length in bytes, escape sequences included.
    size_t size() const noexcept { return is_owned() ? m_owned->size() : m_size; }
    int escapes() const noexcept { return static_cast<int>(m_bits >> 1); }
    bool is_owned() const noexcept { return (m_bits & 1u) != 0; }
    /// is_plain_view: a view without escapes, which no read turns into an owned text.
    bool is_plain_view() const noexcept { return m_bits == 0; }
    std::string_view sv() const noexcept {
        return is_owned() ? std::string_view(*m_owned) : std::string_view(m_view, m_size);
    }
    /// assign_escaped: the text becomes an owned string holding s with '"', '\', and every
    /// byte below 0x20 escaped (\b \t \n \f \r short forms, \u00XX for the others);
    /// escapes = the number of sequences written.
    void assign_escaped(std::string_view s);
    /// unescape: when escapes is not 0, make_owned, unescape_in_place, escapes = 0.
    void unescape() {
        if (escapes() != 0) unescape_escaped();
    }
    /// set_view: the text becomes a view (any owned string is freed); a view of 4 GiB or
    /// more becomes an owned copy.
    void set_view(const char* data, size_t size, int escapes) {
        if (is_owned()) delete m_owned;
        if (size > 0xFFFFFFFFu) [[unlikely]] {
            set_long_copy(data, size, escapes);
            return;
        }
        m_view = data;
        m_size = static_cast<uint32_t>(size);
        m_bits = escape_bits(escapes);
    }
    /// rebase: a view that lies in [from, from + n) is moved to the same offset from to.
    void rebase(const char* from, size_t n, const char* to) noexcept {
        if (!is_owned() && m_view >= from && m_view < from + n) m_view = to + (m_view - from);
    }

    friend bool operator==(const json_text& a, const json_text& b) noexcept { return a.sv() == b.sv(); }

private:
    static uint32_t escape_bits(int escapes) noexcept {
        return escapes <= 0 ? 0u : static_cast<uint32_t>(escapes > 0x3FFFFFFF ? 0x3FFFFFFF : escapes) << 1;
    }
    void unescape_escaped();
    // set_long_copy: set_view's owned copy of a text of 4 GiB or more (no owned string held).
    void set_long_copy(const char* data, size_t size, int escapes);
    // take: the text becomes the owned string s (already allocated).
    void take(std::string* s, int escapes) noexcept {
        m_owned = s;
        m_bits = escape_bits(escapes) | 1u;
    }

    union {
        const char* m_view;     // a view: its characters
        std::string* m_owned;   // an owned text: its string
    };
    uint32_t m_size;  // a view's length
    uint32_t m_bits;  // escapes << 1 | 1 when owned
};

/// json_text_hash: FNV-1a 64-bit over the text's bytes as stored.
struct json_text_hash {
    static uint64_t hash(const char* p, size_t n) noexcept {
        uint64_t h = 0xcbf29ce484222325ull;
        for (size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 0x100000001b3ull;
        }
        return h;
    }
    size_t operator()(const json_text& t) const noexcept { return hash(t.data(), t.size()); }
};

/// json_key_map: the key map of an object node: each member key (escaped form) to the
/// member's position among the children. One heap block: the parsed objects of up to eight
/// members keep their keys in order and compare them in turn (cheaper than hashing so few);
/// larger maps use open addressing on the FNV-1a hash. A map with no keys holds no block.
/// Threads: one thread at a time, no internal lock.
class json_key_map {
public:
    json_key_map() noexcept = default;
    json_key_map(const json_key_map& other);
    json_key_map(json_key_map&& other) noexcept : m_table(other.m_table) { other.m_table = nullptr; }
    json_key_map& operator=(const json_key_map& other);
    json_key_map& operator=(json_key_map&& other) noexcept;
    ~json_key_map() {
        if (m_table) release();
    }

    size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    void clear() noexcept {
        if (m_table) release();
    }
    /// reserve: room for n keys without growing.
    void reserve(size_t n);
    /// build: the map of n keys at positions 0 to n - 1 (the last of equal keys wins),
    /// replacing what the map held.
    void build(const json_text* keys, size_t n);
    /// find: the position recorded for the key, or -1.
    int find(std::string_view key) const noexcept;
    /// set: records key -> pos, replacing the position of an equal key.
    void set(const json_text& key, int pos);
    /// erase: removes the key and lowers every position above its own by one; false when
    /// the key is not there.
    bool erase(std::string_view key);
    void make_owned();
    void rebase(const char* from, size_t n, const char* to) noexcept;
    bool is_detached() const noexcept;
    size_t memory_footprint() const noexcept;

private:
    struct slot {
        json_text key;
        uint64_t hash;
        int pos;  // -1: empty slot
    };
    struct table {
        size_t mask;  // capacity - 1, capacity a power of two
        size_t count;      // the slots follow the header in the same block
        bool owned_keys;   // some slot may hold an owned key
        bool linear;       // a small map: keys in slots 0 to count - 1, compared in turn
    };
    static constexpr size_t kLinearKeys = 8;
    static slot* slots_of(table* t) noexcept { return reinterpret_cast<slot*>(t + 1); }
    static const slot* slots_of(const table* t) noexcept { return reinterpret_cast<const slot*>(t + 1); }
    static table* allocate(size_t capacity, bool linear);
    void grow_for(size_t n);
    void insert_new(json_text&& key, uint64_t hash, int pos);
    void release() noexcept;

    table* m_table = nullptr;
};

class json_node;

namespace detail {
/// block_allocate, block_free: the heap blocks of children and key maps.
void* block_allocate(size_t bytes);
void block_free(void* p, size_t bytes) noexcept;
}  // namespace detail

/// json_children: the children of a node: a vector of json_node in one heap block. Nodes
/// hold no pointers into themselves, so the vector moves them as plain bytes when it grows,
/// erases, or takes the elements of a finished container off the parser's value stack.
/// The block begins with room for a key map, which an object uses for its members: the map
/// moves and is copied with the elements, and goes with the block.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the vector owns its elements, its key map and its block.
class json_children {
public:
    json_children() noexcept = default;
    json_children(const json_children& other);
    json_children(json_children&& other) noexcept : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity) {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    json_children& operator=(const json_children& other);
    json_children& operator=(json_children&& other) noexcept;
    ~json_children() {
        if (m_data) release();
    }

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    size_t capacity() const noexcept { return m_capacity & kCapacityMask; }
    json_node* data() noexcept { return touch(); }
    const json_node* data() const noexcept { return m_data; }
    json_node* begin() noexcept { return touch(); }
    json_node* end() noexcept;
    const json_node* begin() const noexcept { return m_data; }
    const json_node* end() const noexcept;
    json_node& operator[](size_t i) noexcept;
    const json_node& operator[](size_t i) const noexcept;
    json_node& back() noexcept;

    void reserve(size_t n);
    /// reserve_one_more: room for one more element, growing as emplace_back does.
    void reserve_one_more();
    /// block_bytes: the bytes of the block (key map and room for the elements), 0 without one.
    size_t block_bytes() const noexcept;
    /// key_map: the key map kept in the block; null while there is no block.
    json_key_map* key_map() noexcept { return m_data ? map_of(m_data) : nullptr; }
    const json_key_map* key_map() const noexcept { return m_data ? map_of(m_data) : nullptr; }
    /// clear: destroys the elements and the key map and frees the block.
    void clear() noexcept {
        if (m_data) release();
    }
    template <class... Args>
    json_node& emplace_back(Args&&... args);
    void pop_back() noexcept;
    /// erase: removes element i; the later elements move down.
    void erase(size_t i) noexcept;
    /// take_tail: this (empty) vector takes the elements of from at positions first and
    /// above, which leave from.
    void take_tail(json_children& from, size_t first, bool trivial = false);
    /// truncate: destroys the elements from position n on.
    void truncate(size_t n) noexcept;

private:
    // A block: the key map in the first kHead bytes, then the elements.
    static constexpr size_t kHead = 8;
    static_assert(sizeof(json_key_map) <= kHead);
    static json_key_map* map_of(const json_node* data) noexcept {
        return reinterpret_cast<json_key_map*>(reinterpret_cast<char*>(const_cast<json_node*>(data)) - kHead);
    }
    // allocate_block: a block for capacity elements, its key map empty; free_block destroys
    // the key map and frees the block (the elements are the caller's business).
    static json_node* allocate_block(size_t capacity);
    static void free_block(json_node* data, size_t capacity) noexcept;
    void release() noexcept;
    template <class... Args>
    json_node& grow_and_emplace(Args&&... args);
    // max_capacity: the most elements a block holds: the capacity shares its word with the
    // trivial mark, and the block's size must fit in a size_t.
    static size_t max_capacity() noexcept;
    // new_capacity: the capacity to grow to for n elements; adopt_block moves the elements
    // and the key map into block (of that capacity) and frees the old block.
    uint32_t new_capacity(size_t n) const;
    void adopt_block(json_node* block, uint32_t capacity) noexcept;

    json_node* m_data = nullptr;
    uint32_t m_size = 0;
    // The top bit of m_capacity marks elements that own nothing and never will (scalars
    // made by the parser whose texts are views without escapes, so that no read makes them
    // owned): they are freed with the block, without a destructor each. Every writable
    // access clears it.
    static constexpr uint32_t kTrivial = 0x80000000u;
    static constexpr uint32_t kCapacityMask = 0x7FFFFFFFu;
    json_node* touch() noexcept {
        m_capacity &= kCapacityMask;
        return m_data;
    }
    uint32_t m_capacity = 0;
};

class json_document;
namespace parser_impl {
class Parser;
}

/// json_node: one JSON value: its type, its text, a number built from an integer, its
/// children (array elements or object members in document order), the key map of an
/// object, its own key inside its parent object, and the number flags. Arrays and objects
/// have no text, and no other type has children: the two share their room in the node, and
/// an object's key map is kept in its children's block, so that a node is 40 bytes (32 in
/// 32-bit builds).
/// Errors:  none; getters give the caller's default for a node of another type, lookups that
///          find nothing give the shared missing node, and building operations on a node of
///          the wrong type return the node itself and change nothing. Memory exhaustion throws
///          std::bad_alloc from the containers.
/// Threads: a tree is used by one thread at a time, no internal lock. The missing node is
///          shared by all threads and never modified: every modifying operation on it is a
///          no-op.
/// Owner:   a node owns its children; views in it own nothing: the characters they refer to
///          must outlive the tree's use, or the caller calls make_owned_recursive.
class json_node {
public:
    json_node() noexcept : m_value(detail::null_word, 4u) {}
    json_node(node_type t, size_t n);
    explicit json_node(std::string_view s);
    explicit json_node(const char* s) : json_node(std::string_view(s)) {}
    explicit json_node(uint32_t v) noexcept : m_type(number_t), m_flags(integer_flag), m_number(v), m_value() {}
    json_node(const json_node& other);
    json_node(json_node&& other) noexcept : m_type(other.m_type), m_flags(other.m_flags), m_number(other.m_number), m_key(std::move(other.m_key)) {
        if (other.has_children())
            new (&m_children) json_children(std::move(other.m_children));
        else
            new (&m_value) json_text(std::move(other.m_value));
    }
    json_node& operator=(const json_node& other);
    json_node& operator=(json_node&& other) noexcept;
    ~json_node() {
        if (has_children())
            m_children.~json_children();
        else
            m_value.~json_text();
    }

    /// missing: the shared, read-only node of type 0 that lookups return when they find nothing.
    static json_node& missing() noexcept;

    // --- type and construction ---------------------------------------------------------
    node_type type() const noexcept { return m_type; }
    int flags() const noexcept { return m_flags; }
    /// set_type: clear (t) when t differs from the type.
    void set_type(node_type t);
    /// clear: type t, no children, empty key map, text "null", "false" or "", number 0,
    /// flags 0; the node's own key stays.
    void clear(node_type t);
    /// set_string: clear (string), then the text is the escaped copy of s.
    void set_string(std::string_view s);
    void set_string(const std::string& s) { set_string(std::string_view(s)); }
    void set_string(const char* s) { set_string(std::string_view(s ? s : "")); }
    /// assign: type t and the text moved in; nothing else changes. Arrays and objects have
    /// no text: for them the text is dropped (a node that was neither gets no children), and
    /// a node that was one loses its children when t is another type.
    void assign(node_type t, json_text&& text);

    // --- reading -----------------------------------------------------------------------
    /// get_text: the value text as stored (escaped form for strings); empty for arrays and
    /// objects.
    std::string_view get_text() const noexcept {
        return has_children() ? std::string_view(detail::empty_word, 0) : m_value.sv();
    }
    /// get_string: string node: the text after unescaping it (once, in place); else def.
    std::string_view get_string(std::string_view def) {
        if (m_type != string_t) return def;
        m_value.unescape();
        return m_value.sv();
    }
    std::string get_string(const std::string& def);
    std::string get_string(const char* def) { return std::string(get_string(std::string_view(def))); }
    /// get_key: the key after unescaping it (once, in place).
    std::string_view get_key() {
        m_key.unescape();
        return m_key.sv();
    }
    double get_double(double def) const {
        // A fraction without an exponent, the commonest number text, goes straight to the
        // conversion; every other case is read_double's.
        double v;
        if (m_type == number_t && (m_flags & text_flag) && (m_number & (kSmallInteger | kFractionShape)) == kFractionShape &&
            detail::fraction_text_to_double(m_value.data(), (m_number >> 8) & 0xFF, m_number >> 16, v))
            return v;
        return read_double(def);
    }
    int64_t get_int64(int64_t def) const;
    uint64_t get_uint64(uint64_t def) const;
    bool get_bool(bool def) const noexcept;
    size_t size_if(node_type t) const noexcept;
    bool empty() const noexcept { return size_if(m_type) == 0; }
    bool empty_if(node_type t) const noexcept { return size_if(t) == 0; }
    /// children: the array elements or object members, in order. The span lets a caller
    /// read and change members (their keys stay), never add or remove any.
    std::span<const json_node> children() const noexcept {
        if (!has_children()) return {};
        return {m_children.data(), m_children.size()};
    }
    std::span<json_node> children() noexcept {
        if (!has_children()) return {};
        return {m_children.data(), m_children.size()};
    }

    json_node& operator[](int i) noexcept;
    const json_node& operator[](int i) const noexcept;
    /// operator[] (key): a null node becomes an object; a member with that key (escaped) is
    /// found or appended as null. A node that is not an object returns itself.
    json_node& operator[](std::string_view key);
    json_node& operator[](const char* key) { return (*this)[std::string_view(key)]; }
    /// const operator[] (key): the member whose key is exactly key (escaped form), or the
    /// missing node.
    const json_node& operator[](std::string_view key) const noexcept;
    const json_node& operator[](const char* key) const noexcept { return (*this)[std::string_view(key)]; }
    bool contains(std::string_view key) const noexcept;

    // --- building ----------------------------------------------------------------------
    json_node& push_back();
    json_node& push_back(json_node&& n);
    json_node& push_back(const json_node& n);
    json_node& add_array_member(std::string_view key, size_t n);
    json_node& add_object_member(std::string_view key, size_t n);
    json_node& push_back_array(size_t n);
    json_node& push_back_object(size_t n);
    void reserve(size_t n);
    bool erase(std::string_view key);
    void make_owned_recursive();
    bool is_detached() const noexcept;
    size_t memory_footprint() const noexcept;

    friend bool operator==(const json_node& a, const json_node& b);
    friend bool operator!=(const json_node& a, const json_node& b) { return !(a == b); }

    // --- output ------------------------------------------------------------------------
    /// dump: style 1 pretty (4 blanks a level), any other value compact. Strings and keys
    /// are written as valid JSON whatever state their text is in: escaped text keeps its
    /// escapes, plain or unescaped text is escaped, and no raw byte below 0x20 is written.
    std::string dump(int style = dump_compact) const;
    void dump(std::ostream& out, int style = dump_compact) const;
    void dump(std::string& out, int style = dump_compact) const;

protected:
    bool is_missing() const noexcept { return this == &missing(); }
    static bool is_container(node_type t) noexcept { return t == array_t || t == object_t; }
    /// has_children: arrays and objects, whose room holds children, not a text.
    bool has_children() const noexcept { return is_container(m_type); }
    void rebase_recursive(const char* from, size_t n, const char* to) noexcept;

private:
    friend class parser_impl::Parser;
    friend class json_children;
    double read_double(double def) const;
    void dump_to(std::string& out, int style, size_t depth) const;
    void dump_element(std::string& out, int style, size_t depth) const;
    json_node& append_member(std::string_view key);
    int find_member(std::string_view key) const noexcept;
    void index_members();
    // set_storage: the type becomes t; when t holds children and the old type a text, or the
    // other way round, the old one is destroyed and the new one starts empty.
    void set_storage(node_type t) noexcept {
        if (is_container(t) != has_children()) {
            if (has_children()) {
                m_children.~json_children();
                new (&m_value) json_text();
            } else {
                m_value.~json_text();
                new (&m_children) json_children();
            }
        }
        m_type = static_cast<uint16_t>(t);
    }

    // The type, the flags and the value of a number built from an integer share one word,
    // so that the node stays small: a number without text is only ever built from a 32-bit
    // unsigned integer (or cleared to 0). A parsed number (text flag) of at most nine
    // integer digits keeps its value there too (small_integer_bits), so that reading it
    // never goes back to its text; one with a fraction and no exponent, of at most 19
    // digits, keeps the digit counts of its two parts (fraction_shape_bits), so that
    // reading it needs no scan of the text; for any other text m_number is 0.
    static constexpr uint32_t kSmallInteger = 1;  // m_number holds the text's value
    static constexpr uint32_t kSmallNegative = 2;
    static constexpr uint32_t kFractionShape = 4;  // m_number holds the digit counts
    static constexpr uint32_t fraction_shape_bits(size_t integer_digits, size_t fraction_digits) noexcept {
        return kFractionShape | static_cast<uint32_t>(integer_digits) << 8 | static_cast<uint32_t>(fraction_digits) << 16;
    }
    static constexpr uint32_t small_integer_bits(bool negative, uint32_t magnitude) noexcept {
        return kSmallInteger | (negative ? kSmallNegative : 0u) | magnitude << 2;  // magnitude < 10^9
    }
    int64_t small_integer() const noexcept {
        const int64_t magnitude = m_number >> 2;
        return (m_number & kSmallNegative) ? -magnitude : magnitude;
    }
    uint16_t m_type = null_t;
    uint16_t m_flags = 0;
    uint32_t m_number = 0;
    union {
        json_text m_value;         // every type but array and object
        json_children m_children;  // array and object
    };
    json_text m_key;
};

inline json_node* json_children::end() noexcept { return touch() + m_size; }
inline const json_node* json_children::end() const noexcept { return m_data + m_size; }
inline json_node& json_children::operator[](size_t i) noexcept { return touch()[i]; }
inline const json_node& json_children::operator[](size_t i) const noexcept { return m_data[i]; }
inline json_node& json_children::back() noexcept { return touch()[m_size - 1]; }

template <class... Args>
inline json_node& json_children::emplace_back(Args&&... args) {
    touch();  // the new element may own something
    if (m_size < m_capacity) [[likely]]
        return *new (m_data + m_size++) json_node(std::forward<Args>(args)...);
    return grow_and_emplace(std::forward<Args>(args)...);
}

template <class... Args>
[[gnu::noinline]] json_node& json_children::grow_and_emplace(Args&&... args) {
    // Build the new element in the new block before the old one goes: args may refer to an
    // element of this vector.
    const uint32_t capacity = new_capacity(size_t{m_size} + 1);
    json_node* const block = allocate_block(capacity);
    json_node* element;
    try {
        element = new (block + m_size) json_node(std::forward<Args>(args)...);
    } catch (...) {
        free_block(block, capacity);
        throw;
    }
    adopt_block(block, capacity);
    ++m_size;
    return *element;
}

/// json_document: a root node plus the copy of the parsed text, the maximum nesting level
/// and the result of the last parse.
/// Errors:  every parse returns 0, or -1 when this or an earlier parse failed; the text of
///          the last parse error is kept in error_text(). Nothing throws but std::bad_alloc.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the document owns its source text; after parse_in_place the tree refers to the
///          caller's characters, which must outlive its use.
class json_document : public json_node {
public:
    json_document() = default;
    explicit json_document(node_type t) : json_node(t, 0) {}
    json_document(const json_document& other);
    json_document(json_document&& other) noexcept;
    json_document& operator=(const json_document& other);
    json_document& operator=(json_document&& other) noexcept;
    ~json_document() = default;

    /// parse: copies the input into the source text and parses it; the tree's texts are
    /// views into that copy. For (first, last) a null last means first is zero-terminated.
    int parse(const std::string& text) { return parse(std::string_view(text)); }
    int parse(std::string_view text);
    int parse(const char* text) { return parse(text, nullptr); }
    int parse(const char* first, const char* last);
    int parse(const char* data, size_t len) { return parse(std::string_view(data ? data : "", data ? len : 0)); }
    /// parse_in_place: parses the caller's characters without copying them.
    int parse_in_place(std::string& text) { return parse_in_place(std::string_view(text)); }
    int parse_in_place(std::string_view text);
    int parse_in_place(const char* text) { return parse_in_place(text, nullptr); }
    int parse_in_place(const char* first, const char* last);
    int parse_in_place(const char* data, size_t len) {
        return parse_in_place(std::string_view(data ? data : "", data ? len : 0));
    }

    using json_node::clear;
    /// clear: root back to null, source text, error code and error text emptied; the
    /// maximum nesting level stays.
    void clear();
    /// nesting_level_cap: the deepest nesting any parse accepts. The parse, the dump, copies,
    /// comparisons and the destruction of a tree descend one call per level; at this depth
    /// each of them needs well under half of a 1 MiB stack (the smallest default thread
    /// stack of the hosts), also in sanitizer builds.
    static constexpr uint64_t nesting_level_cap = 1024;
    /// set_max_nesting_level: the maximum nesting level of later parses, at most the cap.
    void set_max_nesting_level(size_t n) noexcept { m_max_nesting_level = n < nesting_level_cap ? n : nesting_level_cap; }
    uint64_t max_nesting_level() const noexcept { return m_max_nesting_level; }
    int error_code() const noexcept { return m_error_code; }
    const std::string& error_text() const noexcept { return m_error_text; }
    const std::string& source_text() const noexcept { return m_source; }
    size_t memory_footprint() const noexcept;

private:
    friend class parser_impl::Parser;
    int parse_range(const char* first, const char* last);
    void adopt_views_of(const std::string& other_source) noexcept;

    std::string m_source;
    uint64_t m_max_nesting_level = 64;
    int m_error_code = 0;
    std::string m_error_text;
};

}  // namespace jsonland
KV_END_NAMESPACE
