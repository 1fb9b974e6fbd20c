// tests/shell/scan/AppendIOConfigName_test.cpp: channel-layout names appended to short
// names: the names of every channel count, shortening when room runs short, stems, and
// names that already carry their suffix.
#include "shell/scan/AppendIOConfigName.h"

#include <gtest/gtest.h>

#include <string>

using namespace kvKorvel;

namespace {

// A KCFixedString<63> whose room (capacity less length) is room.
KCFixedString<63> NameWithRoom(size_t room) { return KCFixedString<63>(std::string(63 - room, 'n').c_str()); }

std::string Appended(const KCFixedStringBase& before, const KCFixedStringBase& after) {
    return std::string(after.c_str()).substr(before.size());
}

}  // namespace

TEST(AppendIOConfigName, LayoutNamesOfEveryChannelCount) {
    struct Name {
        int32_t count;
        const char* input;
        const char* output;
    };
    const Name names[] = {{0, "", "?"},          {1, "Mono", "Mono"},   {2, "Stereo", "Stereo"}, {3, "LRC", "?"},
                          {4, "Quad", "Quad"},   {5, "5.0", "5.0"},     {6, "5.1", "5.1"},       {7, "7.0", "7.0"},
                          {8, "7.1", "7.1"},     {9, "7.0.2", "?"},     {10, "7.1.2", "7.1.2"},  {11, "7.0.4", "?"},
                          {12, "7.1.4", "7.1.4"}, {13, "9.0.4", "?"},   {14, "9.1.4", "?"},      {15, "9.0.6", "?"},
                          {16, "9.1.6", "?"},    {17, "?", "?"},        {-1, "?", "?"},          {1000, "?", "?"}};
    for (const Name& n : names) {
        SCOPED_TRACE(n.count);
        EXPECT_STREQ(IOConfigInputName(n.count), n.input);
        EXPECT_STREQ(IOConfigOutputName(n.count), n.output);
    }
}

TEST(AppendIOConfigName, FourLetterNameWithPlentyOfRoom) {
    struct Case {
        int32_t inputs;
        int32_t outputs;
        const char* text;
    };
    const Case cases[] = {{1, 1, "Mono"},  {1, 2, "Mono/Stereo"}, {2, 2, "Stereo"}, {0, 2, "Stereo"},
                          {6, 2, "5.1/Stereo"}, {3, 3, "LRC"},     {2, 3, "Stereo/?"}, {16, 16, "9.1.6"},
                          {17, 17, "?"}, {2, 0, "Stereo/?"},       {0, 0, ""},       {8, 6, "7.1/5.1"},
                          {-3, 1, "?/Mono"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inputs) + " in, " + std::to_string(c.outputs) + " out");
        KCFixedString<63> name("Eq4x");
        AppendIOConfigName(name, c.inputs, c.outputs, nullptr);
        EXPECT_EQ(std::string(name.c_str()), std::string("Eq4x ") + c.text);
    }
}

TEST(AppendIOConfigName, ShortRoom) {
    struct Case {
        size_t room;
        int32_t inputs;
        int32_t outputs;
        const char* appended;
    };
    const Case cases[] = {
        {3, 1, 1, ""},             {3, 6, 6, ""},                // too little room: unchanged
        {7, 1, 1, " [M]"},         {8, 1, 1, " [M]"},  {9, 1, 1, " Mono"},
        {9, 1, 2, " Mono/S"},      {10, 2, 1, " [S/Mono]"},  {11, 2, 2, " Stereo"},
        {5, 2, 1, " [S/M"},        // the closing bracket does not fit
        {4, 6, 2, " 5.1"},         // " 5.1/" overruns the room, which then counts as plenty: " 5.1/Stereo", cut
        {4, 0, 1, " M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("room " + std::to_string(c.room) + ", " + std::to_string(c.inputs) + " in, " +
                     std::to_string(c.outputs) + " out");
        const KCFixedString<63> before = NameWithRoom(c.room);
        KCFixedString<63> name = before;
        AppendIOConfigName(name, c.inputs, c.outputs, nullptr);
        EXPECT_EQ(Appended(before, name), c.appended);
        EXPECT_LE(name.size(), 63u);
    }
}

TEST(AppendIOConfigName, StemsAndRepeatedCalls) {
    const KCFixedString<15> stem("Wide");
    const KCFixedString<15> empty;
    KCFixedString<63> name("Verb");
    AppendIOConfigName(name, 6, 2, &stem);
    EXPECT_STREQ(name.c_str(), "Verb Wide");
    AppendIOConfigName(name, 1, 1, &stem);  // already ends with the suffix
    EXPECT_STREQ(name.c_str(), "Verb Wide");
    AppendIOConfigName(name, 1, 1, &empty);  // an empty stem counts as none
    EXPECT_STREQ(name.c_str(), "Verb Wide Mono");
    AppendIOConfigName(name, 1, 1, nullptr);
    EXPECT_STREQ(name.c_str(), "Verb Wide Mono");
    AppendIOConfigName(name, 2, 2, nullptr);
    EXPECT_STREQ(name.c_str(), "Verb Wide Mono Stereo");

    // A name no longer than the suffix is never taken as carrying it.
    KCFixedString<63> bare(" Mono");
    AppendIOConfigName(bare, 1, 1, nullptr);
    EXPECT_STREQ(bare.c_str(), " Mono Mono");
}
