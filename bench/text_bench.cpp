// bench/text_bench.cpp: text measured through the process-wide size cache (the common
// case of every frame) beside the GDI work behind a miss: measuring a line and drawing it
// into a bitmap with FreeType.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Gdi.h"
#include "shell/graphics/KCTextObject.h"

namespace {

using namespace kvKorvel;

void BM_MeasureTextCached(benchmark::State& state) {
    PluginViewManager::KCTextObject text;
    text.SetText("Output Gain -12.5 dB", 20);
    PluginViewManager::KCTextSize size;
    for (auto _ : state) {
        text.MeasureText(size, nullptr);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_MeasureTextCached);

// A memory context with a 14-pixel Carlito font and a 128 x 16 bitmap, as a text drawer uses.
struct Context {
    kvplat::DeviceContext dc = kvplat::CreateCompatibleDC(0);
    kvplat::FontHandle font = kvplat::CreateFontW(14, 0, 0, 0, kvplat::kFwNormal, 0, 0, 0, kvplat::kAnsiCharset,
                                                  kvplat::kOutCharacterPrecis, kvplat::kClipCharacterPrecis,
                                                  kvplat::kCleartypeNaturalQuality, kvplat::kDefaultPitch, u"Calibri");
    kvplat::BitmapHandle bitmap = nullptr;
    kvplat::GdiObject oldFont = nullptr, oldBitmap = nullptr;
    Context() {
        kvplat::BitmapInfo info{};
        info.header.width = 128;
        info.header.height = 16;
        info.header.bitCount = 32;
        void* bits = nullptr;
        bitmap = kvplat::CreateDIBSection(dc, &info, kvplat::kDibRgbColors, &bits, nullptr, 0);
        oldFont = kvplat::SelectObject(dc, font);
        oldBitmap = kvplat::SelectObject(dc, bitmap);
        kvplat::SetBkMode(dc, kvplat::kTransparent);
        kvplat::SetTextColor(dc, 0xFF0000);
    }
    ~Context() {
        kvplat::SelectObject(dc, oldFont);
        kvplat::SelectObject(dc, oldBitmap);
        kvplat::DeleteObject(font);
        kvplat::DeleteObject(bitmap);
        kvplat::DeleteDC(dc);
    }
};

void BM_GdiMeasureLine(benchmark::State& state) {
    Context c;
    const std::u16string text = u"Output Gain -12.5 dB";
    for (auto _ : state) {
        kvplat::Rect r;
        benchmark::DoNotOptimize(kvplat::DrawTextW(c.dc, text.c_str(), -1, &r, kvplat::kDtNoPrefix | kvplat::kDtCalcRect));
    }
}
BENCHMARK(BM_GdiMeasureLine);

void BM_GdiDrawLine(benchmark::State& state) {
    Context c;
    const std::u16string text = u"Output Gain -12.5 dB";
    for (auto _ : state) {
        kvplat::Rect r{0, 0, 128, 16};
        benchmark::DoNotOptimize(kvplat::DrawTextW(c.dc, text.c_str(), -1, &r, kvplat::kDtNoPrefix | kvplat::kDtNoClip));
    }
}
BENCHMARK(BM_GdiDrawLine);

}  // namespace
