// shell/library/json/json_node.cpp: JSON texts, key maps, nodes, the document and the tree's dump.
#include "shell/library/json/json_node.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <ostream>
#include <utility>

#if defined(__i386__)
#include <locale.h>
#endif

#include "shell/library/json/json_decimal.h"
#include "shell/library/json/json_number_format.h"
#include "shell/library/json/json_parser.h"

KV_BEGIN_NAMESPACE
namespace jsonland {

namespace detail {
// The words that null and boolean values and empty texts view instead of owning a copy. A text is
// recognised as one of these by its address, not its contents: a node reset by clear or made by
// the type constructor points at exactly these arrays.
const char null_word[5] = "null";
const char true_word[5] = "true";
const char false_word[6] = "false";
const char empty_word[1] = "";
}  // namespace detail

namespace {

// Aliases of the same arrays, so that a text's data pointer can be compared with them directly.
const char* const kNull = detail::null_word;
const char* const kTrue = detail::true_word;
const char* const kFalse = detail::false_word;
const char* const kEmpty = detail::empty_word;

// Compares addresses only: a text that spells null but lives in the source or in an owned string
// is not a literal here. own_text leaves literals as views, since these arrays last as long as the
// program.
bool is_static_literal(const char* p) noexcept { return p == kNull || p == kTrue || p == kFalse || p == kEmpty; }

// Returns -1 for any byte that is not a hex digit, upper or lower case; read_hex4 relies on the
// negative value to reject the whole group.
int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// read_hex4: the code unit of the four hex digits at p, or -1.
long read_hex4(const char* p) noexcept {
    long v = 0;
    for (int i = 0; i < 4; ++i) {
        int h = hex_value(p[i]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

// Encodes cp as UTF-8 in one to four bytes and returns the count; 0xE9 becomes 0xC3 0xA9. cp is
// not checked: unescape_in_place hands it at most 0x10FFFF and never a surrogate, since those are
// replaced by 0xFFFD before the call.
size_t put_utf8(char* out, unsigned long cp) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

const char kHexDigits[] = "0123456789abcdef";

// The short escape letter of a byte, or 0 when it has none.
char short_escape(unsigned char c) noexcept {
    // Only the seven bytes that JSON gives a two-letter escape; '/' is never escaped on output,
    // and every other byte below 0x20 falls to the six-byte form in append_escape.
    switch (c) {
        case 8: return 'b';
        case 9: return 't';
        case 10: return 'n';
        case 12: return 'f';
        case 13: return 'r';
        case '"': return '"';
        case '\\': return '\\';
        default: return 0;
    }
}

// append_escaped_byte: the escape sequence of a byte below 0x20, a quote or a backslash.
void append_escape(std::string& out, unsigned char c) {
    char e = short_escape(c);
    if (e) {
        char two[2] = {'\\', e};
        out.append(two, 2);
    } else {
        char six[6] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 15]};
        out.append(six, 6);
    }
}

// valid_escape_at: true when p (a backslash) starts a complete JSON escape before end.
bool valid_escape_at(const char* p, const char* end) noexcept {
    if (end - p < 2) return false;
    switch (p[1]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return true;
        case 'u': return end - p >= 6 && read_hex4(p + 2) >= 0;
        default: return false;
    }
}

// write_string_body: the text of a string or key as valid JSON between quotes. A text with
// escapes is in escaped form: its escape sequences are copied as they stand. A text without
// escapes is plain (parsed without escapes, or unescaped by a read): its quotes and
// backslashes are escaped. In both forms, bytes below 0x20 are escaped, and a backslash that
// starts no valid escape is written escaped, so that the result always parses.
void write_string(std::string& out, const json_text& t) {
    // Bytes that need no care extend the run [run, p), which is appended in one piece when a byte
    // needing an escape is met, and once more at the end. In escaped form a valid escape keeps its
    // 2 or 6 bytes as they stand, so the text is written unchanged; in plain form the three bytes
    // a, quote, b become the six bytes quote, a, backslash, quote, b, quote.
    out.push_back('"');
    const char* p = t.data();
    const char* end = p + t.size();
    const bool escaped_form = t.escapes() != 0;
    const char* run = p;
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++p;
            continue;
        }
        out.append(run, static_cast<size_t>(p - run));
        // Only in escaped form does a backslash begin an escape; in plain form it is a literal
        // byte and is escaped itself.
        if (c == '\\' && escaped_form && valid_escape_at(p, end)) {
            size_t n = p[1] == 'u' ? 6 : 2;
            out.append(p, n);
            p += n;
        } else {
            append_escape(out, c);
            ++p;
        }
        run = p;
    }
    out.append(run, static_cast<size_t>(end - run));
    out.push_back('"');
}

// Parses the leading integer of a text as the C library's atoll does (blanks, a sign, then
// digits up to the first other character), saturating at the limits instead of overflowing.
int64_t leading_int64(std::string_view s) noexcept {
    // Digits past the limit are still consumed but ignored, and the result pins to the limit. The
    // negative limit is 2^63, one more than the positive one, so "-9223372036854775808" gives
    // INT64_MIN through the unsigned negation 0 - v. For 9223372036854775807, v is
    // 922337203685477580 before the last digit and (limit - 7) / 10 equals it, so the 7 is taken;
    // an 8 there would saturate. No digits gives 0.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t v = 0;
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    bool saturated = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        unsigned d = static_cast<unsigned>(s[i] - '0');
        if (saturated || v > (limit - d) / 10) {
            saturated = true;
            continue;
        }
        v = v * 10 + d;
    }
    if (saturated) v = limit;
    return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// A leading '-' hands the text to leading_int64 and converts its result modulo 2^64, so "-1" gives
// the largest uint64_t. Otherwise an overflowing digit returns the largest value at once: in
// "18446744073709551616" v is 1844674407370955161 before the 6, which exceeds (max - 6) / 10.
uint64_t leading_uint64(std::string_view s) noexcept {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    if (i < s.size() && s[i] == '-') return static_cast<uint64_t>(leading_int64(s));
    if (i < s.size() && s[i] == '+') ++i;
    uint64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        unsigned d = static_cast<unsigned>(s[i] - '0');
        if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::numeric_limits<uint64_t>::max();
        v = v * 10 + d;
    }
    return v;
}

// small_integer_to_double: the value of an integer text of at most 15 digits (after an
// optional '-'), which a double holds exactly; false for any other text.
inline bool small_integer_to_double(std::string_view s, double& out) noexcept {
    // Fifteen digits stay below 10^15, under 2^53, so v and its conversion are exact. An empty
    // text, a lone '-', more than 15 digits or any non-digit gives false; leading zeros are
    // accepted, and "-0" gives -0.0.
    size_t i = !s.empty() && s[0] == '-';
    if (s.size() == i || s.size() - i > 15) return false;
    uint64_t v = 0;
    for (size_t k = i; k < s.size(); ++k) {
        const unsigned d = static_cast<unsigned char>(s[k]) - unsigned('0');
        if (d > 9) return false;
        v = v * 10 + d;
    }
    out = i ? -static_cast<double>(v) : static_cast<double>(v);
    return true;
}

// The text-to-double conversion of a number's text; independent of the C locale.
double text_to_double(std::string_view s) {
#if defined(__i386__)
    // The 32-bit C++ library converts with the x87 unit, whose double rounding can miss
    // the nearest double by one unit; the C library's conversion is exact. The "C"
    // locale keeps the decimal point a '.' whatever the process has set.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    // Copied because strtod_l reads a zero-terminated string.
    std::string text(s);
    return strtod_l(text.c_str(), nullptr, c_locale);
#endif
    // from_chars reads the number without regard to the locale; on success its value is returned
    // at once.
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc()) return v;
    // Out of range (the C library gives +-HUGE_VAL or 0) or a text from_chars refuses
    // (a leading blank or '+'): fall back to strtod on a zero-terminated copy.
    std::string copy(s);
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// unescape_in_place

