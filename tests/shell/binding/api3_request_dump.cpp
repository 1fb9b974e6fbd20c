// tests/shell/binding/api3_request_dump.cpp: writes the request text of every API3 operation,
// with awkward keys, texts and numbers, one per line, for an independent JSON parser to check.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "shell/binding/KCKorvelAPI3InstanceProxy.h"

using namespace kvKorvel;

namespace {

// A proxy whose plug-in only prints what it receives and answers nothing.
class PrintingProxy : public KCKorvelAPI3InstanceProxy {
public:
    // Every operation reaches the plug-in through this override, so printing m_RequestText writes
    // one request per line.
    int CallPluginAPI3(KCKorvelAPI3Call& call) override {
        std::printf("%s\n", call.m_RequestText);
        return 0;
    }
    // Returns the proxy's own address, giving the operations a non-null instance handle.
    void* GetPluginInstanceHandle() override { return this; }
};

}  // namespace

int main() {
    PrintingProxy p;
    // Every byte from 1 to 127, and UTF-8 above it, in keys and texts.
    std::string all;
    // Byte 0 is left out because the text is used as a C string and would end there.
    for (int c = 1; c < 128; ++c) all += static_cast<char>(c);
    all += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5";
    const char* text = all.c_str();
    // The empty string, the quote, the backslash, the control characters and the closing brackets
    // are the texts a JSON writer has to escape or keep balanced.
    const char* awkward[] = {"", "\"", "\\", "\n\r\t\b\f", "\x01\x1f\x7f", "}\"]", text};

    for (const char* t : awkward) {
        p.SetTrackName(t);
        p.SetPluginValue_c_str(t, t);
        p.SetRedisKeyValue(t, t);
        p.SetPluginValueEx_c_str(t, t);
        p.LoadFactoryPresetByName(t);
        p.LoadPresetByName(t, t);
        p.GetAutomationControlIndexByName(t);
        p.CallAPI3(t);  // the method name itself
        p.CallAPI3WithBool("M", t, true);
        KCFixedString<63> out;
        p.GetPluginValue_c_str(t, out, nullptr);
        bool selected = false;
        p.IsControlSelected(t, t, selected);
    }
    // Negative zero, the smallest denormal, the infinities and NaN have no plain JSON number form,
    // so their printed text shows how the writer handles them.
    for (double d : {0.0, -0.0, 0.25, 3.0, -1.0, 1e-9, 1e300, -1e300, std::numeric_limits<double>::denorm_min(),
                     HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        p.SetTrackVolume(d);
        p.SetControllerValue(-1, d);
        p.SetPluginValue_double("k", d);
        p.SetActualScalingFactor(d, "Main");
        p.UpdateDPIScalingFactor(nullptr, static_cast<float>(d));
    }
    // The codes include 0, all ones, and a value with a zero byte in its middle.
    for (uint32_t code : {0u, 0x61626364u, 0x22000000u, 0x5C5C5C5Cu, 0x01020304u, 0xFFFFFFFFu, 0x61006263u}) {
        p.SetActiveSetupType(code);
        Utils::KCStMemObj chunk;
        p.GetChunk(code, chunk, true);
        uint64_t size = 0;
        p.GetChunkSize(size, false, code);
    }
    // The extremes of each integer type check that no value is printed in a narrower or
    // sign-changed form.
    p.ChangeSampleRate(4294967295u);
    p.SetAutomationRefCons(std::numeric_limits<int32_t>::min(), std::numeric_limits<int64_t>::min(),
                           std::numeric_limits<int64_t>::max());
    p.LoadFactoryPresetByIndex(~uint64_t{0});
    p.TransportChange(true, false, true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    KCPoint2D<short> point(-32768, 32767);
    int32_t control = 0;
    p.InsideWhichControl("Main", &point, control);
    KPAPIMusicInfo music{960.0f, 120.0, 4.0f, 3.0f};
    p.SetMusicInfo(&music);
    // The second argument is already JSON text, with escapes and a non-ASCII character inside, so
    // the dump shows how it is embedded in the request.
    p.StartBIReporting("list", R"({"a": [1, 2, {"b": "\u0001\n"}], "c": "é"})");
    p.GetNextToggleState(~uint64_t{0}, -1, control);
    p.SetSideChainNum(0);
    p.MetersResetClip(-1);
    p.GetAllKorvelAPI3FunctionNames();
    return 0;
}
