// foundation/KCVersion.cpp: version numbers.
#include "foundation/KCVersion.h"

#include <sstream>
#include <tuple>

KV_BEGIN_NAMESPACE

bool KCVersion::operator==(const KCVersion& other) const {
    // Equal only when all four parts match.
    return mMajor == other.mMajor && mMinor == other.mMinor && mRevision == other.mRevision &&
           mStage == other.mStage;
}

bool KCVersion::operator<(const KCVersion& other) const {
    return std::tie(mMajor, mMinor, mRevision, mStage) <
           std::tie(other.mMajor, other.mMinor, other.mRevision, other.mStage);
}

bool KCVersion::less(const KCVersion& a, const KCVersion& b, unsigned int n) {
    if (a.mMajor < b.mMajor) return true;
    if (a.mMajor != b.mMajor || n <= 1) return false;
    if (a.mMinor < b.mMinor) return true;
    if (a.mMinor != b.mMinor || n <= 2) return false;
    if (a.mRevision < b.mRevision) return true;
    if (a.mRevision == b.mRevision && n > 3) return a.mStage < b.mStage;
    return false;
}

KCFixedString<63> KCVersion::GetString(unsigned int n) const {
    KCFixedString<63> text;
    const uint32_t parts[4] = {mMajor, mMinor, mRevision, mStage};
    for (unsigned int i = 0; i < n && i < 4; ++i) {
        if (i > 0) text << '.';
        text << static_cast<unsigned int>(parts[i]);
    }
    return text;
}

void KCVersion::ReadFromString(const char* text) {
    // All parts are reset first, so a null or short text leaves 0 in every part that was not read.
    mMajor = mMinor = mRevision = mStage = 0;
    if (text == nullptr) return;
    uint32_t* parts[4] = {&mMajor, &mMinor, &mRevision, &mStage};
    try {
        std::istringstream stream{std::string(text)};
        unsigned int value = 0;
        bool ok = static_cast<bool>(stream >> value);
        *parts[0] = value;
        // The eof test ends the loop after a trailing number: "1.2" gives 1.2.0.0.
        for (int next = 1; ok && next < 4 && !stream.eof(); ++next) {
            char c = 0;
            // Any character other than a dot ends parsing: "1.2-beta" gives 1.2.0.0.
            if (!stream.get(c) || c != '.') break;
            value = 0;
            ok = static_cast<bool>(stream >> value);
            *parts[next] = value;
        }
    } catch (...) {
        // the parts read so far stay
    }
}

uint32_t KCVersion::GetVersionAsBinaryNumber() const {
    return (((mMajor << 8 | mMinor) << 8 | mRevision) << 8) | mStage;
}

void KCVersion::SetVersionFromBinaryNumber(uint32_t value) {
    // This is the inverse of the packing: 0x01020304 gives 1, 2, 3, 4.
    mMajor = value >> 24;
    mMinor = (value >> 16) & 255;
    mRevision = (value >> 8) & 255;
    mStage = value & 255;
}

#if KV_BUILD == 15
void KCVersion::SerializeXML(XML::KCXMLSerializerBase& serializer) {
    KCFixedString<63> text = GetString(4);
    // The text is built before the call so that writing has content; when reading, the element's
    // text comes back in text and is parsed afterwards.
    serializer.element_content(static_cast<KCFixedStringBase&>(text));
    if (serializer.Reading()) ReadFromString(text.c_str());
}
#else
// An element with no text gives an empty string, so the version reads as 0.0.0.0.
void KCVersion::ReadFromXML(pugi::xml_node node) { ReadFromString(node.text().get()); }

pugi::xml_node KCVersion::WriteToXML(pugi::xml_node node) const {
    node.text().set(GetString(4).c_str());
    return node;
}
#endif

KV_END_NAMESPACE
