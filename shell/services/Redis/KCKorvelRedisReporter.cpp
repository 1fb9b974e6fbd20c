// shell/services/Redis/KCKorvelRedisReporter.cpp: the Redis reporters.
#include "shell/services/Redis/KCKorvelRedisReporter.h"

#include <yaml-cpp/yaml.h>

#include <cctype>
#include <regex>

#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE
namespace Redis {

namespace {

// The pattern is compiled once, on first use, and shared by every reporter. It finds "subscribe",
// with an optional "{" before it and an optional ":" after it, then whitespace, and captures
// everything up to a "}". For example, "{subscribe: fx_7}" captures "fx_7". Because regex_search
// is used, the command may appear anywhere in the message.
const std::regex& SubscribePattern() {
    static const std::regex pattern(R"([{]?subscribe[:]?\s+([^}]+)[}]?)", std::regex::ECMAScript);
    return pattern;
}

// Builds the name of a sub-key of the reporter's own key in 255 characters. For example, the key
// "kv:active_shells:Main:3" with ":children" gives "kv:active_shells:Main:3:children".
KCFixedString<255> Suffixed(const char* key, const char* suffix) {
    KCFixedString<255> text(key);
    text.append(suffix);
    return text;
}

}  // namespace

// Connect runs under the client lock. It reads the configuration, connects and registers the
// instance key. Without the configuration file or a server, the client stays unconnected and every
// connection-guarded member below does nothing.
KCKorvelRedisReporter::KCKorvelRedisReporter(const char* name, const char* kind) : mClient(name, kind) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    mClient.Connect();
}

// The client's Disconnect moves the key to the inactive set. It then stops the subscriber and
// deletes the keys the connection tracked.
KCKorvelRedisReporter::~KCKorvelRedisReporter() {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    mClient.Disconnect();
}

// Takes no lock. The connection holds its not-connected code until Connect succeeds, and it takes
// the code again once its context breaks. So this turns false on both.
bool KCKorvelRedisReporter::IsValidSelf() const {
    return mClient.IsValid() && mClient.GetError() == eNoErr;
}

bool KCKorvelRedisReporter::IsConnected() {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    return mClient.IsConnected();
}

// Subscribes on a channel named after the reporter's own key, with this reporter as the callback's
// user data. A second call while a subscription is still alive is ignored by StartSubscriber.
void KCKorvelRedisReporter::StartListening() {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    if (mClient.IsConnected()) mClient.StartSubscriber(mClient.GetKey(), &SubscriberCallback, this);
}

void KCKorvelRedisReporter::StopListening() {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    if (mClient.IsConnected()) mClient.StopSubscriber();
}

// Runs on the subscriber thread. The result tells the thread whether to keep listening (true) or
// to unsubscribe and end (false). Messages on any other channel are ignored and keep the
// subscription alive.
bool KCKorvelRedisReporter::HandleSubscribeCommand(const char* channel, const char* message) {
    // The own key is set by Connect before any subscription and not changed afterwards.
    if (!channel || std::string_view(channel) != std::string_view(mClient.GetKey())) return true;
    std::cmatch match;
    if (message && std::regex_search(message, match, SubscribePattern())) {
        if (match[1].length() > 0) {
            const KCFixedString<255> name(match[1].str().c_str());
            // The shared lock is held while the child runs TextCommand. That command must not come
            // back into AddChild, RemoveChild or ForgetChild on this reporter, which take the same
            // lock exclusively. A name that is not in the map is ignored.
            std::shared_lock<std::shared_mutex> lock(mChildrenLock);
            const auto it = mChildren.find(name);
            if (it != mChildren.end() && it->second)
                it->second->TextCommand("{command: start-listening-to-redis-commands}");
        }
        return true;
    }
    // Messages that are not subscribe commands go to the overridable ReturnsTrue hook.
    return ReturnsTrue(channel, message);
}

// The base hook keeps the subscriber running whatever the message.
bool KCKorvelRedisReporter::ReturnsTrue(const char*, const char*) { return true; }

