// library32/KCFeatureFlagsScanner.cpp: feature flags read from the file at every question.
#include "library32/KCFeatureFlagsScanner.h"

#include <cctype>
#include <exception>
#include <string>
#include <string_view>

#include <yaml-cpp/yaml.h>

#include "foundation/FM/FileOperations.h"
#include "foundation/FM/KCStFile.h"
#include "foundation/KUValidatable.h"

KV_BEGIN_NAMESPACE

namespace {

// Lengths are compared first, so "On" never matches "Only". Each byte is cast to unsigned char
// before std::tolower, which keeps bytes above 127 out of its undefined negative range. "ON"
// against "On" compares equal.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The flag's scalar in the file's map "FeatureFlags"; false when there is none.
bool ReadFlag(const FM::KCStPath& path, const char* name, std::string& value) {
    // The file is opened and read in full on every call, so an edited value takes effect on the
    // next question without making a new scanner.
    FM::KCStFileRead file(path);
    if (!file.IsValid())
        return false;
    std::string text;
    if (file.ReadToStdString(text) != eNoErr)
        return false;
    // YAML::Load throws on text that is not YAML. The exception leaves this function and is caught
    // in GetFeatureValue.
    const YAML::Node root = YAML::Load(text);
    if (!root.IsMap())
        return false;
    // Indexing a const node does not add the key. A missing "FeatureFlags" gives an invalid node,
    // which the test below rejects.
    const YAML::Node flags = root["FeatureFlags"];
    if (!flags || !flags.IsMap())
        return false;
    const YAML::Node flag = flags[name];
    // A flag whose value is a sequence or a map is treated like a missing flag.
    if (!flag || !flag.IsScalar())
        return false;
    value = flag.Scalar();
    return true;
}

}  // namespace

// Copies all three members, so the copy does not have to resolve the path again.
KCFeatureFlagsScanner::KCFeatureFlagsScanner(const KCFeatureFlagsScanner& other)
    : mPath(other.mPath), mFileExists(other.mFileExists), mPathResolved(other.mPathResolved) {}

// The move constructor copies as well: other keeps its path and both flags.
KCFeatureFlagsScanner::KCFeatureFlagsScanner(KCFeatureFlagsScanner&& other)
    : mPath(other.mPath), mFileExists(other.mFileExists), mPathResolved(other.mPathResolved) {}

KCFeatureFlagsScanner& KCFeatureFlagsScanner::operator=(const KCFeatureFlagsScanner& other) {
    if (this != &other) {
        mPath = other.mPath;
        mFileExists = other.mFileExists;
        mPathResolved = other.mPathResolved;
    }
    return *this;
}

// Forwards to copy assignment, so a moved-from scanner stays usable.
KCFeatureFlagsScanner& KCFeatureFlagsScanner::operator=(KCFeatureFlagsScanner&& other) { return *this = other; }

// The folder is checked, and made when absent, before the file's path is formed inside it. Whether
// the file exists is sampled only here, so a file created later is not seen by this object.
int KCFeatureFlagsScanner::SetFeatureFlagFilePath() {
    FM::KCStPath folder(eUserDomain, eKorvelPreferencesFolder);
    if (!folder.IsValid())
        return folder.GetError() != eNoErr ? folder.GetError() : eFMIllegalPathRef;
    if (!folder.IsFolder(true)) {
        if (int err = FM::CreateFolder(folder); err != eNoErr)
            return err;
    }
    FM::KCStPath path(folder, "FeatureFlags.yaml");
    if (!path.IsValid())
        return path.GetError() != eNoErr ? path.GetError() : eFMIllegalPathRef;
    mPath = path;
    mFileExists = mPath.IsExist();
    return eNoErr;
}

// The result starts as the default, so every early return and every failed read answers with def,
// or "" when def is null.
KCFixedString<63> KCFeatureFlagsScanner::GetFeatureValue(const char* name, const char* def) {
    KCFixedString<63> result(def ? def : "");
    // If resolving fails, mPathResolved stays false and the next call tries again. Once it
    // succeeds, it is never retried.
    if (!mPathResolved && SetFeatureFlagFilePath() == eNoErr)
        mPathResolved = true;
    if (!mPathResolved || !mFileExists || !name)
        return result;
    try {
        std::string value;
        if (ReadFlag(mPath, name, value)) {
            // For "  on\t", first is 2 and last is 3, giving "on". A value made only of blanks
            // gives npos, and the result is then empty rather than the default.
            const size_t first = value.find_first_not_of(" \r\n\t");
            const size_t last = value.find_last_not_of(" \r\n\t");
            result = first == std::string::npos ? std::string_view() : std::string_view(value).substr(first, last - first + 1);
        }
    } catch (const std::exception&) {
        // A file that is no YAML answers with the default.
    }
    return result;
}

bool KCFeatureFlagsScanner::IsFeatureFlagEnabled(const char* name, bool def) {
    // The default goes in as text, so a missing flag comes back as "True" or "False" and parses
    // back to def. A value such as "1" matches neither list and also yields def.
    const KCFixedString<63> value = GetFeatureValue(name, def ? "True" : "False");
    const std::string_view v(value);
    if (EqualsNoCase(v, "False") || EqualsNoCase(v, "No") || EqualsNoCase(v, "Off"))
        return false;
    if (EqualsNoCase(v, "True") || EqualsNoCase(v, "Yes") || EqualsNoCase(v, "On"))
        return true;
    return def;
}

KV_END_NAMESPACE