void unescape_in_place(std::string& s) {
    char* const base = s.data();
    const size_t n = s.size();
    size_t r = 0;
    size_t w = 0;
    while (r < n) {
        char c = base[r];
        // A backslash that is the last byte is copied as it stands.
        if (c != '\\' || r + 1 >= n) {
            base[w++] = c;
            ++r;
            continue;
        }
        char e = base[r + 1];
        switch (e) {
            case 'b': base[w++] = '\b'; r += 2; continue;
            case 'f': base[w++] = '\f'; r += 2; continue;
            case 'n': base[w++] = '\n'; r += 2; continue;
            case 'r': base[w++] = '\r'; r += 2; continue;
            case 't': base[w++] = '\t'; r += 2; continue;
            case 'u': break;
            // The quote, the backslash, '/' and any other letter lose their backslash: \q becomes
            // q.
            default: base[w++] = e; r += 2; continue;
        }
        long unit = r + 6 <= n ? read_hex4(base + r + 2) : -1;
        if (unit < 0) {  // not a complete \u escape: kept as it stands
            base[w++] = c;
            ++r;
            continue;
        }
        unsigned long cp = static_cast<unsigned long>(unit);
        // used counts the bytes of text the code point replaces: 6 for one escape, 12 for a joined
        // pair. After a lone high surrogate only its six bytes are used, so an escape after it is
        // read on its own.
        size_t used = 6;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            long low = (r + 12 <= n && base[r + 6] == '\\' && base[r + 7] == 'u') ? read_hex4(base + r + 8) : -1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<unsigned long>(low) - 0xDC00);
                used = 12;
            } else {
                cp = 0xFFFD;  // lone high surrogate
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // lone low surrogate
        }
        w += put_utf8(base + w, cp);  // never longer than the escape it replaces
        r += used;
    }
    // The string shrinks to the w bytes written.
    s.resize(w);
}

// ---------------------------------------------------------------------------------------
// json_text

json_text::json_text(const json_text& other) : m_view(other.m_view), m_size(other.m_size), m_bits(other.m_bits) {
    // A viewed text shares its bytes with other; an owned one gets its own copy of the string, so
    // two texts never share an owned string.
    if (other.is_owned()) m_owned = new std::string(*other.m_owned);
}

json_text& json_text::operator=(const json_text& other) {
    if (!is_owned() && !other.is_owned()) {  // view to view: nothing to free or copy
        m_view = other.m_view;
        m_size = other.m_size;
        m_bits = other.m_bits;
        return *this;
    }
    // Otherwise a full copy is made first and then moved in, so a failing allocation leaves this
    // text as it was.
    if (this != &other) {
        json_text copy(other);
        *this = std::move(copy);
    }
    return *this;
}

json_text& json_text::operator=(json_text&& other) noexcept {
    // Frees this text's own string, takes other's fields as they are, and leaves other an empty
    // view of kEmpty with bits 0, so other owns nothing and destroying it frees nothing.
    if (this != &other) {
        if (is_owned()) delete m_owned;
        m_view = other.m_view;
        m_size = other.m_size;
        m_bits = other.m_bits;
        other.m_view = kEmpty;
        other.m_size = 0;
        other.m_bits = 0;
    }
    return *this;
}

void json_text::make_owned() {
    // A view becomes an owned copy of the same bytes with the same escape count, so later changes
    // to the text do not touch the bytes it viewed.
    if (is_owned()) return;
    take(new std::string(m_view, m_size), escapes());
}

void json_text::assign_escaped(std::string_view s) {
    // The escaped copy is built in a new string, so a throwing append leaves this text unchanged;
    // the catch below deletes the half-built string.
    auto* out = new std::string;
    try {
        // Room for about one byte in ten to grow by escapes: 100 bytes reserve 110. Below 16 no
        // reservation is made.
        size_t reserve = static_cast<size_t>(static_cast<double>(s.size()) * 1.1);
        if (reserve >= 16) out->reserve(reserve);
        int escapes = 0;
        const char* p = s.data();
        const char* end = p + s.size();
        const char* run = p;
        for (; p < end; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out->append(run, static_cast<size_t>(p - run));
            append_escape(*out, c);
            // Each escaped byte adds one, whatever the escape's length; the count stops at
            // INT_MAX.
            if (escapes < INT_MAX) ++escapes;
            run = p + 1;
        }
        out->append(run, static_cast<size_t>(end - run));
        // The old string is deleted only now: s may view it, so it had to stay readable until the
        // copy was done.
        if (is_owned()) delete m_owned;
        take(out, escapes);
    } catch (...) {
        delete out;
        throw;
    }
}

void json_text::set_long_copy(const char* data, size_t size, int escapes) {
    // The old contents are set aside without being read: the text becomes an empty view, then
    // takes a new string copied from data with the given escape count.
    m_bits = 0;
    m_view = detail::empty_word;
    m_size = 0;
    take(new std::string(data, size), escapes);
}

void json_text::unescape_escaped() {
    // The owned copy is made first so that the bytes the text viewed, which other texts such as
    // key map entries may view as well, are never altered; the text is then decoded in place and
    // its bits are set to 1.
    make_owned();
    unescape_in_place(*m_owned);
    m_bits = 1u;
}

// ---------------------------------------------------------------------------------------
// json_key_map

json_key_map::table* json_key_map::allocate(size_t capacity, bool linear) {
    // One allocation holds the table header followed by capacity slots. Hashed tables are always
    // given a power of two, so hash & mask picks a slot; a linear table gets exactly the number of
    // keys and mask + 1 is only its size. Every slot starts empty, as a view key with pos -1.
    void* mem = detail::block_allocate(sizeof(table) + capacity * sizeof(slot));
    auto* t = static_cast<table*>(mem);
    t->mask = capacity - 1;
    t->count = 0;
    t->owned_keys = false;
    t->linear = linear;
    slot* s = slots_of(t);
    for (size_t i = 0; i < capacity; ++i) new (&s[i]) slot{json_text(), 0, -1};
    return t;
}

void json_key_map::release() noexcept {
    // Slot destructors run only when some key owns a string; when all keys are views, none has
    // anything to free.
    if (!m_table) return;
    if (m_table->owned_keys) {
        slot* s = slots_of(m_table);
        for (size_t i = 0, n = m_table->mask + 1; i < n; ++i) s[i].~slot();
    }  // else every key is a view: nothing to destroy
    detail::block_free(m_table, sizeof(table) + (m_table->mask + 1) * sizeof(slot));
    m_table = nullptr;
}

json_key_map::json_key_map(const json_key_map& other) {
    // An empty map copies to no table at all. Otherwise slots are copied at the same indices with
    // the same hashes, so every probe sequence stays valid, and the flags follow.
    if (!other.m_table || other.m_table->count == 0) return;
    size_t capacity = other.m_table->mask + 1;
    m_table = allocate(capacity, other.m_table->linear);
    const slot* from = slots_of(other.m_table);
    slot* to = slots_of(m_table);
    for (size_t i = 0; i < capacity; ++i) {
        if (from[i].pos >= 0) {
            to[i].key = from[i].key;
            to[i].hash = from[i].hash;
            to[i].pos = from[i].pos;
        }
    }
    m_table->count = other.m_table->count;
    m_table->owned_keys = other.m_table->owned_keys;
}

json_key_map& json_key_map::operator=(const json_key_map& other) {
    // Copy then move: a failing copy leaves this map unchanged.
    if (this != &other) {
        json_key_map copy(other);
        *this = std::move(copy);
    }
    return *this;
}

json_key_map& json_key_map::operator=(json_key_map&& other) noexcept {
    // Takes the table pointer; other is left with none.
    if (this != &other) {
        release();
        m_table = other.m_table;
        other.m_table = nullptr;
    }
    return *this;
}

