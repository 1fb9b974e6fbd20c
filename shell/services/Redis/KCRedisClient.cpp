// shell/services/Redis/KCRedisClient.cpp: the Redis client: configuration, registration
// and system information.
#include "shell/services/Redis/KCRedisClient.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>

#include "foundation/FM/KCStFile.h"
#include "foundation/KUTextUtils.h"
#include "platform/Modules.h"
#include "platform/Process.h"

KV_BEGIN_NAMESPACE
namespace Redis {

namespace {

// Function-local statics give one process-wide default path and its mutex, both created on first
// use.
std::mutex& DefaultPathMutex() {
    static std::mutex mutex;
    return mutex;
}

FM::KCStPath& DefaultPathStore() {
    static FM::KCStPath path;
    return path;
}

// The two levels make KV_NAMESPACE expand before it is quoted. With one level, the text would be
// the macro's name.
#define KV_REDIS_STRINGIFY2(x) #x
#define KV_REDIS_STRINGIFY(x) KV_REDIS_STRINGIFY2(x)

// Writes year/month/day-hour:minute:second in the local time zone. If strftime fails, the output
// is empty. localtime_r keeps the call thread-safe.
void LocalTime(KCFixedStringBase& out) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[50];
    if (std::strftime(buffer, sizeof buffer, "%Y/%m/%d-%H:%M:%S", &local) == 0) buffer[0] = 0;
    out = buffer;
}

}  // namespace

KCRedisClient::KCRedisClient(const char* name, const char* kind)
    : mName(name), mKind(kind), mConfigurationPath(DefaultConfigurationPath()) {}

KCRedisClient::~KCRedisClient() {
    if (mContext) KCRedisClient::Disconnect();
}

// The stored path is built only when it is not valid. A copy is returned, so callers never share
// the stored object.
FM::KCStPath KCRedisClient::DefaultConfigurationPath() {
    std::lock_guard<std::mutex> lock(DefaultPathMutex());
    FM::KCStPath& path = DefaultPathStore();
    if (!path.IsValid()) {
        FM::KCStPath fresh(eLocalDomain, eKorvelAppDataFolder);
        fresh.Append("Redis");
        fresh.Append("korvel-redis-server.conf");
        path = fresh;
    }
    return FM::KCStPath(path);
}

bool KCRedisClient::ConfigurationFileExists() { return DefaultConfigurationPath().IsFile(true); }

void KCRedisClient::SetConfigurationPath(const char* text) {
    if (text && *text) mConfigurationPath = FM::KCStPath(text, true);
    else mConfigurationPath = DefaultConfigurationPath();
}

// mEnabled is set only at the end. A missing or unreadable file, or a regex error, returns first
// and leaves reporting off. A port that KUAtoi cannot parse keeps the previous port.
void KCRedisClient::ReadConfiguration() {
    if (!mConfigurationPath.IsValid()) mConfigurationPath = DefaultConfigurationPath();
    if (!mConfigurationPath.IsFile(true)) return;
    std::string text;
    if (FM::ReadFileToStdString(mConfigurationPath, text) != eNoErr) return;
    try {
        // Line by line, as the server reads the file; the last matching line wins, as
        // the server applies them. Include files are not followed.
        static const std::regex portLine(R"(^\s*port\s+(\d+))");
        static const std::regex bindLine(R"(^\s*bind\s+([\w.]+))");
        static const std::regex passLine(R"re(^\s*requirepass\s+(?:"([^"]*)"|(\S+)))re");
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (std::regex_search(line, m, portLine)) {
                int port = 0;
                if (KUAtoi(m[1].str().c_str(), port) == eNoErr) mPort = port;
            } else if (std::regex_search(line, m, bindLine)) {
                mHost = m[1].str();
            } else if (std::regex_search(line, m, passLine)) {
                // Group 1 is the quoted form without its quotes; group 2 is a bare word.
                SetPassword(m[1].matched ? m[1].str().c_str() : m[2].str().c_str());
            }
        }
    } catch (const std::regex_error&) {
        return;
    }
    mEnabled = true;
}

// For example, kind "active_shells", name "Main Shell" and number 3 give "kv:active_shells:Main
// Shell:3", and then "kv:active_shells:Main_Shell:3".
void KCRedisClient::BuildKey() {
    KCFixedString<511> key("kv");
    if (!mKind.empty()) key << ":" << mKind;
    if (!mName.empty()) key << ":" << mName;
    key << ":" << static_cast<long long>(mInstanceNumber);
    key.replace(' ', '_');
    mKey = key;
}

// The order matters. The instance number must exist before BuildKey, and the key before any
// command that names it. A failed INCRBY gives the number -1. The SREM and SADD are pipelined and
// read back by DrainPendingReplies.
void KCRedisClient::Connect() {
    ReadConfiguration();
    if (!mEnabled) return;
    KCRedisConnection::Connect();
    if (!IsValid() || GetError() != eNoErr) return;
    mInstanceNumber = IncrBy("kv:instance_counter", 1);
    BuildKey();
    ClientSetName(mKey.c_str());
    AppendSRem("kv:deactive_instances", mKey.c_str());
    AppendSAdd("kv:active_instances", mKey.c_str());
    // AppendSAdd tracked the shared active set. Untracking it keeps Disconnect's DEL from deleting
    // every instance's entry.
    UntrackKey("kv:active_instances");
    DrainPendingReplies();
    AddSystemInformation();
    // The system information goes as one HMSET to the hash of mKey. HMSetFields tracks that key,
    // so it is deleted on disconnect.
    FlushFields(mKey.c_str());
}

// The move must happen before the base Disconnect frees the context.
void KCRedisClient::Disconnect() {
    if (IsConnected()) SMove("kv:active_instances", "kv:deactive_instances", mKey.c_str());
    KCRedisConnection::Disconnect();
}

// Does not change mInstanceNumber or the key.
int64_t KCRedisClient::NextInstanceNumber() { return IncrBy("kv:instance_counter", 1); }

// The fields are only queued; Connect sends them with FlushFields. The compiler field is
// major×10000 + minor×100 + patch.
void KCRedisClient::AddSystemInformation() {
    AddField("redis key", mKey);
    AddField("process id", static_cast<int64_t>(kvplat::GetCurrentProcessId()));
    char application[260] = {0};
    kvplat::GetModuleFileName(nullptr, application, sizeof application);
    AddField("application path", application);
    AddField("redis config file", mConfigurationPath.GetNativePathString());
    AddField("ARCH", "64");
    AddField("operating system", "Win");
    AddField("kvNS", KV_REDIS_STRINGIFY(KV_NAMESPACE));
    AddField("compilation time", __DATE__ "-" __TIME__);
    AddField("build configuration", "Release");
    AddField("kUseBkgConsole", "Off");
    AddField("endian", "__LITTLE_ENDIAN__");
    AddField("compiler", static_cast<int64_t>(__GNUC__ * 10000 + __GNUC_MINOR__ * 100 + __GNUC_PATCHLEVEL__));
    AddTimeField("initialization time");
}

void KCRedisClient::AddTimeField(const char* name) {
    KCFixedString<49> now;
    LocalTime(now);
    AddField(name, now);
}

}  // namespace Redis
KV_END_NAMESPACE
