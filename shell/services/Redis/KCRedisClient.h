// shell/services/Redis/KCRedisClient.h: a Redis connection that stands for one reporting
// object of the system: it reads the Redis server's configuration file, registers itself
// under an instance key and writes the system information there.
#pragma once
#include <cstdint>

#include "foundation/FM/KCStPath.h"
#include "shell/services/Redis/KCRedisConnection.h"

KV_BEGIN_NAMESPACE
namespace Redis {

/// KCRedisClient: reporting happens only when the server's configuration file
/// ("Redis\korvel-redis-server.conf" in the maker's application-data folder of the
/// machine) exists; its last "port" and "bind" lines give the port and host (include
/// files are not followed), a "requirepass" line the password sent with AUTH.
/// Connect registers the instance key "kv[:kind][:name]:number" in "kv:active_instances"
/// and writes the system information to the hash of that key; Disconnect moves the key
/// to "kv:deactive_instances" and the connection deletes the keys it wrote.
/// Errors:  those of the connection; without the file the code stays -21001 and nothing
///          is ever sent.
/// Threads: one thread at a time, no internal lock (the owning reporter serialises).
///          DefaultConfigurationPath [any thread].
/// Locks:   a process-wide mutex guards the default configuration path.
/// Owner:   the reporter; the destructor disconnects.
class KCRedisClient : public KCRedisConnection {
public:
    KCRedisClient(const char* name, const char* kind);
    ~KCRedisClient() override;

    void Connect() override;
    void Disconnect() override;

    /// DefaultConfigurationPath: the process-wide default configuration path, built on
    /// first use and again whenever it is not valid. [any thread]
    static FM::KCStPath DefaultConfigurationPath();
    static bool ConfigurationFileExists();
    /// SetConfigurationPath: the text (normalised) becomes the path; null or empty
    /// takes the default.
    void SetConfigurationPath(const char* text);
    const FM::KCStPath& GetConfigurationPath() const { return mConfigurationPath; }
    /// ReadConfiguration: reads port, bind and requirepass from the file and enables
    /// reporting; a missing or unreadable file leaves reporting off.
    void ReadConfiguration();
    bool IsEnabled() const { return mEnabled; }

    const char* GetKey() const { return mKey.c_str(); }
    int64_t GetInstanceNumber() const { return mInstanceNumber; }
    int64_t NextInstanceNumber();
    void AddSystemInformation();
    void AddTimeField(const char* name);

private:
    void BuildKey();

    KCFixedString<511> mName;
    KCFixedString<511> mKey;
    KCFixedString<511> mKind;
    FM::KCStPath mConfigurationPath;
    int64_t mInstanceNumber = 0;
    bool mEnabled = false;
};

}  // namespace Redis
KV_END_NAMESPACE