// The caller's name buffer receives the child's instance name. A child that answers with no name
// is not registered. A second child with the same name replaces the first in the map. The locks
// are taken children first, then client, which is the order every member keeps.
void KCKorvelRedisReporter::AddChild(KCRedisChild* child, KCFixedStringBase& name) {
    if (!child) return;
    // TextCommandWithReply appends to the reply, so the buffer is emptied first.
    name.clear();
    child->TextCommandWithReply("{command: get-redis-instance-name}", name);
    if (name.empty()) return;
    std::unique_lock<std::shared_mutex> children(mChildrenLock);
    const KCFixedString<255> key(name.c_str());
    mChildren[key] = child;
    KCFixedString<255> parent("{command: set-parent-redis-reporter, parent: ");
    parent << GetKey() << "}";
    child->TextCommand(parent.c_str());
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    // "<key>:children" lists names in the order the children were added.
    if (mClient.IsConnected()) mClient.RPush(Suffixed(GetKey(), ":children").c_str(), name.c_str());
}

// When disconnected, the map entry stays; ForgetChild removes a child without Redis. LREM with
// count 0 removes every occurrence of the name from the list.
void KCKorvelRedisReporter::RemoveChild(const char* name) {
    if (!IsConnected()) return;
    std::unique_lock<std::shared_mutex> children(mChildrenLock);
    const KCFixedString<255> key(name);
    mChildren.erase(key);
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    mClient.LRem(Suffixed(GetKey(), ":children").c_str(), 0, name ? name : "");
}

// Erases every entry that points to the child, under whatever names it was added.
void KCKorvelRedisReporter::ForgetChild(KCRedisChild* child) {
    std::unique_lock<std::shared_mutex> children(mChildrenLock);
    for (auto it = mChildren.begin(); it != mChildren.end();) {
        if (it->second == child) it = mChildren.erase(it);
        else ++it;
    }
}

// The pointer is returned after the lock is released. It stays usable only as long as the child is
// not removed and destroyed.
KCRedisChild* KCKorvelRedisReporter::FindChild(const char* name) {
    std::shared_lock<std::shared_mutex> children(mChildrenLock);
    const auto it = mChildren.find(KCFixedString<255>(name));
    return it == mChildren.end() ? nullptr : it->second;
}

// The slot number becomes the field name, and the caller's numberText receives it. For example,
// slot 3 with the value "Reverb" sends HSET "<key>:slots" "3" "Reverb". HSet tracks "<key>:slots",
// so the hash is deleted on disconnect.
void KCKorvelRedisReporter::AddSlot(const char* value, KCFixedStringBase& numberText, int64_t slot) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    if (!mClient.IsConnected()) return;
    numberText.clear();
    numberText << static_cast<long long>(slot);
    mClient.HSet(Suffixed(GetKey(), ":slots").c_str(), numberText.c_str(), value);
}

// slotField is the decimal text that AddSlot wrote, such as "3".
void KCKorvelRedisReporter::RemoveSlot(const char* slotField) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    if (mClient.IsConnected()) mClient.HDel(Suffixed(GetKey(), ":slots").c_str(), slotField);
}

void KCKorvelRedisReporter::SetField(const char* field, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    if (mClient.IsConnected()) mClient.HSet(GetKey(), field, text);
}

// Passes a KCFixedString<255> copy of the key, where SetField passes the 511-character key itself.
// The two name the same hash while the key fits in 255 characters.
void KCKorvelRedisReporter::SetFieldCut(const char* field, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    if (mClient.IsConnected()) mClient.HSet(KCFixedString<255>(GetKey()).c_str(), field, text);
}

// Uses a limit of 15 characters. For example, 12345678.5 becomes "12345678.5000000000" (19
// characters) and is cut to "12345678.500000".
void KCKorvelRedisReporter::SetField(const char* field, double value) {
    SetFieldCut(field, FormatRedisDouble(value, 15).c_str());
}

// An int64_t needs at most 20 characters, so it fits the 31-character buffer.
void KCKorvelRedisReporter::SetField(const char* field, int64_t value) {
    KCFixedString<31> text;
    text << static_cast<long long>(value);
    SetFieldCut(field, text.c_str());
}

void KCKorvelRedisReporter::SetField(const char* field, bool value) { SetFieldCut(field, value ? "true" : "false"); }

// HSET is sent only when the parent key changes, so setting the same parent again sends nothing.
void KCKorvelRedisReporter::SetParentKey(const char* key) {
    const KCFixedString<255> parent(key);
    if (parent.compare(mParentKey) == 0) return;
    mParentKey = parent;
    SetFieldCut("parent redis key", mParentKey.c_str());
}

// Returns -1 when disconnected. CommandInteger also gives -1 when the reply is not an integer, for
// example when the field holds text.
int64_t KCKorvelRedisReporter::IncrementField(const char* field, int64_t by) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    if (!mClient.IsConnected()) return -1;
    return mClient.HIncrBy(GetKey(), field, by);
}

