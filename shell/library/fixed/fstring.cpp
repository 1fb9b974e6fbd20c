// shell/library/fixed/fstring.cpp: operations of the small fixed strings, written once
// over the shared header so that one function serves every capacity.
#include "shell/library/fixed/fstring.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>

KV_BEGIN_NAMESPACE
namespace fixed {

using header = fstring_base<0, char>;

// The terminator is written so that c_str() stays a valid empty text.
void header::clear() noexcept {
    m_size = 0;
    m_chars[0] = 0;
}

void header::append(const char* s) noexcept {
    if (!s) return;
    // The scan stops at the vacancy, so no more of s is read than can fit.
    const size_t room = vacancy();
    size_t n = 0;
    while (n < room && s[n] != 0) ++n;
    __append__(s, n);
}

void header::append(std::string_view s) noexcept { __append__(s.data(), s.size()); }

header& header::operator<<(std::string_view s) noexcept {
    append(s);
    return *this;
}

// The copy uses memmove because s may lie inside this string. The terminator always fits, since
// the storage has capacity + 1 bytes.
void header::__append__(const char* s, size_t n) noexcept {
    if (!s || n == 0) return;
    n = std::min(n, vacancy());
    std::memmove(m_chars + m_size, s, n);
    m_size += n;
    m_chars[m_size] = 0;
}

void header::set_new_size(size_t n) noexcept {
    m_size = std::min(n, m_capacity);
    m_chars[m_size] = 0;
}

int header::icompare(std::string_view s) const noexcept {
    const size_t n = std::min(m_size, s.size());
    for (size_t i = 0; i < n; ++i) {
        const int a = std::toupper(static_cast<unsigned char>(m_chars[i]));
        const int b = std::toupper(static_cast<unsigned char>(s[i]));
        if (a != b) return a - b;
    }
    // When the common part is equal, the shorter string sorts first: "AB" against "abc" gives -1.
    return static_cast<int>(static_cast<ptrdiff_t>(m_size) - static_cast<ptrdiff_t>(s.size()));
}

bool header::ends_with(std::string_view s) const noexcept {
    // The size test comes first, so m_size - s.size() cannot wrap around.
    return m_size >= s.size() && sv().substr(m_size - s.size()) == s;
}

void header::tolower() noexcept {
    for (size_t i = 0; i < m_size; ++i)
        m_chars[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(m_chars[i])));
}

// Both checks run before anything changes, so a throw leaves the string as it was.
void header::check_insert(size_t pos, size_t n) const {
    if (pos > m_size) throw std::out_of_range("index out of range");
    if (n > vacancy()) throw std::length_error("too many chars to insert");
}

void header::insert(size_t pos, const char* s, size_t n) {
    check_insert(pos, n);
    if (!s || n == 0) return;
    // Copy the new characters behind the text first (memmove: s may lie in this
    // string), then rotate them into place.
    std::memmove(m_chars + m_size, s, n);
    // For example, "abcd" with "XY" inserted at 1: the copy gives "abcdXY", and rotating positions
    // 1 to 6 around position 4 gives "aXYbcd".
    std::rotate(m_chars + pos, m_chars + m_size, m_chars + m_size + n);
    m_size += n;
    m_chars[m_size] = 0;
}

void header::insert(size_t pos, const fstring_base& s) { insert(pos, s.data(), s.size()); }

void header::insert(size_t pos, std::string_view s) { insert(pos, s.data(), s.size()); }

void header::insert(size_t pos, size_t count, char c) {
    check_insert(pos, count);
    if (count == 0) return;
    // The tail moves right by count, and it fits because count is no more than the vacancy.
    std::memmove(m_chars + pos + count, m_chars + pos, m_size - pos);
    std::memset(m_chars + pos, static_cast<unsigned char>(c), count);
    m_size += count;
    m_chars[m_size] = 0;
}

void header::replace(size_t pos, size_t count, std::string_view s) {
    if (pos >= m_size) throw std::out_of_range("index out of range");
    // The range tested runs up to and including the terminator's byte.
    if (!s.empty() && s.data() + s.size() > m_chars && s.data() < m_chars + m_capacity + 1) {
        // The new text lies in this string's own characters and would be overwritten
        // while it is moved: work from a copy.
        const std::string copy(s);
        replace(pos, count, copy);
        return;
    }
    const size_t removed = std::min(count, m_size - pos);
    const size_t tailAt = pos + removed;
    const size_t tailLen = m_size - tailAt;
    const size_t room = m_capacity - pos;
    const size_t put = std::min(s.size(), room);
    // With capacity 6, "abcdef" and replace(1, 1, "XYZ"): removed is 1, tailLen 4, room 5, put 3
    // and keep 2. The result is "aXYZcd", and "ef" is dropped.
    const size_t keep = std::min(tailLen, room - put);
    std::memmove(m_chars + pos + put, m_chars + tailAt, keep);
    if (put) std::memcpy(m_chars + pos, s.data(), put);
    m_size = pos + put + keep;
    m_chars[m_size] = 0;
}

void header::resize(size_t n) {
    if (n > m_capacity) throw std::length_error("cannot resize count too long");
    if (n > m_size) std::memset(m_chars + m_size, 0, n - m_size);
    m_size = n;
    m_chars[m_size] = 0;
}

void header::copy_from(const fstring_base& other) noexcept {
    const size_t n = std::min(other.m_size, m_capacity);
    // The copy takes the smaller capacity plus one byte. The size is then cut to this string's
    // capacity and the terminator is rewritten: a source of size 10 copied into capacity 4 becomes
    // 4 characters.
    std::memcpy(m_chars, other.m_chars, std::min(other.m_capacity, m_capacity) + 1);
    m_size = n;
    m_chars[m_size] = 0;
}

}  // namespace fixed
KV_END_NAMESPACE
