// foundation/KCVersion.h: version numbers of four parts (major, minor, revision,
// internal stage), as text, as a packed 32-bit number and as XML.
#pragma once
#include <cstdint>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/XML/KCXMLable.h"

KV_BEGIN_NAMESPACE

/// KCVersion: four unsigned parts, 0.0.0.0 by default; text "major.minor.revision.stage".
/// Errors:  none: text that does not parse leaves the parts read so far (0 for the rest).
/// Threads: a plain value, one thread at a time.
/// Owner:   by value.
/// XML:     the element's text is GetString(4). Build 13 overrides ReadFromXML and
///          WriteToXML, so a version nested through a serializer writes an empty element
///          and reads nothing; build 15 describes itself in SerializeXML.
class KCVersion : public XML::KCXMLable {
public:
    KCVersion() = default;
    KCVersion(unsigned int major, unsigned int minor, unsigned int revision, unsigned int stage)
        : mMajor(major), mMinor(minor), mRevision(revision), mStage(stage) {}
    KCVersion(const char* text) { ReadFromString(text); }
    KCVersion(const KCVersion& other) = default;
    KCVersion& operator=(const KCVersion& other) = default;
    ~KCVersion() override = default;

    unsigned int Major() const { return mMajor; }
    unsigned int& Major() { return mMajor; }
    unsigned int Minor() const { return mMinor; }
    unsigned int& Minor() { return mMinor; }
    unsigned int Revision() const { return mRevision; }
    unsigned int& Revision() { return mRevision; }
    unsigned int InternalStage() const { return mStage; }
    unsigned int& InternalStage() { return mStage; }

    bool Empty() const { return mMajor == 0 && mMinor == 0 && mRevision == 0 && mStage == 0; }
    bool operator==(const KCVersion& other) const;
    bool operator<(const KCVersion& other) const;
    bool operator<=(const KCVersion& other) const { return *this < other || *this == other; }
    /// less: a < b comparing only the first n parts (n = 0 behaves as 1).
    static bool less(const KCVersion& a, const KCVersion& b, unsigned int n);

    /// GetString: the first n parts (at most 4) in decimal joined by '.'; "" for n = 0.
    KCFixedString<63> GetString(unsigned int n) const;
    /// ReadFromString: 0.0.0.0, then up to four dot-separated numbers from the start of
    /// the text (leading white space skipped); parsing ends at any other character.
    void ReadFromString(const char* text);

    /// GetVersionAsBinaryNumber: the four parts as the bytes of a 32-bit number, major
    /// most significant (parts above 255 overlap their neighbours).
    uint32_t GetVersionAsBinaryNumber() const;
    void SetVersionFromBinaryNumber(uint32_t value);

#if KV_BUILD == 15
    void SerializeXML(XML::KCXMLSerializerBase& serializer) override;
    using XML::KCXMLable::SerializeXML;
#else
    void ReadFromXML(pugi::xml_node node) override;
    pugi::xml_node WriteToXML(pugi::xml_node node) const override;
#endif

private:
    uint32_t mMajor = 0;
    uint32_t mMinor = 0;
    uint32_t mRevision = 0;
    uint32_t mStage = 0;
};

KV_END_NAMESPACE