size_t json_key_map::size() const noexcept { return m_table ? m_table->count : 0; }

void json_key_map::reserve(size_t n) {
    // Always ends with a hashed table: a linear table is kept only when it already has n slots.
    // Capacity is the smallest power of two, at least 8, whose three quarters hold n: n = 6 gives
    // 8, n = 7 gives 16, n = 13 gives 32.
    if (n == 0) return;
    // n at most a quarter of max / sizeof(slot) keeps capacity, which stays below 4n, times the
    // slot size within size_t.
    if (n > (std::numeric_limits<size_t>::max() / sizeof(slot)) / 4) throw std::bad_alloc();
    if (m_table && m_table->linear && n <= m_table->mask + 1) return;
    size_t capacity = 8;
    while (capacity - capacity / 4 < n) capacity *= 2;  // load at most 3/4
    if (m_table && !m_table->linear && m_table->mask + 1 >= capacity) return;
    table* old = m_table;
    m_table = allocate(capacity, false);
    if (old) {
        slot* s = slots_of(old);
        for (size_t i = 0, c = old->mask + 1; i < c; ++i) {
            if (s[i].pos < 0) continue;
            // Linear tables store no hashes, so their keys are hashed here; the old slots are left
            // with moved-from keys.
            const uint64_t h = old->linear ? json_text_hash::hash(s[i].key.data(), s[i].key.size()) : s[i].hash;
            insert_new(std::move(s[i].key), h, s[i].pos);
        }
        // release works on m_table, so the old table is put back there to be freed and the new one
        // restored after.
        table* keep = m_table;
        m_table = old;
        release();
        m_table = keep;
    }
}

void json_key_map::grow_for(size_t n) {
    // A map with no table gets one here. Otherwise it grows once n would pass three quarters of
    // the capacity, to a table sized for twice n: with 16 slots 12 keys fit, and the 13th asks for
    // 26, which gives 64.
    if (!m_table || n > (m_table->mask + 1) - (m_table->mask + 1) / 4) reserve(n < 8 ? 8 : n * 2);
}

void json_key_map::insert_new(json_text&& key, uint64_t hash, int pos) {
    // The caller guarantees the key is absent and a free slot exists; probing moves one slot at a
    // time from hash & mask and wraps at the end.
    slot* s = slots_of(m_table);
    size_t i = hash & m_table->mask;
    while (s[i].pos >= 0) i = (i + 1) & m_table->mask;
    if (key.is_owned()) m_table->owned_keys = true;
    s[i].key = std::move(key);
    s[i].hash = hash;
    s[i].pos = pos;
    ++m_table->count;
}

void json_key_map::build(const json_text* keys, size_t n) {
    // pos is the key's index in keys, so for repeated keys the slot ends with the last index, the
    // rule find_member follows when there is no map. Up to kLinearKeys keys make a linear table of
    // exactly n slots, of which the distinct keys fill the first count in order.
    clear();
    if (n == 0) return;
    if (n <= kLinearKeys) {
        // A small object: its keys in order, found by comparing them one by one.
        table* t = m_table = allocate(n, true);
        slot* s = slots_of(t);
        for (size_t k = 0; k < n; ++k) {
            const std::string_view text = keys[k].sv();
            size_t i = 0;
            while (i < t->count && s[i].key.sv() != text) ++i;
            if (i == t->count) {
                if (keys[k].is_owned()) t->owned_keys = true;
                s[i].key = keys[k];
                ++t->count;
            }
            s[i].pos = static_cast<int>(k);  // a repeated key: the last one wins
        }
        return;
    }
    // Larger objects get a hashed table with room for all n keys at 3/4 load, so it never grows
    // during the loop.
    reserve(n);
    table* t = m_table;
    slot* s = slots_of(t);
    for (size_t k = 0; k < n; ++k) {
        const json_text& key = keys[k];
        const std::string_view text = key.sv();
        const uint64_t h = json_text_hash::hash(text.data(), text.size());
        for (size_t i = h & t->mask;; i = (i + 1) & t->mask) {
            if (s[i].pos < 0) {
                if (key.is_owned()) t->owned_keys = true;
                s[i].key = key;
                s[i].hash = h;
                s[i].pos = static_cast<int>(k);
                ++t->count;
                break;
            }
            if (s[i].hash == h && s[i].key.sv() == text) {  // a repeated key: the last one wins
                s[i].pos = static_cast<int>(k);
                break;
            }
        }
    }
}

int json_key_map::find(std::string_view key) const noexcept {
    // A linear table is searched in order over its first count slots, which erase keeps packed. A
    // hashed search ends at the first empty slot, and one always exists because the load stays at
    // most 3/4.
    if (!m_table || m_table->count == 0) return -1;
    if (m_table->linear) {
        const slot* s = slots_of(m_table);
        for (size_t i = 0; i < m_table->count; ++i)
            if (s[i].key.sv() == key) return s[i].pos;
        return -1;
    }
    const uint64_t h = json_text_hash::hash(key.data(), key.size());
    const slot* s = slots_of(m_table);
    for (size_t i = h & m_table->mask;; i = (i + 1) & m_table->mask) {
        if (s[i].pos < 0) return -1;
        if (s[i].hash == h && s[i].key.sv() == key) return s[i].pos;
    }
}

void json_key_map::set(const json_text& key, int pos) {
    // In a linear table a new key goes into the next free slot while one is left; a full one is
    // rebuilt as a hashed table and the key is added below.
    if (m_table && m_table->linear) {
        slot* s = slots_of(m_table);
        size_t i = 0;
        while (i < m_table->count && s[i].key.sv() != key.sv()) ++i;
        if (i < m_table->count) {
            s[i].pos = pos;
            return;
        }
        if (i <= m_table->mask) {
            if (key.is_owned()) m_table->owned_keys = true;
            s[i].key = key;
            s[i].pos = pos;
            ++m_table->count;
            return;
        }
        reserve(m_table->count + 1);  // full: becomes a hashed table
    }
    const uint64_t h = json_text_hash::hash(key.data(), key.size());
    // grow_for makes a table when there is none, and keeps the load at most 3/4 with this key
    // added.
    grow_for(size() + 1);
    slot* s = slots_of(m_table);
    for (size_t i = h & m_table->mask;; i = (i + 1) & m_table->mask) {
        if (s[i].pos < 0) {
            if (key.is_owned()) m_table->owned_keys = true;
            s[i].key = key;
            s[i].hash = h;
            s[i].pos = pos;
            ++m_table->count;
            return;
        }
        if (s[i].hash == h && s[i].key.sv() == key.sv()) {
            s[i].pos = pos;
            return;
        }
    }
}

bool json_key_map::erase(std::string_view key) {
    if (!m_table || m_table->count == 0) return false;
    if (m_table->linear) {
        slot* s = slots_of(m_table);
        // A linear table closes the gap by moving later slots down one, so the count occupied
        // slots stay packed and in order.
        const size_t count = m_table->count;
        size_t i = 0;
        while (i < count && s[i].key.sv() != key) ++i;
        if (i == count) return false;
        const int removed = s[i].pos;
        for (; i + 1 < count; ++i) {
            s[i].key = std::move(s[i + 1].key);
            s[i].pos = s[i + 1].pos;
        }
        s[count - 1].key = json_text();
        s[count - 1].pos = -1;
        --m_table->count;
        // Positions are indexes into the object's members, and removing one moves later members
        // down, so every position above the removed one drops by one: removing pos 2 of 5 turns 3
        // and 4 into 2 and 3.
        for (size_t k = 0; k + 1 < count; ++k)
            if (s[k].pos > removed) --s[k].pos;
        return true;
    }
    const uint64_t h = json_text_hash::hash(key.data(), key.size());
    slot* s = slots_of(m_table);
    const size_t mask = m_table->mask;
    size_t i = h & mask;
    for (;; i = (i + 1) & mask) {
        if (s[i].pos < 0) return false;
        if (s[i].hash == h && s[i].key.sv() == key) break;
    }
    const int removed = s[i].pos;
    // Backward-shift deletion keeps every probe sequence unbroken.
    for (size_t j = i;;) {
        j = (j + 1) & mask;
        if (s[j].pos < 0) break;
        size_t home = s[j].hash & mask;
        // The entry at j may stay when its home lies cyclically in (i, j]: its probe from home
        // then never passes the emptied slot. Otherwise it moves into the hole, which moves to j.
        // With a hole at 2, an entry at 3 whose home is 2 moves to 2, while one whose home is 3
        // stays.
        bool stays = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        s[i].key = std::move(s[j].key);
        s[i].hash = s[j].hash;
        s[i].pos = s[j].pos;
        i = j;
    }
    // The final hole becomes an empty slot with a view key.
    s[i].key = json_text();
    s[i].pos = -1;
    --m_table->count;
    for (size_t k = 0; k <= mask; ++k)
        if (s[k].pos > removed) --s[k].pos;
    return true;
}