// Reads the string key "kv:feature:<name>". The result is empty when disconnected, when the key is
// missing, or when the reply is not a string.
std::string KCKorvelRedisReporter::GetFeatureValue(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    if (!mClient.IsConnected()) return std::string();
    return mClient.Get(KCFixedString<255>("kv:feature:", name).c_str());
}

// Only the first 15 characters are compared, case-insensitively. "Yes" and "TRUE" enable the
// feature; "1" or "on" does not.
bool KCKorvelRedisReporter::IsFeatureEnabled(const char* name) {
    if (!IsConnected()) return false;
    std::string value = GetFeatureValue(name).substr(0, 15);
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value == "yes" || value == "true";
}

// Only queues fields on the client's field list, without checking the connection. Nothing is sent
// until a FlushFields, as in ReportScanPath. The next DrainPendingReplies discards the queued
// fields unsent.
void KCKorvelRedisReporter::AddComponentFields(const KCKorvelComponentInfo& component, bool withDetails) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    // Writes a four-character code as text in 15 characters.
    auto code = [](const KCFourCC& c) {
        KCFixedString<15> text;
        text << c;
        return text;
    };
    if (withDetails) {
        mClient.AddField("shortName", component.shortName);
        mClient.AddField("component_type", code(component.componentType));
        mClient.AddField("component_subtype", code(component.componentSubType));
        mClient.AddField("stem", component.stem);
        mClient.AddField("process_function_name", component.compProcCodeDesc.ProcessFunctionName());
        mClient.AddField("outputs", static_cast<int64_t>(component.compProcCodeDesc.NumOutputs()));
        mClient.AddField("total_inputs", static_cast<int64_t>(component.compProcCodeDesc.NumInputs()));
        mClient.AddField("sidechain_inputs", static_cast<int64_t>(component.compProcCodeDesc.NumSideChainInputs()));
    }
    mClient.AddField("path", component.pluginFilePath.GetNativePathString());
    mClient.AddField("affiliation", code(component.componentAffiliation));
    mClient.AddField("external_version", component.pluginExternalVersion.GetString(4));
    mClient.AddField("internal_version", component.pluginInternalVersion.GetString(4));
    mClient.AddField("api_version", component.pluginAPIVersion.GetString(4));
}

// Reads and discards the replies of appended commands. Because DrainPendingReplies also empties
// the queued field list, fields queued and not yet flushed are lost.
void KCKorvelRedisReporter::DrainReplies() {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    if (mClient.IsConnected()) mClient.DrainPendingReplies();
}

// The description node is handed to the client unchanged. The result is the client's code.
int KCKorvelRedisReporter::ReadValue(const YAML::Node& description, std::string& out) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    return mClient.ReadValueFromSource(description, out);
}

int KCKorvelRedisReporter::WriteValue(const std::string& text, const YAML::Node& description) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    return mClient.WriteValue(text, description);
}

int KCKorvelRedisReporter::WriteValue(const std::vector<uint8_t>& bytes, const YAML::Node& description) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    return mClient.WriteValue(bytes, description);
}

// A null userData returns false, which ends the subscriber loop at the first message.
bool SubscriberCallback(const char* channel, const char* message, void* userData) {
    if (!userData) return false;
    return static_cast<KCKorvelRedisReporter*>(userData)->HandleSubscribeCommand(channel, message);
}

// Checks the reporter before the member call, so a null reporter never reaches the member.
bool IsFeatureEnabled(KCKorvelRedisReporter* reporter, const char* name) {
    if (!reporter || !reporter->IsValid()) return false;
    return reporter->IsFeatureEnabled(name);
}

}  // namespace Redis

// With the kind "active_shells", the instance key has the form "kv:active_shells:<name>:<number>".
KCShellRedisReporter::KCShellRedisReporter(const char* name) : Redis::KCKorvelRedisReporter(name, "active_shells") {}

// The lock covers both the AddField and the flush, because the field list is shared client state.
// The flush sends every queued field, including any from AddComponentFields, as one HMSET on the
// reporter's key.
void KCShellRedisReporter::ReportScanPath(const FM::KCStPath& path) {
    std::lock_guard<std::recursive_mutex> lock(mClientLock);
    if (!mClient.IsConnected()) return;
    mClient.AddField("path", path.GetNativePathString());
    mClient.FlushFields(GetKey());
}

KV_END_NAMESPACE
