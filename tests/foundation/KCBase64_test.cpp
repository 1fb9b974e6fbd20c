// Tests of the Base64 coder and the 16-byte identifier: RFC 4648 vectors, the line
// layout of the stream encoder, the in-place coders, and agreement with coreutils base64.
#include "foundation/KCBase64.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/KC16BytesID.h"
#include "platform/Heap.h"
#include "tests/support/TestSupport.h"

using namespace kvKorvel;

namespace {

std::string WithoutLineFeeds(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
    return s;
}

std::string EncodeText(const std::string& bytes) {
    std::string out;
    KCBase64::Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    return out;
}

std::string DecodeText(const std::string& text) {
    std::vector<unsigned char> out;
    KCBase64::Decode(text, out);
    return std::string(out.begin(), out.end());
}

std::string Bytes(const Utils::KCStMemObj& m) {
    return m.Empty() ? std::string() : std::string(static_cast<const char*>(m.GetPtr()), m.GetPtrSize());
}

Utils::KCStMemObj MemObj(const std::string& s) { return Utils::KCStMemObj(s.data(), s.size()); }

// RFC 4648, section 10.
struct Vector {
    const char* bytes;
    const char* text;
} const kRfc4648[] = {
    {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(KCBase64, Rfc4648Vectors) {
    for (const Vector& v : kRfc4648) {
        SCOPED_TRACE(v.bytes);
        EXPECT_EQ(WithoutLineFeeds(EncodeText(v.bytes)), v.text);
        EXPECT_EQ(DecodeText(v.text), v.bytes);
        Utils::KCStMemObj m = MemObj(v.bytes);
        KCBase64::EncodeInPlace(m);
        EXPECT_EQ(Bytes(m), v.text);
        KCBase64::DecodeInPlace(m);
        EXPECT_EQ(Bytes(m), v.bytes);
        EXPECT_EQ(KCBase64::size_for_encoding(std::strlen(v.bytes)), std::strlen(v.text));
    }
}

TEST(KCBase64, StreamEncoderLines) {
    EXPECT_EQ(EncodeText(""), "");
    EXPECT_EQ(EncodeText("M"), "TQ==\n");
    EXPECT_EQ(EncodeText("Man"), "TWFu\n");
    const std::string b57(57, 'x'), b58(58, 'x');
    const std::string e57 = EncodeText(b57);
    ASSERT_EQ(e57.size(), 4u + 1 + 72);
    EXPECT_EQ(e57[4], '\n');
    EXPECT_EQ(e57.find('\n', 5), std::string::npos);
    const std::string e58 = EncodeText(b58);
    // The group at offset 57 (the 20th) is followed by a line feed as well.
    ASSERT_EQ(e58.size(), 4u + 1 + 72 + 4 + 1);
    EXPECT_EQ(e58.back(), '\n');
    // Appends, never clears.
    std::string out = "x";
    KCBase64::Encode(std::vector<unsigned char>{'M', 'a', 'n'}, out);
    EXPECT_EQ(out, "xTWFu\n");
}

// An input of 4 GiB and more takes offsets past 32 bits. The input is a mapping of zero
// pages (nothing behind it but the page that holds its last bytes), and the text is
// checked as it passes, never held.
TEST(KCBase64, InputOfFourGiBAndMore) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "reading 4 GiB through the sanitizer takes minutes";
#endif
#if SIZE_MAX <= 0xFFFFFFFFu
    GTEST_SKIP() << "a 32-bit process cannot hold 4 GiB";
#else
    if (kvtest::BuildUnderTest() == 13)
        GTEST_SKIP() << "the coder is the same source in both builds: read 4 GiB once";
    const uint64_t length = (uint64_t{1} << 32) + 5;
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapping);
    std::memcpy(bytes + length - 6, "foobar", 6);  // the last two groups, past 4 GiB
    uint64_t characters = 0, lineFeeds = 0;
    char last[8] = {};
    KCBase64::EncodeEach(bytes, length, [&](const char* text, size_t n) {
        const auto feeds = static_cast<uint64_t>(std::count(text, text + n, '\n'));
        lineFeeds += feeds;
        characters += n - feeds;
        size_t k = n;  // the last eight characters of the text, before a line feed
        while (k > 0 && text[k - 1] == '\n') --k;
        if (k >= 8) {
            std::memcpy(last, text + k - 8, 8);
        } else {
            std::memmove(last, last + k, 8 - k);
            std::memcpy(last + 8 - k, text, k);
        }
    });
    munmap(mapping, length);
    EXPECT_EQ(characters, KCBase64::size_for_encoding(length));
    EXPECT_EQ(lineFeeds, (length - 1) / 57 + 1);
    EXPECT_EQ(std::string(last, 8), "Zm9vYmFy");
#endif
}

TEST(KCBase64, DecoderRules) {
    struct Case {
        const char* name;
        std::string text;
        std::string bytes;
    } cases[] = {
        {"two groups over a line feed", "TWFu\nTQ==", "ManM"},
        {"no padding completes with A", "TQ", std::string("M\0\0", 3)},
        {"blanks and other bytes dropped", " T W\tF u !", "Man"},
        {"nothing kept", "!!\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeText(c.text), c.bytes);
    }
    std::vector<unsigned char> out{1};
    KCBase64::Decode("TWFu", 4, out);
    EXPECT_EQ(out, (std::vector<unsigned char>{1, 'M', 'a', 'n'}));
}

TEST(KCBase64, InPlaceCoders) {
    Utils::KCStMemObj m = MemObj("Man");
    KCBase64::EncodeInPlace(m);
    EXPECT_EQ(Bytes(m), "TWFu");
    Utils::KCStMemObj empty;
    KCBase64::EncodeInPlace(empty);
    EXPECT_TRUE(empty.Empty());

    Utils::KCStMemObj split = MemObj("TW\nFu");
    KCBase64::DecodeInPlace(split);
    EXPECT_EQ(Bytes(split), "Man");

    // A lone group of one or two characters decodes to three bytes, more than the block
    // held; the block grows first instead of being overrun.
    Utils::KCStMemObj shortText = MemObj("T");
    KCBase64::DecodeInPlace(shortText);
    EXPECT_EQ(Bytes(shortText), std::string("L\0\0", 3));
    Utils::KCStMemObj tq = MemObj("TQ");
    KCBase64::DecodeInPlace(tq);
    EXPECT_EQ(Bytes(tq), std::string("M\0\0", 3));

    // Every length and byte value survives the round trip through the same block.
    std::mt19937 gen(7);
    for (size_t n = 0; n < 200; ++n) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
        Utils::KCStMemObj obj = MemObj(bytes);
        KCBase64::EncodeInPlace(obj);
        ASSERT_EQ(Bytes(obj), WithoutLineFeeds(EncodeText(bytes))) << n;
        KCBase64::DecodeInPlace(obj);
        ASSERT_EQ(Bytes(obj), bytes) << n;
    }
}

TEST(KCBase64, FailedGrowthLeavesObjectUnchanged) {
    Utils::KCStMemObj m = MemObj("Man and more");
    kvplat::TestFailAllocations(0, 1000000);
    KCBase64::EncodeInPlace(m);
    kvplat::TestFailAllocations(0, 0);
    EXPECT_EQ(Bytes(m), "Man and more");
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(KCBase64, AgreesWithCoreutils) {
    kvtest::TempDir dir;
    std::mt19937 gen(42);
    for (size_t n : {1u, 2u, 3u, 56u, 57u, 58u, 100u, 1000u, 4099u}) {
        SCOPED_TRACE(n);
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
        const auto in = dir.path() / "in.bin";
        std::ofstream(in, std::ios::binary) << bytes;
        const auto plain = dir.path() / "plain.txt";
        const auto wrapped = dir.path() / "wrapped.txt";
        ASSERT_EQ(std::system(("base64 -w 0 " + in.string() + " > " + plain.string()).c_str()), 0);
        ASSERT_EQ(std::system(("base64 " + in.string() + " > " + wrapped.string()).c_str()), 0);
        // Our text, line feeds aside, is what coreutils writes.
        EXPECT_EQ(WithoutLineFeeds(EncodeText(bytes)), ReadFile(plain));
        // coreutils' 76-column text decodes to the bytes.
        EXPECT_EQ(DecodeText(ReadFile(wrapped)), bytes);
        // coreutils decodes our text, line feeds and all.
        const auto ours = dir.path() / "ours.txt";
        const auto back = dir.path() / "back.bin";
        std::ofstream(ours, std::ios::binary) << EncodeText(bytes);
        ASSERT_EQ(std::system(("base64 -d " + ours.string() + " > " + back.string()).c_str()), 0);
        EXPECT_EQ(ReadFile(back), bytes);
    }
}

TEST(KC16BytesID, DefaultCompareAndText) {
    KC16BytesID id;
    EXPECT_TRUE(id.IsDefault());
    const char raw[17] = "0123456789abcdef";
    KC16BytesID a(raw);
    EXPECT_FALSE(a.IsDefault());
    EXPECT_EQ(std::memcmp(a.getRawID(), raw, 16), 0);

    const std::string text = a.Encode();
    ASSERT_EQ(text.size(), 4u + 1 + 20);
    EXPECT_EQ(text[4], '\n');
    EXPECT_EQ(text.substr(text.size() - 2), "==");
    KC16BytesID b;
    b.Decode(text);
    EXPECT_EQ(a, b);

    // Fewer than 16 decoded bytes leave the rest zero; more are cut at 16.
    KC16BytesID c(raw);
    c.Decode("TWFu");
    EXPECT_EQ(std::memcmp(c.getRawID(), "Man\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
    c.Decode(EncodeText(std::string(20, 'z')));
    EXPECT_EQ(std::memcmp(c.getRawID(), std::string(16, 'z').data(), 16), 0);
    c.clear();
    EXPECT_TRUE(c.IsDefault());
}

TEST(KC16BytesID, OrderByteByByte) {
    char x[16] = {}, y[16] = {};
    x[0] = 1;
    y[15] = 9;
    const KC16BytesID a(x), b(y);
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    EXPECT_NE(a, b);
    x[0] = static_cast<char>(0x80);
    const KC16BytesID high(x);
    EXPECT_TRUE(a < high);  // bytes compare unsigned
}

}  // namespace