void json_key_map::make_owned() {
    // Each occupied non-empty key becomes an owned copy; empty keys hold no bytes and stay views.
    // owned_keys is set so release destroys the slots.
    if (!m_table) return;
    m_table->owned_keys = true;
    slot* s = slots_of(m_table);
    for (size_t i = 0; i <= m_table->mask; ++i)
        if (s[i].pos >= 0 && !s[i].key.empty()) s[i].key.make_owned();
}

void json_key_map::rebase(const char* from, size_t n, const char* to) noexcept {
    // Passes the moved range to every occupied key's rebase, as rebase_recursive does for the node
    // texts.
    if (!m_table) return;
    slot* s = slots_of(m_table);
    for (size_t i = 0; i <= m_table->mask; ++i)
        if (s[i].pos >= 0) s[i].key.rebase(from, n, to);
}

bool json_key_map::is_detached() const noexcept {
    // Detached means no occupied key with bytes is a view; a map with no table is detached.
    if (!m_table) return true;
    const slot* s = slots_of(m_table);
    for (size_t i = 0; i <= m_table->mask; ++i)
        if (s[i].pos >= 0 && !s[i].key.empty() && !s[i].key.is_owned()) return false;
    return true;
}

size_t json_key_map::memory_footprint() const noexcept {
    // An estimate: the table block plus, for each owned key, a string object and its bytes with a
    // terminator.
    if (!m_table) return 0;
    size_t bytes = sizeof(table) + (m_table->mask + 1) * sizeof(slot);
    const slot* s = slots_of(m_table);
    for (size_t i = 0; i <= m_table->mask; ++i)
        if (s[i].key.is_owned()) bytes += sizeof(std::string) + s[i].key.size() + 1;
    return bytes;
}

// ---------------------------------------------------------------------------------------
// Heap blocks

// Children and key maps are small blocks, made and freed by the ten thousand in one parse
// and one destruction. Blocks of up to 1 KiB come from per-thread free stacks, one per size
// class of 16 bytes, filled from 64 KiB slabs. A block freed on another thread joins that
// thread's lists; the free blocks of a finished thread go to a shared set that every thread draws
// on. Slabs are kept for the life of the process, so the memory held is the peak the trees
// of each size class ever reached. Under AddressSanitizer every block comes from the heap,
// so that the sanitizer sees each one.
#if defined(__SANITIZE_ADDRESS__)
#define KV_JSON_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_JSON_POOL 0
#endif
#endif
#ifndef KV_JSON_POOL
#define KV_JSON_POOL 1
#endif

#if KV_JSON_POOL
namespace {

// Sixteen-byte size classes, 64 of them, so blocks up to kMaxPooled = 1024 bytes are pooled; a
// request of b bytes uses class (b - 1) / 16 and a block of (class + 1) x 16 bytes: 16 bytes is
// class 0, 17 is class 1 with 32 bytes.
constexpr size_t kGranule = 16;
constexpr size_t kClasses = 64;
constexpr size_t kMaxPooled = kGranule * kClasses;
// One slab gives 4096 blocks of the smallest class or 64 of the largest.
constexpr size_t kSlab = 64 * 1024;

// The free blocks of one size class: a stack of pointers, so that taking a block reads the
// stack and not the (cold) block itself.
struct free_stack {
    // items holds capacity entries, of which the first top are free blocks; top 0 means empty.
    void** items;
    size_t top;
    size_t capacity;
};

// Trivial, so that the thread-local needs no guard on the fast path.
struct thread_pool {
    // Zero-initialized for each thread: every stack empty and no slab, so slab_end - slab_pos is 0
    // and the first refill starts a slab.
    free_stack free[kClasses];
    char* slab_pos;
    char* slab_end;
};
thread_local thread_pool t_pool;

// Made on first use, so the lock exists by the time any caller asks for it.
std::mutex& shared_mutex() {
    static std::mutex m;
    return m;
}
// Free blocks left by finished threads, one stack per class.
free_stack g_shared[kClasses];  // guarded by shared_mutex()

void push(free_stack& stack, void* block) {
    // A full stack doubles, starting at 256 entries. The new array is allocated before anything
    // changes, so if operator new throws the stack is left as it was.
    if (stack.top == stack.capacity) {
        const size_t capacity = stack.capacity ? stack.capacity * 2 : 256;
        auto** items = static_cast<void**>(::operator new(capacity * sizeof(void*)));
        if (stack.top) std::memcpy(items, stack.items, stack.top * sizeof(void*));
        ::operator delete(stack.items);
        stack.items = items;
        stack.capacity = capacity;
    }
    stack.items[stack.top++] = block;
}

// Hands the free blocks of a finishing thread to the shared set.
struct thread_pool_spill {
    // refill sets armed on each thread that draws blocks from a slab or the shared set, which puts
    // t_spill in use there so that this destructor runs when the thread ends.
    bool armed = false;
    ~thread_pool_spill() {
        // Under the shared lock every class's free blocks move to the shared stacks and the
        // thread's pointer arrays are freed, leaving t_pool empty. Blocks still in use are
        // untouched.
        std::lock_guard<std::mutex> lock(shared_mutex());
        for (size_t c = 0; c < kClasses; ++c) {
            free_stack& mine = t_pool.free[c];
            try {
                while (mine.top) push(g_shared[c], mine.items[--mine.top]);
            } catch (...) {  // no memory for the shared stack: the blocks stay unused
            }
            ::operator delete(mine.items);
            mine = free_stack{nullptr, 0, 0};
        }
    }
};
thread_local thread_pool_spill t_spill;

void* refill(size_t c) {
    // The shared set is tried first, under the lock: one block is returned and up to 255 more move
    // to this thread's stack, so the next allocations of the class need no lock. With 1000 shared
    // blocks, 744 stay shared.
    thread_pool& tp = t_pool;
    {
        std::lock_guard<std::mutex> lock(shared_mutex());
        free_stack& shared = g_shared[c];
        if (shared.top) {
            t_spill.armed = true;  // makes sure the spill runs when this thread ends
            free_stack& mine = tp.free[c];
            size_t n = shared.top < 256 ? shared.top : 256;
            void* block = shared.items[--shared.top];
            while (--n && shared.top) push(mine, shared.items[--shared.top]);
            return block;
        }
    }
    // Otherwise the block is cut from the thread's slab. When the slab's remainder is too small a
    // new 64 KiB slab is started and the remainder is left unused; slabs are not freed.
    const size_t size = (c + 1) * kGranule;
    if (static_cast<size_t>(tp.slab_end - tp.slab_pos) < size) {
        t_spill.armed = true;
        tp.slab_pos = static_cast<char*>(::operator new(kSlab));
        tp.slab_end = tp.slab_pos + kSlab;
    }
    void* block = tp.slab_pos;
    tp.slab_pos += size;
    return block;
}

}  // namespace

