// shell/services/Redis/KCKorvelRedisReporter.h: reporters that publish one object of the
// running system to Redis (the shell, its plug-in instances) and take commands back
// through a channel named after their key.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "shell/services/Redis/KCRedisClient.h"

KV_BEGIN_NAMESPACE
class KCKorvelComponentInfo;

namespace Redis {

/// KCRedisChild: what a reporter needs of a child (a plug-in instance that reports under
/// it): the instance's text command, with and without a reply. The instance proxy
/// answers these with the plug-in's KP_TextCommandWithReply.
class KCRedisChild {
public:
    virtual ~KCRedisChild() = default;
    /// The reply text is appended to reply (cut at its capacity) when the result is 0.
    virtual int TextCommandWithReply(const char* command, KCFixedStringBase& reply) = 0;
    virtual int TextCommand(const char* command) = 0;
};

/// KCKorvelRedisReporter: owns a Redis client and reports under its instance key: a hash
/// of fields, the list "<key>:children", the hash "<key>:slots", feature switches
/// "kv:feature:<name>", and a subscription on the channel "<key>".
/// Errors:  the code is 0 after construction; IsValid() is true only while the client is
///          connected. Without the configuration file or the server the reporter is
///          inert: every operation that needs a connection does nothing.
/// Threads: [any thread]; the subscriber thread calls HandleSubscribeCommand.
/// Locks:   mChildrenLock (reader-writer) guards mChildren only; mClientLock (recursive)
///          serialises every use of the client. Order: children lock, then client lock;
///          never the reverse. HandleSubscribeCommand takes the children lock shared and
///          calls into the child with it held; it never takes the client lock.
/// Owner:   whoever constructs it; children are not owned and must be removed
///          (RemoveChild or ForgetChild) before they are destroyed.
class KCKorvelRedisReporter : public KUValidatable {
public:
    KCKorvelRedisReporter(const char* name, const char* kind);
    ~KCKorvelRedisReporter() override;
    KCKorvelRedisReporter(const KCKorvelRedisReporter&) = delete;
    KCKorvelRedisReporter& operator=(const KCKorvelRedisReporter&) = delete;

    bool IsValidSelf() const override;
    virtual void StartListening();
    virtual void StopListening();
    virtual bool HandleSubscribeCommand(const char* channel, const char* message);
    virtual bool ReturnsTrue(const char* channel, const char* message);
    virtual void AddChild(KCRedisChild* child, KCFixedStringBase& name);
    virtual void RemoveChild(const char* name);
    virtual void AddSlot(const char* value, KCFixedStringBase& numberText, int64_t slot);
    virtual void RemoveSlot(const char* slotField);
    virtual KCRedisChild* FindChild(const char* name);
    /// ForgetChild: takes a child out of the map without telling Redis, for an instance
    /// that goes away while its reporter lives on.
    void ForgetChild(KCRedisChild* child);

    const char* GetKey() const { return mClient.GetKey(); }
    bool IsConnected();
    void SetField(const char* field, const char* text);
    void SetField(const char* field, double value);
    void SetField(const char* field, int64_t value);
    void SetField(const char* field, bool value);
    void SetParentKey(const char* key);
    int64_t IncrementField(const char* field, int64_t by);
    std::string GetFeatureValue(const char* name);
    bool IsFeatureEnabled(const char* name);
    void AddComponentFields(const KCKorvelComponentInfo& component, bool withDetails);
    void DrainReplies();
    int ReadValue(const YAML::Node& description, std::string& out);
    int WriteValue(const std::string& text, const YAML::Node& description);
    int WriteValue(const std::vector<uint8_t>& bytes, const YAML::Node& description);

    /// The client, for callers that hold the client lock (and for tests).
    KCRedisClient& Client() { return mClient; }
    std::recursive_mutex& ClientLock() { return mClientLock; }

protected:
    void SetFieldCut(const char* field, const char* text);

    KCFixedString<255> mParentKey;
    std::shared_mutex mChildrenLock;
    std::map<KCFixedString<255>, KCRedisChild*, KCByteOrder> mChildren;  // guarded by mChildrenLock
    std::recursive_mutex mClientLock;
    KCRedisClient mClient;  // guarded by mClientLock
};

/// SubscriberCallback: the reporter's HandleSubscribeCommand when userData is a reporter.
bool SubscriberCallback(const char* channel, const char* message, void* userData);

/// IsFeatureEnabled: false for a null or invalid reporter, else its member.
bool IsFeatureEnabled(KCKorvelRedisReporter* reporter, const char* name);

}  // namespace Redis

/// KCShellRedisReporter: the shell's reporter (kind "active_shells"); it reports the path
/// of the resource container of the first forced scan.
class KCShellRedisReporter : public Redis::KCKorvelRedisReporter {
public:
    explicit KCShellRedisReporter(const char* name);
    void ReportScanPath(const FM::KCStPath& path);
};

KV_END_NAMESPACE
