// shell/scan/AppendIOConfigName.h: short names that carry the channel layouts of a
// component's inputs and outputs ("Mono/Stereo", "5.1").
#pragma once
#include <cstdint>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// AppendIOConfigName: appends to name a space and the channel-layout text of inputs and
/// outputs (or the stem, when stem is given and not empty), shortened when the name has
/// little room left ("[M]", "[S/Mono]", "Mono/S"). A name with fewer than 4 characters of
/// room is left alone, and so is a name that already ends with the suffix. Appending
/// stops at the name's capacity.
/// Threads: one thread at a time on name; no shared state.
void AppendIOConfigName(KCFixedStringBase& name, int32_t inputs, int32_t outputs, const KCFixedString<15>* stem);

/// IOConfigInputName / IOConfigOutputName: the full layout text of a channel count as an
/// input or an output ("" for no inputs, "?" for a count without a name). Static texts.
const char* IOConfigInputName(int32_t count);
const char* IOConfigOutputName(int32_t count);

KV_END_NAMESPACE