void* detail::block_allocate(size_t bytes) {
    // Larger requests go straight to operator new; a size of 0 uses class 0. The caller must pass
    // the same byte count to block_free, so the block returns to the same class.
    if (bytes > kMaxPooled) return ::operator new(bytes);
    const size_t c = bytes ? (bytes - 1) / kGranule : 0;
    free_stack& stack = t_pool.free[c];
    if (stack.top) return stack.items[--stack.top];
    return refill(c);
}

void detail::block_free(void* p, size_t bytes) noexcept {
    // A block joins the free stack of the freeing thread, whichever thread allocated it. With room
    // on the stack it is stored inline; push grows the stack otherwise.
    if (bytes > kMaxPooled) {
        ::operator delete(p);
        return;
    }
    const size_t c = bytes ? (bytes - 1) / kGranule : 0;
    free_stack& stack = t_pool.free[c];
    if (stack.top < stack.capacity) {
        stack.items[stack.top++] = p;
        return;
    }
    try {
        push(stack, p);
    } catch (...) {  // no memory to remember the block: it stays unused
    }
}
#else
// Without the pool every block is its own heap allocation, and block_free ignores the size.
void* detail::block_allocate(size_t bytes) { return ::operator new(bytes); }

void detail::block_free(void* p, size_t) noexcept { ::operator delete(p); }
#endif

// ---------------------------------------------------------------------------------------
// json_children

namespace {
// Nodes move as plain bytes: they hold no pointer into themselves.
inline void relocate(json_node* to, const json_node* from, size_t n) noexcept {
    // Bytewise moves: the source nodes are not destroyed, so the caller must shrink the count that
    // covers them or treat them as gone. Up to four nodes with disjoint ranges are copied one by
    // one; overlapping ranges, as in erase, go through memmove.
    if (n <= 4 && (to + n <= from || from + n <= to)) {  // the common small case, without a call
        for (size_t i = 0; i < n; ++i)
            std::memcpy(static_cast<void*>(to + i), static_cast<const void*>(from + i), sizeof(json_node));
        return;
    }
    if (n) std::memmove(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(json_node));
}
}  // namespace

json_node* json_children::allocate_block(size_t capacity) {
    // One block holds the object's key map in the first kHead bytes, then room for capacity nodes;
    // the returned pointer is to the nodes, and map_of finds the map kHead bytes before it. The
    // nodes are left unconstructed.
    char* const block = static_cast<char*>(detail::block_allocate(kHead + capacity * sizeof(json_node)));
    new (block) json_key_map();
    return reinterpret_cast<json_node*>(block + kHead);
}

void json_children::free_block(json_node* data, size_t capacity) noexcept {
    // The map is destroyed and the block freed with the same size it was allocated with, computed
    // from capacity.
    map_of(data)->~json_key_map();
    detail::block_free(reinterpret_cast<char*>(data) - kHead, kHead + capacity * sizeof(json_node));
}

json_children::json_children(const json_children& other) {
    // An empty source gives no block. Otherwise capacity is exactly other's size and the kTrivial
    // flag is not copied. Nodes are copied one at a time, counting m_size, so a throw destroys
    // only those already made; the map is copied last, its positions still matching the same
    // indices.
    if (other.m_size == 0) return;
    m_data = allocate_block(other.m_size);
    m_capacity = other.m_size;
    try {
        for (; m_size < other.m_size; ++m_size) new (m_data + m_size) json_node(other.m_data[m_size]);
        *map_of(m_data) = *map_of(other.m_data);
    } catch (...) {
        release();
        throw;
    }
}

json_children& json_children::operator=(const json_children& other) {
    // Copy then move: a failing copy leaves this list unchanged.
    if (this != &other) {
        json_children copy(other);
        *this = std::move(copy);
    }
    return *this;
}

