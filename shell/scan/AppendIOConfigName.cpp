// shell/scan/AppendIOConfigName.cpp: channel-layout names of short names.
#include "shell/scan/AppendIOConfigName.h"

#include <cstring>

KV_BEGIN_NAMESPACE

namespace {

// Layout names by channel count: input text, output text.
struct LayoutName {
    const char* input;
    const char* output;
};

// The table is indexed by channel count, and "?" marks a count without an output name. The empty
// input name at 0 lets a zero-input suffix start with the output name.
constexpr LayoutName kLayoutNames[] = {
    {"", "?"},             // 0
    {"Mono", "Mono"},      // 1
    {"Stereo", "Stereo"},  // 2
    {"LRC", "?"},          // 3
    {"Quad", "Quad"},      // 4
    {"5.0", "5.0"},        // 5
    {"5.1", "5.1"},        // 6
    {"7.0", "7.0"},        // 7
    {"7.1", "7.1"},        // 8
    {"7.0.2", "?"},        // 9
    {"7.1.2", "7.1.2"},    // 10
    {"7.0.4", "?"},        // 11
    {"7.1.4", "7.1.4"},    // 12
    {"9.0.4", "?"},        // 13
    {"9.1.4", "?"},        // 14
    {"9.0.6", "?"},        // 15
    {"9.1.6", "?"},        // 16
};
constexpr int32_t kLayoutCount = static_cast<int32_t>(sizeof kLayoutNames / sizeof kLayoutNames[0]);

}  // namespace

// Counts outside the table, negative ones included, yield "?".
const char* IOConfigInputName(int32_t count) {
    return count >= 0 && count < kLayoutCount ? kLayoutNames[count].input : "?";
}

const char* IOConfigOutputName(int32_t count) {
    return count >= 0 && count < kLayoutCount ? kLayoutNames[count].output : "?";
}

void AppendIOConfigName(KCFixedStringBase& name, int32_t inputs, int32_t outputs, const KCFixedString<15>* stem) {
    const size_t room = name.capacity() - name.size();
    // room is the space left in name; with less than 4 nothing is appended.
    if (room < 4) return;
    const size_t b = room - 1;

    KCFixedString<63> suffix(" ");
    if (stem && !stem->empty()) {
        suffix.append(stem->c_str());
    } else {
        bool bracketed = false;
        // b is one less than room, so the short bracketed form is used for mono input when b is
        // below 8 and for stereo input when b is below 10. For example, 2 inputs, 6 outputs and
        // room 9 give " [S/5.1]".
        if (inputs == 1 && b < 8) {
            suffix.append("[M");
            bracketed = true;
        } else if (inputs == 2 && b < 10) {
            suffix.append("[S");
            bracketed = true;
        } else {
            suffix.append(IOConfigInputName(inputs));
        }
        if (outputs != inputs) {
            // With no inputs, the output name follows the blank directly: 0 inputs and 2 outputs
            // give " Stereo" when f is at least 6.
            if (inputs != 0) suffix.append("/");
            // Unsigned on purpose: a suffix longer than the room counts as plenty of room.
            const size_t f = room - suffix.size();
            if (outputs == 1)
                suffix.append(f >= 4 ? "Mono" : "M");
            else if (outputs == 2)
                suffix.append(f >= 6 ? "Stereo" : "S");
            else
                suffix.append(IOConfigOutputName(outputs));
        }
        if (bracketed) suffix.append("]");
    }

    // A name that already ends with this suffix is left alone, so appending twice does not double
    // it.
    if (name.size() > suffix.size() && name.ends_with(suffix.c_str())) return;
    name.append(suffix.c_str());
}

KV_END_NAMESPACE
