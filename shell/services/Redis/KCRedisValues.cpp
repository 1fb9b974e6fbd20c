// shell/services/Redis/KCRedisValues.cpp: values read from and written to the places that
// a YAML description names (a file, a string key, a hash field, a list, a set, a channel,
// the standard output).
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "foundation/FM/KCStFile.h"
#include "foundation/FM/KCStPath.h"
#include "shell/services/Redis/KCRedisConnection.h"

// Sinks and sources are taken from the keys of a YAML map; all of the keys below are read, and
// each one that is present is used.
KV_BEGIN_NAMESPACE
namespace Redis {

namespace {

/// The recognised keys of a description, each read as text once. A key whose value
/// cannot be read as text makes the whole description unusable.
struct Description {
    // A field is set only when its key is present in the map, so an absent key leaves its field
    // empty.
    std::optional<std::string> path, key, hashName, hashKey, listLeft, listRight, set, publish, stdoutSink;
    // Read clears this when a present key fails to convert. A missing or non-map description
    // leaves it true with every field empty, and both callers then return kRedisNoUsableKey
    // through their own "nothing found" checks.
    bool usable = true;

    explicit Description(const YAML::Node& node) {
        if (!node.IsDefined() || !node.IsMap()) return;
        Read(node, "path", path);
        Read(node, "key", key);
        Read(node, "hash-name", hashName);
        Read(node, "hash-key", hashKey);
        Read(node, "list-left", listLeft);
        Read(node, "list-right", listRight);
        Read(node, "set", set);
        Read(node, "publish", publish);
        Read(node, "stdout", stdoutSink);
    }

    void Read(const YAML::Node& node, const char* name, std::optional<std::string>& out) {
        try {
            const YAML::Node value = node[name];
            // as<std::string> throws for a value that is not a scalar, for example a sequence. The
            // catch turns that into an unusable description instead of letting the exception out.
            if (value.IsDefined()) out = value.as<std::string>();
        } catch (const YAML::Exception&) {
            usable = false;
        }
    }
    // A hash source or sink needs both the name and the key; either one alone is ignored.
    bool HasHash() const { return hashName && hashKey; }
};

}  // namespace

// Sources are taken in the order path, key, hash, list-left, list-right, and every one that is
// present is read. Each Redis read replaces out, so the last source present decides both the value
// and mLastSourceKind. Example: with path and key both given, out ends as the Get result for key.
int KCRedisConnection::ReadValueFromSource(const YAML::Node& description, std::string& out) {
    mLastSourceKind = "";
    const Description d(description);
    if (!d.usable) return kRedisNoUsableKey;
    bool any = false;
    if (d.path) {
        any = true;
        mLastSourceKind = "path";
        const FM::KCStPath path(d.path->c_str(), true);
        std::string text;
        // The file text is appended to what out already holds. An invalid path or a failed read
        // leaves out unchanged but still counts as a source that was found.
        if (path.IsValid() && FM::ReadFileToStdString(path, text) == eNoErr) out += text;
    }
    if (d.key) {
        any = true;
        mLastSourceKind = "key";
        out = Get(d.key->c_str());
    }
    if (d.HasHash()) {
        any = true;
        mLastSourceKind = "hash";
        out = HGet(d.hashName->c_str(), d.hashKey->c_str());
    }
    if (d.listLeft) {
        any = true;
        mLastSourceKind = "list";
        out = LPop(d.listLeft->c_str());
    }
    if (d.listRight) {
        any = true;
        mLastSourceKind = "list";
        out = LPop(d.listRight->c_str());
    }
    DrainPendingReplies();
    // The set, publish and stdout keys are not sources here, so a description holding only those
    // gives kRedisNoUsableKey.
    return any ? eNoErr : kRedisNoUsableKey;
}

int KCRedisConnection::WriteValueToSinks(const char* data, size_t length, const YAML::Node& description) {
    const Description d(description);
    if (!d.usable) return kRedisNoUsableKey;
    // The Redis sinks take the data as a zero-terminated text.
    const std::string text(data ? data : "", data ? strnlen(data, length) : 0);
    int sinks = 0;
    // Only the file sink sets result; the Redis sinks and stdout leave it at eNoErr.
    int result = eNoErr;
    if (d.path) {
        ++sinks;
        const FM::KCStPath path(d.path->c_str(), true);
        if (!path.IsValid()) {
            result = path.GetError();
        } else {
            const FM::KCStFileCreate file(path, eCreateAlways, FM::eWritePermition, 0644);
            if (!file.IsValid()) {
                result = file.GetError();
            } else {
                unsigned long long written = 0;
                result = file.Write(data, length, written);
            }
        }
    }
    if (d.key) {
        ++sinks;
        AppendSet(d.key->c_str(), text.c_str());
    }
    if (d.HasHash()) {
        ++sinks;
        AppendHSet(d.hashName->c_str(), d.hashKey->c_str(), text.c_str());
    }
    if (d.listLeft) {
        ++sinks;
        AppendLPush(d.listLeft->c_str(), text.c_str());
    }
    if (d.listRight) {
        ++sinks;
        AppendRPush(d.listRight->c_str(), text.c_str());
    }
    if (d.set) {
        ++sinks;
        AppendSAdd(d.set->c_str(), text.c_str());
    }
    if (d.publish) {
        ++sinks;
        AppendPublish(d.publish->c_str(), text.c_str());
    }
    if (d.stdoutSink) {
        ++sinks;
        // The length guard skips fwrite for empty data, which may be null; stdout is flushed in
        // either case.
        if (length) std::fwrite(data, 1, length, stdout);
        std::fflush(stdout);
    }
    DrainPendingReplies();
    // Example: a description with only a key sink returns eNoErr whatever the SET brings back; a
    // description with no recognised key returns kRedisNoUsableKey.
    return sinks == 0 ? kRedisNoUsableKey : result;
}

int KCRedisConnection::WriteValue(const std::string& text, const YAML::Node& description) {
    return WriteValueToSinks(text.data(), text.size(), description);
}

int KCRedisConnection::WriteValue(const std::vector<uint8_t>& bytes, const YAML::Node& description) {
    // The bytes go out as chars with their full size, so only the Redis sinks stop at the first
    // zero byte.
    return WriteValueToSinks(reinterpret_cast<const char*>(bytes.data()), bytes.size(), description);
}

}  // namespace Redis
KV_END_NAMESPACE
