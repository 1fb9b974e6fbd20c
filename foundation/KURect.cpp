// foundation/KURect.cpp: the instances of the geometry types that the library exports.
#include "foundation/KURect.h"

KV_BEGIN_NAMESPACE

template struct KCPoint2D<short>;
template struct KCPoint2D<unsigned short>;
template struct KCPoint2D<int>;
template struct KCPoint2D<float>;
template struct KCPoint2D<double>;
template struct KCSize2D<unsigned short>;
template struct KCSize2D<int>;
template struct KCSize2D<unsigned int>;
template struct KCSize2D<double>;
template struct KURect<short>;
template struct KURect<int>;
template struct KURect<double>;

KV_END_NAMESPACE
