// shell/dsp/SRCFilterDesign.h: the window functions and the Bessel function behind the
// converters' tables.
#pragma once
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// BesselI0: the modified Bessel function of the first kind, order zero, by the polynomial
/// approximations of Abramowitz and Stegun (9.8.1 below 3.75, 9.8.2 from 3.75 on; relative
/// error below 2e-7). [any thread]
double BesselI0(double x);

/// KaiserWindow: the rising half of a Kaiser window of the given length: (length + 1) div 2
/// values, values[0] the outer edge, the last value the centre (1 for an odd length).
/// Nothing is written for a length below 1. [any thread]
void KaiserWindow(double* values, int length, double beta);

/// KaiserTable20: the stored rising half of a Kaiser window with beta 20, 5000 floats:
/// entry i = I0(20 sqrt(1 - (1 - i/5000)^2)) / I0(20). The centre value 1 is not stored.
/// Built once on first use (thread-safe), constant afterwards. [any thread]
const float* KaiserTable20();
constexpr int kKaiserTable20Size = 5000;

KV_END_NAMESPACE
