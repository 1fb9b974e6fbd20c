// tests/shell/dsp/dsp_design_dump.cpp: prints the design functions' results as JSON lines
// for check_design.py, which compares them with numpy and mpmath.
#include <cstdio>
#include <vector>

#include "shell/dsp/FilterDesign.h"
#include "shell/dsp/SRCFilterDesign.h"

using namespace kvKorvel;

namespace {
// Prints one JSON object per line. extra must be empty or begin with a comma, and %.17g prints
// each double with enough digits to read back the same value.
void PrintArray(const char* kind, const char* extra, const double* v, size_t n) {
    std::printf("{\"kind\": \"%s\"%s, \"values\": [", kind, extra);
    for (size_t i = 0; i < n; ++i) std::printf("%s%.17g", i ? ", " : "", v[i]);
    std::printf("]}\n");
}
}  // namespace

// Each block runs a fixed grid of inputs and writes only to stdout; the program returns 0 whatever
// the values are.
int main() {
    char extra[256];
    for (double x : {0.0, 0.5, 1.0, 2.5, 3.7499, 3.75, 5.0, 8.555504641634386, 13.5, 20.0, 40.0, 100.0}) {
        std::snprintf(extra, sizeof extra, ", \"x\": %.17g", x);
        const double v = BesselI0(x);
        PrintArray("i0", extra, &v, 1);
    }
    for (int length : {1, 2, 7, 8, 33, 64, 111}) {
        for (double beta : {0.0, 5.0, 8.555504641634386, 13.5}) {
            // The buffer holds only the rising half that KaiserWindow writes: length 111 gives 56
            // values and length 1 gives 1.
            std::vector<double> w(static_cast<size_t>((length + 1) / 2));
            KaiserWindow(w.data(), length, beta);
            std::snprintf(extra, sizeof extra, ", \"length\": %d, \"beta\": %.17g", length, beta);
            PrintArray("kaiser", extra, w.data(), w.size());
        }
    }
    {
        std::vector<double> t(kKaiserTable20Size);
        // The table is widened from float to double so that PrintArray can print it.
        for (int i = 0; i < kKaiserTable20Size; ++i) t[static_cast<size_t>(i)] = KaiserTable20()[i];
        PrintArray("table20", "", t.data(), t.size());
    }
    for (int h : {1, 2, 5, 15, 31}) {
        for (double beta : {4.0, 8.0}) {
            std::vector<double> out(static_cast<size_t>((h + 1) / 2 + 1));
            DesignHalfBand(h, beta, out.data());
            std::snprintf(extra, sizeof extra, ", \"h\": %d, \"beta\": %.17g", h, beta);
            PrintArray("halfband", extra, out.data(), out.size());
        }
    }
    for (int hp : {0, 1}) {
        for (int order : {1, 2, 3, 4, 5, 8}) {
            for (double f : {100.0, 1000.0, 12000.0}) {
                // One section is allocated for each two orders, rounded up, so order 5 gets 3. The
                // sections are then flattened as b0, b1, b2, a1, a2 in order.
                std::vector<SFilterSection> s(static_cast<size_t>((order + 1) / 2));
                DesignButterworth(hp, order, f, 1.0, 48000.0, s.data());
                std::vector<double> flat;
                for (const auto& x : s) flat.insert(flat.end(), {x.b0, x.b1, x.b2, x.a1, x.a2});
                std::snprintf(extra, sizeof extra, ", \"hp\": %d, \"order\": %d, \"f\": %.17g, \"fs\": 48000", hp, order, f);
                PrintArray("butterworth", extra, flat.data(), flat.size());
            }
        }
    }
    for (int hp : {0, 1}) {
        for (double f : {500.0, 4000.0, 11025.0, 20000.0}) {
            SFilterSection s;
            // The returned value r is printed after the coefficients and omega, as the seventh
            // value.
            const double r = DesignSection(hp, f, &s, 44100);
            const double v[] = {s.b0, s.b1, s.b2, s.a1, s.a2, s.omega, r};
            std::snprintf(extra, sizeof extra, ", \"hp\": %d, \"f\": %.17g, \"fs\": 44100", hp, f);
            PrintArray("section", extra, v, 7);
        }
    }
    for (double k : {0.0, 0.1, 0.5, 0.8, 0.9, 0.99}) {
        double K = 0, Kp = 0;
        // K and Kp are written through the references, for moduli from 0 up to 0.99.
        EllipticIntegrals(k, K, Kp);
        const double v[] = {K, Kp};
        std::snprintf(extra, sizeof extra, ", \"k\": %.17g", k);
        PrintArray("ellip", extra, v, 2);
    }
    return 0;
}
