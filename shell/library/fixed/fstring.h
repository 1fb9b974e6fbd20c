// shell/library/fixed/fstring.h: small fixed-capacity strings (capacity, size and
// characters inside the object) and the handle that reaches one of any capacity.
#pragma once
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace fixed {

template <size_t N, class C>
class fstring_base;

/// fstring_base<0, char>: the header shared by every string of the family: capacity,
/// size and the characters. fstring_base<N, char> derives from it, so code that takes a
/// reference to fstring_base<0, char> works on a string of any capacity without a cast.
/// A default-constructed fstring_base<0, char> is an empty string of capacity 0.
/// Errors:  appends and replace cut silently at the capacity; insert and resize throw
///          std::out_of_range / std::length_error and leave the string unchanged.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the object holds its characters; nothing is ever allocated.
template <>
class fstring_base<0, char> {
public:
    fstring_base() noexcept : m_capacity(0), m_size(0), m_chars(m_own) { m_own[0] = 0; }
    fstring_base(const fstring_base&) = delete;
    fstring_base& operator=(const fstring_base&) = delete;

    /// Ends the recursion of the constructor that appends several pieces.
    void recursive_helper_to_variadic_constructor() noexcept {}
    template <class First, class... Rest>
    void recursive_helper_to_variadic_constructor(const First& first, const Rest&... rest) {
        append(std::string_view(first));
        recursive_helper_to_variadic_constructor(rest...);
    }

    size_t capacity() const noexcept { return m_capacity; }
    size_t max_size() const noexcept { return m_capacity; }
    size_t size() const noexcept { return m_size; }
    size_t vacancy() const noexcept { return m_capacity - m_size; }
    const char* c_str() const noexcept { return m_chars; }
    const char* data() const noexcept { return m_chars; }
    char* data() noexcept { return m_chars; }
    const char* begin() const noexcept { return m_chars; }
    char* begin() noexcept { return m_chars; }
    const char* end() const noexcept { return m_chars + m_size; }
    char* end() noexcept { return m_chars + m_size; }
    std::string_view sv() const noexcept { return std::string_view(m_chars, m_size); }
    operator std::string_view() const noexcept { return sv(); }

    void clear() noexcept;
    /// Characters of s up to its zero or until the string is full; null does nothing.
    void append(const char* s) noexcept;
    void append(std::string_view s) noexcept;
    fstring_base& operator<<(std::string_view s) noexcept;
    /// The first min(n, vacancy()) characters of s; null or n = 0 does nothing.
    void __append__(const char* s, size_t n) noexcept;
    /// Sets the size after writing into data() directly. A size above the capacity is
    /// taken as the capacity.
    void set_new_size(size_t n) noexcept;

    bool operator==(std::string_view s) const noexcept { return sv() == s; }
    bool operator<(std::string_view s) const noexcept { return sv() < s; }
    /// toupper of both sides over the common length: the first difference, else the
    /// difference of the sizes.
    int icompare(std::string_view s) const noexcept;
    bool ends_with(std::string_view s) const noexcept;
    void tolower() noexcept;

    /// Throws std::out_of_range "index out of range" when pos > size(), std::length_error
    /// "too many chars to insert" when n > vacancy(); s may point into this string.
    void insert(size_t pos, const char* s, size_t n);
    void insert(size_t pos, const fstring_base& s);
    void insert(size_t pos, std::string_view s);
    void insert(size_t pos, size_t count, char c);
    /// Throws std::out_of_range "index out of range" when pos >= size(); otherwise the
    /// min(count, size() - pos) characters at pos give way to s, cut at the capacity.
    void replace(size_t pos, size_t count, std::string_view s);
    /// Throws std::length_error "cannot resize count too long" when n > capacity();
    /// new positions are zero characters.
    void resize(size_t n);

protected:
    fstring_base(char* chars, size_t capacity) noexcept : m_capacity(capacity), m_size(0), m_chars(chars) {
        m_own[0] = 0;
    }
    /// Copies size and characters of other (of the same capacity).
    void copy_from(const fstring_base& other) noexcept;

private:
    void check_insert(size_t pos, size_t n) const;

    size_t m_capacity;
    size_t m_size;
    char* m_chars;  // this object's own characters (m_own or the derived string's)
    char m_own[1];
};

/// fstring_base<N, char>: a string of at most N characters held inside the object.
template <size_t N>
class fstring_base<N, char> : public fstring_base<0, char> {
    using header = fstring_base<0, char>;

public:
    fstring_base() noexcept : header(m_storage, N) { zero(); }
    /// Appends each piece (anything that converts to std::string_view) in turn.
    template <class First, class... Rest>
        requires(std::is_convertible_v<const First&, std::string_view> &&
                 (std::is_convertible_v<const Rest&, std::string_view> && ...))
    fstring_base(const First& first, const Rest&... rest) noexcept : header(m_storage, N) {
        zero();
        recursive_helper_to_variadic_constructor(first, rest...);
    }
    fstring_base(const fstring_base& other) noexcept : header(m_storage, N) {
        zero();
        copy_from(other);
    }
    fstring_base& operator=(const fstring_base& other) noexcept {
        if (this != &other) copy_from(other);
        return *this;
    }
    fstring_base& operator=(fstring_base&& other) noexcept { return *this = static_cast<const fstring_base&>(other); }

private:
    void zero() noexcept {
        for (size_t i = 0; i <= N; ++i) m_storage[i] = 0;
    }
    char m_storage[N + 1];
};

/// fstring_ref_base<char>: a handle to one string of the family, of any capacity; small
/// enough to pass by value. Its operations act on the string it points at.
template <class C>
class fstring_ref_base;

template <>
class fstring_ref_base<char> {
public:
    fstring_ref_base(fstring_base<0, char>& s) noexcept : m_string(&s) {}
    const char* c_str() const noexcept { return m_string->c_str(); }
    /// Appends s, cut at the string's capacity.
    fstring_ref_base& operator<<(std::string_view s) noexcept {
        m_string->append(s);
        return *this;
    }
    bool ends_with(std::string_view s) const noexcept { return m_string->ends_with(s); }
    /// The string itself, for readers that fill it (the XML serializer).
    fstring_base<0, char>& get() const noexcept { return *m_string; }

private:
    fstring_base<0, char>* m_string;
};

}  // namespace fixed
KV_END_NAMESPACE
