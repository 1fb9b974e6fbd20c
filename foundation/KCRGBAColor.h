// foundation/KCRGBAColor.h: a colour as four bytes, red, green, blue, alpha.
#pragma once
#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// KCRGBAColor: a plain record of four channels; its XML forms are in
/// foundation/PugiXML/KUPugiXMLHelpers.h and foundation/PugiXML/KCPXMLSerializer.h.
struct KCRGBAColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    bool operator==(const KCRGBAColor&) const = default;
};

KV_END_NAMESPACE
