// foundation/KURect.h: the plain geometry value types: points, sizes and rectangles.
#pragma once
#include <cmath>
#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// KCPoint2D<T>: a point, h (horizontal) then v (vertical). Used for T = short,
/// unsigned short, int, float, double.
/// Errors: none. Threads: a plain value, one thread at a time. Owner: by value.
template <typename T>
struct KCPoint2D {
    T h = T();
    T v = T();

    KCPoint2D() = default;
    KCPoint2D(T inH, T inV) : h(inH), v(inV) {}
    bool operator==(const KCPoint2D&) const = default;
};

/// KCSize2D<T>: a size, width then height. Used for T = unsigned short, int,
/// unsigned int, double.
/// Errors: none. Threads: a plain value, one thread at a time. Owner: by value.
template <typename T>
struct KCSize2D {
    T width = T();
    T height = T();

    KCSize2D() = default;
    KCSize2D(T inWidth, T inHeight) : width(inWidth), height(inHeight) {}
    T Width() const { return width; }
    T& Width() { return width; }
    T Height() const { return height; }
    T& Height() { return height; }
    bool operator==(const KCSize2D&) const = default;
};

/// KURect<T>: a rectangle, fields top, left, bottom, right. Used for T = short, int,
/// double. Width() and Height() are computed in T, so a KURect<short> wraps in 16 bits.
/// Errors: none. Threads: a plain value, one thread at a time. Owner: by value.
template <typename T>
struct KURect {
    T top = T();
    T left = T();
    T bottom = T();
    T right = T();

    KURect() = default;
    KURect(T inTop, T inLeft, T inBottom, T inRight)
        : top(inTop), left(inLeft), bottom(inBottom), right(inRight) {}

    void Set(T inTop, T inLeft, T inBottom, T inRight) {
        top = inTop;
        left = inLeft;
        bottom = inBottom;
        right = inRight;
    }
    T Height() const { return static_cast<T>(bottom - top); }
    T Width() const { return static_cast<T>(right - left); }

    /// Scale: both edges and the extent scaled, each rounded half away from zero:
    /// left and width by the horizontal factor, top and height by the vertical one;
    /// right and bottom follow from them. Returns the rectangle.
    KURect& Scale(double horizontal, double vertical) {
        const long newWidth = std::lround(static_cast<double>(Width()) * horizontal);
        const long newHeight = std::lround(static_cast<double>(Height()) * vertical);
        top = static_cast<T>(std::lround(static_cast<double>(top) * vertical));
        left = static_cast<T>(std::lround(static_cast<double>(left) * horizontal));
        right = static_cast<T>(left + static_cast<T>(newWidth));
        bottom = static_cast<T>(top + static_cast<T>(newHeight));
        return *this;
    }

    bool operator==(const KURect&) const = default;
};

KV_END_NAMESPACE