json_children& json_children::operator=(json_children&& other) noexcept {
    if (this != &other) {
        json_children old(std::move(*this));  // freed after the move: other may live in it
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    return *this;
}

void json_children::release() noexcept {
    // With kTrivial set no element owns anything and none is destroyed; the block alone is freed.
    if (!(m_capacity & kTrivial)) {
        for (json_node *n = m_data, *end = m_data + m_size; n != end; ++n) {
            // An element whose own elements own nothing (the pairs and rows of number arrays)
            // frees its block here, without a call for it.
            json_children& c = n->m_children;
            if (n->has_children() && c.m_data && (c.m_capacity & kTrivial)) {
                free_block(c.m_data, c.capacity());
                n->m_key.~json_text();
            } else {
                n->~json_node();
            }
        }
    }
    free_block(m_data, capacity());
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

// Bytes of the block, map head included; 0 when there is none.
size_t json_children::block_bytes() const noexcept { return m_data ? kHead + capacity() * sizeof(json_node) : 0; }

size_t json_children::max_capacity() noexcept {
    // Capacity shares its field with the kTrivial flag, so it is bounded by kCapacityMask, and
    // also by what keeps kHead plus the nodes within size_t.
    return std::min<size_t>(kCapacityMask, (std::numeric_limits<size_t>::max() - kHead) / sizeof(json_node));
}

uint32_t json_children::new_capacity(size_t n) const {
    const size_t limit = max_capacity();
    if (n > limit) throw std::bad_alloc();
    const size_t now = this->capacity();
    // Growth starts at 4 and doubles, or jumps to n when that is larger: a full list of 4 grows to
    // 8, and a request for 20 from 4 gives 20. The result is clamped to the limit, and a request
    // above it throws bad_alloc.
    size_t capacity = now < 4 ? 4 : now * 2;
    if (capacity < n) capacity = n;
    if (capacity > limit) capacity = limit;
    return static_cast<uint32_t>(capacity);
}

void json_children::adopt_block(json_node* block, uint32_t capacity) noexcept {
    // Nodes move bytewise and the map moves into the new head, then the old block is freed with
    // its old capacity before m_capacity is replaced, which also drops the kTrivial flag. A first
    // block keeps the fresh map allocate_block built.
    relocate(block, m_data, m_size);
    if (m_data) {
        *map_of(block) = std::move(*map_of(m_data));
        free_block(m_data, this->capacity());
    }
    m_data = block;
    m_capacity = capacity;
}

void json_children::reserve(size_t n) {
    // Grows to exactly n, not by doubling; asking for no more than the capacity does nothing.
    if (n <= capacity()) return;
    if (n > max_capacity()) throw std::bad_alloc();
    adopt_block(allocate_block(n), static_cast<uint32_t>(n));
}

void json_children::reserve_one_more() {
    // Doubling growth through new_capacity, so a run of emplace_back calls copies each node a
    // bounded number of times on average.
    if (m_size < capacity()) return;
    const uint32_t capacity = new_capacity(size_t{m_size} + 1);
    adopt_block(allocate_block(capacity), capacity);
}

void json_children::pop_back() noexcept {
    touch()[--m_size].~json_node();
}

void json_children::erase(size_t i) noexcept {
    // The tail moves down by one bytewise. The key map is not touched here: json_node::erase has
    // json_key_map::erase lower the positions above i first.
    touch()[i].~json_node();
    relocate(m_data + i, m_data + i + 1, m_size - i - 1);
    --m_size;
}

void json_children::truncate(size_t n) noexcept {
    // Elements from n on are destroyed from the last down; a size of n or less does nothing.
    touch();
    while (m_size > n) m_data[--m_size].~json_node();
}

void json_children::take_tail(json_children& from, size_t first, bool trivial) {
    // Moves the elements of from starting at first into this list bytewise, then shrinks from to
    // first so they are not destroyed twice. This list's block is reused only when empty and large
    // enough, else a new block of exactly n is made. With trivial set, kTrivial marks the moved
    // elements as owning nothing, so release destroys none of them.
    const size_t n = from.m_size - first;
    if (n == 0) return;
    if (m_size != 0 || capacity() < n) {
        clear();
        m_data = allocate_block(n);
        m_capacity = static_cast<uint32_t>(n);
    }
    relocate(m_data, from.m_data + first, n);
    m_size = static_cast<uint32_t>(n);
    m_capacity = static_cast<uint32_t>(capacity()) | (trivial ? kTrivial : 0u);
    from.m_size = static_cast<uint32_t>(first);
}

// ---------------------------------------------------------------------------------------
// json_node: construction

json_node& json_node::missing() noexcept {
    // One shared node of no value, returned by lookups that find nothing. The building and
    // assigning members check is_missing first and do nothing, so writes through a failed lookup
    // are dropped and the node stays empty.
    static json_node node(no_value_t, 0);
    return node;
}

json_node::json_node(node_type t, size_t n)
    : m_type(static_cast<uint16_t>(t)),
      m_value(t == null_t ? kNull : t == bool_t ? kFalse : kEmpty, size_t{t == null_t ? 4u : t == bool_t ? 5u : 0u}) {
    // Scalars view the literal of their type: null the 4 bytes of null, a boolean false, anything
    // else an empty text. Arrays and objects replace the value with children in the same storage
    // and reserve n; since the constructor has not finished when reserve throws, the children are
    // destroyed here.
    if (!has_children()) return;
    m_value.~json_text();
    new (&m_children) json_children();
    try {
        reserve(n);
    } catch (...) {  // the destructor does not run for a node left unfinished
        m_children.~json_children();
        throw;
    }
}

json_node::json_node(const json_node& other)
    : m_flags(other.m_flags), m_number(other.m_number), m_value(), m_key(other.m_key) {
    // The value starts as a default text and set_storage then takes other's type. Scalars copy the
    // text, views staying views. Children are copied with their key map, and a throw there
    // destroys them because no destructor will run for this node.
    set_storage(other.m_type);
    if (!has_children()) {
        m_value = other.m_value;
        return;
    }
    try {
        m_children = other.m_children;
    } catch (...) {
        m_children.~json_children();
        throw;
    }
}

// The text s is stored escaped, with its escape count, so it dumps as valid JSON.
json_node::json_node(std::string_view s) : m_type(string_t), m_value() { m_value.assign_escaped(s); }

json_node& json_node::operator=(const json_node& other) {
    // Assigning to the missing node is ignored. The copy is made first because other may be a
    // descendant of this node, which the move destroys.
    if (this == &other || is_missing()) return *this;
    json_node copy(other);
    return *this = std::move(copy);
}

// Assignment replaces the value of the node and keeps its own key: the key names the node's
// place in its parent object, and the parent's key map refers to it.
json_node& json_node::operator=(json_node&& other) noexcept {
    if (this == &other || is_missing()) return *this;
    json_node taken(std::move(other));  // other may be one of our own descendants
    set_storage(taken.m_type);
    if (has_children())
        m_children = std::move(taken.m_children);
    else
        m_value = std::move(taken.m_value);
    m_number = taken.m_number;
    m_flags = taken.m_flags;
    return *this;
}

void json_node::set_type(node_type t) {
    // Changing the type clears the value; the same type keeps children or text as they are.
    if (t != m_type) clear(t);
}

void json_node::clear(node_type t) {
    if (is_missing()) return;
    // Reset values are views of the literals, so a cleared node owns no text; flags and the cached
    // number are zeroed.
    set_storage(t);
    if (has_children())
        m_children.clear();
    else if (t == null_t)
        m_value.set_view(kNull, 4, 0);
    else if (t == bool_t)
        m_value.set_view(kFalse, 5, 0);
    else
        m_value.set_view(kEmpty, 0, 0);
    m_flags = 0;
    m_number = 0;
}

void json_node::set_string(std::string_view s) {
    if (is_missing()) return;
    json_text text;
    text.assign_escaped(s);  // before clear: s may be a view of our own text
    clear(string_t);
    m_value = std::move(text);
}

void json_node::assign(node_type t, json_text&& text) {
    if (is_missing()) return;
    if (m_flags & text_flag) m_number = 0;  // the value of the old text
    set_storage(t);
    // Only the type and, for a scalar type, the text change; the flags are left as they are.
    if (!has_children()) m_value = std::move(text);
}

// ---------------------------------------------------------------------------------------
// json_node: reading

std::string json_node::get_string(const std::string& def) {
    if (m_type != string_t) return def;
    // Decodes the stored text in place, so it stays decoded for later reads; any other type gives
    // def.
    m_value.unescape();
    return std::string(m_value.sv());
}

// read_double: get_double for every number but a fraction whose conversion decided.
double json_node::read_double(double def) const {
    // The cheapest source comes first: a small integer held in m_number, then the 19-digit fast
    // conversion, then an exact integer of at most 15 digits, and last the library conversion. A
    // 20-digit integer such as 12345678901234567890 fails the first three and is converted by
    // text_to_double. A number that is not text returns m_number.
    if (m_type != number_t) return def;
    if (m_flags & text_flag) {
        if (m_number & kSmallInteger) return static_cast<double>(small_integer());
        double v;
        if (detail::number_text_to_double(m_value.data(), m_value.size(), v)) return v;
        if ((m_flags & integer_flag) && small_integer_to_double(m_value.sv(), v)) return v;
        return text_to_double(m_value.sv());
    }
    return m_number;
}

int64_t json_node::get_int64(int64_t def) const {
    if (m_type != number_t) return def;
    // Text numbers that are not small integers are read like atoll, saturating: "3.9" gives 3,
    // "1e3" gives 1, "-1e30" gives -1.
    if (m_flags & text_flag) return (m_number & kSmallInteger) ? small_integer() : leading_int64(m_value.sv());
    return static_cast<int64_t>(m_number);
}

uint64_t json_node::get_uint64(uint64_t def) const {
    // As get_int64, but a large text reads through leading_uint64 and a negative small integer
    // wraps modulo 2^64.
    if (m_type != number_t) return def;
    if (m_flags & text_flag)
        return (m_number & kSmallInteger) ? static_cast<uint64_t>(small_integer()) : leading_uint64(m_value.sv());
    return static_cast<uint64_t>(m_number);
}

bool json_node::get_bool(bool def) const noexcept {
    if (m_type != bool_t) return def;
    // True only when the stored text begins with 't'.
    return m_value.size() > 0 && m_value.data()[0] == 't';
}

size_t json_node::size_if(node_type t) const noexcept {
    // The count that matters for the type: 1 for a boolean or number, the stored byte count for a
    // string, escapes included until it is decoded, and members or elements for a container; a
    // type other than t gives 0.
    if (m_type != t) return 0;
    switch (t) {
        case bool_t:
        case number_t: return 1;
        case string_t: return m_value.size();
        case array_t:
        case object_t: return m_children.size();
        default: return 0;
    }
}

json_node& json_node::operator[](int i) noexcept {
    // Negative or out-of-range indexes, and any node that is not an array, give the missing node.
    if (m_type != array_t || i < 0 || static_cast<size_t>(i) >= m_children.size()) return missing();
    return m_children[static_cast<size_t>(i)];
}

const json_node& json_node::operator[](int i) const noexcept {
    if (m_type != array_t || i < 0 || static_cast<size_t>(i) >= m_children.size()) return missing();
    return m_children[static_cast<size_t>(i)];
}

// A small parsed object whose keys hold no escapes is given no key map: its members are
// found by comparing their own keys, from the last (the last of equal keys wins, as in the
// map). Its keys never change (unescaping a key without escapes changes nothing), so the
// comparison finds what the map would. Before a member is added or erased, the map is made.
int json_node::find_member(std::string_view key) const noexcept {
    // An object with no members has no block, and so no map to look at.
    if (m_children.empty()) return -1;
    const json_key_map& map = *m_children.key_map();
    if (map.size() != 0) return map.find(key);
    for (size_t i = m_children.size(); i-- > 0;)
        if (m_children[i].m_key.sv() == key) return static_cast<int>(i);
    return -1;
}

void json_node::index_members() {
    // Builds the map from the members in order with set, so a later equal key overwrites an
    // earlier one's position, matching the backward scan of find_member. Does nothing when the map
    // already holds entries.
    if (m_children.empty()) return;
    json_key_map& map = *m_children.key_map();
    if (map.size() != 0) return;
    for (size_t i = 0; i < m_children.size(); ++i) map.set(m_children[i].m_key, static_cast<int>(i));
}

json_node& json_node::append_member(std::string_view key) {
    // The key is escaped first so that it matches stored keys, which hold their escaped form.
    json_text escaped;
    escaped.assign_escaped(key);
    int pos = find_member(escaped.sv());
    // An existing key returns its member, so a key is never added twice.
    if (pos >= 0) return m_children[static_cast<size_t>(pos)];
    // Positions are int, so an object holds fewer than INT_MAX members.
    if (m_children.size() >= static_cast<size_t>(std::numeric_limits<int>::max())) throw std::bad_alloc();
    // The map must hold every older member before the new one goes in: once it is non-empty
    // find_member consults only the map.
    index_members();
    m_children.reserve_one_more();  // the block, and with it the key map, exists from here on
    pos = static_cast<int>(m_children.size());
    // The position is entered before emplace_back; it equals the index the new member takes.
    m_children.key_map()->set(escaped, pos);
    json_node& member = m_children.emplace_back();
    member.m_key = std::move(escaped);
    return member;
}

json_node& json_node::operator[](std::string_view key) {
    // A null node becomes an empty object; any other non-object returns itself unchanged.
    if (is_missing()) return *this;
    if (m_type == null_t) clear(object_t);
    if (m_type != object_t) return *this;
    return append_member(key);
}

const json_node& json_node::operator[](std::string_view key) const noexcept {
    // Looks the key up as given, without escaping it first; an absent key gives the missing node.
    if (m_type != object_t) return missing();
    int pos = find_member(key);
    return pos >= 0 ? m_children[static_cast<size_t>(pos)] : missing();
}

bool json_node::contains(std::string_view key) const noexcept {
    return m_type == object_t && find_member(key) >= 0;
}

// ---------------------------------------------------------------------------------------
// json_node: building

json_node& json_node::push_back() {
    // As with objects, a null node becomes an empty array; other types ignore the push and return
    // themselves.
    if (is_missing()) return *this;
    if (m_type == null_t) clear(array_t);
    if (m_type != array_t) return *this;
    return m_children.emplace_back();
}

json_node& json_node::push_back(json_node&& n) {
    if (is_missing()) return *this;
    if (m_type == null_t) clear(array_t);
    if (m_type != array_t) return *this;
    return m_children.emplace_back(std::move(n));
}

json_node& json_node::push_back(const json_node& n) {
    if (is_missing()) return *this;
    if (m_type == null_t) clear(array_t);
    if (m_type != array_t) return *this;
    return m_children.emplace_back(n);
}

json_node& json_node::add_array_member(std::string_view key, size_t n) {
    // The member is found or added; when it is not an array it is cleared into one, so an existing
    // array keeps its elements.
    if (m_type != object_t || is_missing()) return *this;
    json_node& member = append_member(key);
    if (member.m_type != array_t) member.clear(array_t);
    member.m_children.reserve(n);
    return member;
}

json_node& json_node::add_object_member(std::string_view key, size_t n) {
    if (m_type != object_t || is_missing()) return *this;
    json_node& member = append_member(key);
    if (member.m_type != object_t) member.clear(object_t);
    member.reserve(n);
    return member;
}

json_node& json_node::push_back_array(size_t n) {
    // Only arrays take the new element, built in place as a container with room for n.
    if (m_type != array_t || is_missing()) return *this;
    return m_children.emplace_back(array_t, n);
}

json_node& json_node::push_back_object(size_t n) {
    if (m_type != array_t || is_missing()) return *this;
    return m_children.emplace_back(object_t, n);
}

void json_node::reserve(size_t n) {
    // Objects also give their key map room for n keys.
    if (is_missing()) return;
    if (!has_children() || n == 0) return;
    m_children.reserve(n);
    if (m_type == object_t) m_children.key_map()->reserve(n);
}

bool json_node::erase(std::string_view key) {
    // Non-objects and absent keys give false. The map is made if there is none, the key leaves it
    // with the positions above lowered, and only then the member goes, so positions and indexes
    // agree again at the end.
    if (m_type != object_t || is_missing()) return false;
    json_text escaped;
    escaped.assign_escaped(key);
    int pos = find_member(escaped.sv());
    if (pos < 0) return false;
    index_members();
    m_children.key_map()->erase(escaped.sv());
    m_children.erase(static_cast<size_t>(pos));  // later members move down with their keys
    return true;
}

namespace {
void own_text(json_text& t) {
    // Owned texts and literal views are left alone; an empty text is pointed at the empty literal,
    // keeping its escape count, instead of being copied; any other view gets its own copy.
    if (t.is_owned() || is_static_literal(t.data())) return;
    if (t.empty())
        t.set_view(kEmpty, 0, t.escapes());
    else
        t.make_owned();
}
}  // namespace

void json_node::make_owned_recursive() {
    // After this no text in the tree, key maps included, is a view of a source buffer, so the
    // source can be replaced or freed.
    if (is_missing()) return;
    own_text(m_key);
    if (!has_children()) {
        own_text(m_value);
        return;
    }
    if (json_key_map* map = m_children.key_map()) map->make_owned();
    for (json_node& c : m_children) c.make_owned_recursive();
}

bool json_node::is_detached() const noexcept {
    // Only number and string nodes have their key and value checked; nodes of other types count as
    // detached when all their descendants are.
    if (m_type == number_t || m_type == string_t) {
        if (!m_value.empty() && !m_value.is_owned()) return false;
        if (!m_key.empty() && !m_key.is_owned()) return false;
    }
    if (!has_children()) return true;
    for (const json_node& c : m_children)
        if (!c.is_detached()) return false;
    return true;
}

size_t json_node::memory_footprint() const noexcept {
    // An estimate of heap bytes below this node: owned texts as a string object plus bytes and a
    // terminator, each children block, the map's table and owned keys, and every descendant.
    size_t bytes = 0;
    if (m_key.is_owned()) bytes += sizeof(std::string) + m_key.size() + 1;
    if (!has_children()) {
        if (m_value.is_owned()) bytes += sizeof(std::string) + m_value.size() + 1;
        return bytes;
    }
    bytes += m_children.block_bytes();
    if (const json_key_map* map = m_children.key_map()) bytes += map->memory_footprint();
    for (const json_node& c : m_children) bytes += c.memory_footprint();
    return bytes;
}

void json_node::rebase_recursive(const char* from, size_t n, const char* to) noexcept {
    // Every text of the tree, node keys, values and key map entries alike, is handed the range
    // that moved.
    m_key.rebase(from, n, to);
    if (!has_children()) {
        m_value.rebase(from, n, to);
        return;
    }
    if (json_key_map* map = m_children.key_map()) map->rebase(from, n, to);
    for (json_node& c : m_children) c.rebase_recursive(from, n, to);
}

bool operator==(const json_node& a, const json_node& b) {
    // Types must match. Two text numbers compare as text, so "1.0" and "1" differ, while a text
    // number and a computed one compare as doubles. Containers compare their elements pairwise by
    // position. Nodes of no value are equal.
    if (a.m_type != b.m_type) return false;
    switch (a.m_type) {
        case number_t:
            if ((a.m_flags & text_flag) && (b.m_flags & text_flag)) return a.m_value.sv() == b.m_value.sv();
            return a.get_double(0) == b.get_double(0);
        case bool_t:
        case string_t: return a.m_value.sv() == b.m_value.sv();
        case array_t:
        case object_t:
            if (a.m_children.size() != b.m_children.size()) return false;
            for (size_t i = 0; i < a.m_children.size(); ++i)
                if (!(a.m_children[i] == b.m_children[i])) return false;
            return true;
        default: return true;
    }
}

// ---------------------------------------------------------------------------------------
// json_node: dump

namespace {
void indent(std::string& out, size_t level) {
    // Each level is four spaces.
    out.push_back('\n');
    out.append(level * 4, ' ');
}

// The number formats, outside dump_to so that their buffer is not part of every level of
// the recursion.
[[gnu::noinline]] void append_integer(std::string& out, long long v) {
    // snprintf is told one byte less than the buffer holds; clamp_formatted turns its return into
    // the count appended.
    char buf[detail::number_buffer_size];
    const size_t n = detail::clamp_formatted(std::snprintf(buf, sizeof buf - 1, "%lli", v));
    out.append(buf, n);
}

[[gnu::noinline]] void append_fixed(std::string& out, long double v) {
    // %Lf writes fixed notation with six fraction digits; trim_float gives the length appended.
    char buf[detail::number_buffer_size];
    const size_t n = detail::clamp_formatted(std::snprintf(buf, sizeof buf - 1, "%Lf", v));
    out.append(buf, detail::trim_float(buf, n));
}
}  // namespace

void json_node::dump_to(std::string& out, int style, size_t depth) const {
    // Text numbers and literal words are copied as stored, strings go through write_string, and
    // computed numbers are formatted as integers or fixed decimals according to integer_flag.
    switch (m_type) {
        case null_t:
        case bool_t: out.append(m_value.data(), m_value.size()); return;
        case string_t: write_string(out, m_value); return;
        case number_t: {
            if (m_flags & text_flag) {
                out.append(m_value.data(), m_value.size());
                return;
            }
            if (m_flags & integer_flag)
                append_integer(out, get_int64(0));
            else
                append_fixed(out, get_double(0));
            return;
        }
        case array_t: {
            out.push_back('[');
            bool first = true;
            for (const json_node& c : m_children) {
                if (!first) out.push_back(',');
                first = false;
                if (style == dump_pretty) indent(out, depth + 1);
                c.dump_element(out, style, depth + 1);
            }
            // An empty container is written as [] or {} with no line break, even in pretty style.
            if (style == dump_pretty && !m_children.empty()) indent(out, depth);
            out.push_back(']');
            return;
        }
        case object_t: {
            out.push_back('{');
            bool first = true;
            for (const json_node& c : m_children) {
                if (!first) out.push_back(',');
                first = false;
                if (style == dump_pretty) indent(out, depth + 1);
                write_string(out, c.m_key);
                out.push_back(':');
                // In pretty style a non-empty container value starts on its own line under the
                // key; any other value follows the colon after one space.
                if (style == dump_pretty) {
                    if ((c.m_type == array_t || c.m_type == object_t) && !c.m_children.empty())
                        indent(out, depth + 1);
                    else
                        out.push_back(' ');
                }
                c.dump_element(out, style, depth + 1);
            }
            if (style == dump_pretty && !m_children.empty()) indent(out, depth);
            out.push_back('}');
            return;
        }
        default: return;  // the missing node writes nothing
    }
}

// A node of no value (a copy of the missing node) inside an array or object is written as
// null, so that the container stays valid JSON.
void json_node::dump_element(std::string& out, int style, size_t depth) const {
    switch (m_type) {
        case null_t: case bool_t: case number_t: case string_t: case array_t: case object_t:
            dump_to(out, style, depth);
            return;
        default: out.append(kNull, 4); return;
    }
}

std::string json_node::dump(int style) const {
    // Builds the text in a new string; the next overload appends to one the caller owns.
    std::string out;
    dump_to(out, style, 0);
    return out;
}

void json_node::dump(std::string& out, int style) const { dump_to(out, style, 0); }

void json_node::dump(std::ostream& out, int style) const {
    // The whole text is built first and written with one call.
    std::string text;
    dump_to(text, style, 0);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// ---------------------------------------------------------------------------------------
// json_document

json_document::json_document(const json_document& other)
    : json_node(other),
      m_source(other.m_source),
      m_max_nesting_level(other.m_max_nesting_level),
      m_error_code(other.m_error_code),
      m_error_text(other.m_error_text) {
    // The copied nodes still view other's source; adopt_views_of moves those views into this
    // document's own copy of it.
    adopt_views_of(other.m_source);
}

json_document::json_document(json_document&& other) noexcept
    : json_node(static_cast<json_node&&>(other)),
      m_max_nesting_level(other.m_max_nesting_level),
      m_error_code(other.m_error_code),
      m_error_text(std::move(other.m_error_text)) {
    // Moving a string may keep its buffer or copy the bytes into another, as short strings do;
    // views into the old buffer are rebased only when the address changed.
    const char* old = other.m_source.data();
    const size_t n = other.m_source.size();
    m_source = std::move(other.m_source);
    if (m_source.data() != old) rebase_recursive(old, n, m_source.data());
}

json_document& json_document::operator=(const json_document& other) {
    if (this == &other) return *this;
    json_document copy(other);
    return *this = std::move(copy);
}

json_document& json_document::operator=(json_document&& other) noexcept {
    // The tree is moved first, then the source, then views are rebased if the buffer moved, before
    // the other fields are taken.
    if (this == &other) return *this;
    const char* old = other.m_source.data();
    const size_t n = other.m_source.size();
    json_node::operator=(static_cast<json_node&&>(other));
    m_source = std::move(other.m_source);
    if (m_source.data() != old) rebase_recursive(old, n, m_source.data());
    m_max_nesting_level = other.m_max_nesting_level;
    m_error_code = other.m_error_code;
    m_error_text = std::move(other.m_error_text);
    return *this;
}

void json_document::adopt_views_of(const std::string& other_source) noexcept {
    // An empty source has no bytes to view, so nothing is rebased.
    if (!other_source.empty()) rebase_recursive(other_source.data(), other_source.size(), m_source.data());
}

int json_document::parse_range(const char* first, const char* last) { return parser_impl::parse(*this, first, last); }

int json_document::parse(std::string_view text) {
    // The old tree may still refer to the old source text, which is about to be replaced.
    if (!m_source.empty()) make_owned_recursive();
    // The text is copied into m_source and parsed there, so nodes can view the document's own
    // copy.
    m_source.assign(text.data(), text.size());
    return parse_range(m_source.data(), m_source.data() + m_source.size());
}

int json_document::parse(const char* first, const char* last) {
    // A null first parses an empty text, a null last takes first as zero-terminated, and last
    // before first gives an empty range.
    if (!first) return parse(std::string_view());
    if (!last) return parse(std::string_view(first));
    return parse(std::string_view(first, last >= first ? static_cast<size_t>(last - first) : 0));
}

int json_document::parse_in_place(std::string_view text) {
    // The text is parsed where it lies, without a copy into m_source.
    return parse_range(text.data(), text.data() + text.size());
}

int json_document::parse_in_place(const char* first, const char* last) {
    // The same handling of null and reversed pointers as parse, but the range is parsed where it
    // lies.
    if (!first) return parse_in_place(std::string_view());
    if (!last) last = first + std::strlen(first);
    if (last < first) last = first;
    return parse_range(first, last);
}

void json_document::clear() {
    // The root becomes null, its text a literal view, before the source it may view is cleared.
    json_node::clear(null_t);
    m_source.clear();
    m_error_code = 0;
    m_error_text.clear();
}

size_t json_document::memory_footprint() const noexcept {
    // The document object, its tree's heap estimate and the capacities of both strings.
    return sizeof(json_document) + json_node::memory_footprint() + m_source.capacity() + m_error_text.capacity();
}

}  // namespace jsonland
KV_END_NAMESPACE
