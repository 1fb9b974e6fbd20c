// shell/resources/KCResContainer_dll.h: the resource container over the Windows
// resources of a module file (a loaded module, or a module file loaded as data).
#pragma once
#include <memory>

#include "shell/resources/KCResContainer.h"

KV_BEGIN_NAMESPACE
namespace RM {

/// KCResContainer_dll: the resources of a module file, found by type and id (an integer
/// id when the id text is a 16-bit number, else the text); the type is looked up in upper
/// case. Module resources have no files: GetResourceLocation and ReadResource give -25.
/// Errors:  the container's code is the converted system error when the module file
///          cannot be loaded; slots give the converted system error of a failed lookup
///          (-1 for a resource that is not there), -1002 for the path of a missing
///          resource, -4003 when a resource cannot be locked, -1006 for writing into a
///          container not opened writeable.
/// Threads: as every container: its slots run under its lock.
/// Owner:   the registry. A module the container loaded itself (opened by path, as a
///          data file) is freed with it; a module handed in stays loaded.
class KCResContainer_dll : public KCResContainer_Base {
public:
    explicit KCResContainer_dll(const KCResContainerInfo& info);
    ~KCResContainer_dll() override;

    bool HasResource(const KCResKey& key) override;
    bool HasResourceType(const KCFixedStringBase& type) override;
    FM::KCStPath GetContainerPath() override { return mResourcesLocation; }
    FM::KCStPath GetResourcesFolder() override { return mResourcesLocation; }
    int GetResourceFilePath(const KCResKey& key, FM::KCStPath& out) override;
    int GetResourceFullPath(const KCResKey& key, FM::KCStPath& out) override;
    int EnumTypes(std::vector<KCFixedString<31>>& out) override;
    int EnumIDs(const KCFixedStringBase& type, std::vector<KCFixedString<31>>& out) override;
    int LoadResRefData(SResRef& record) override;
    int WriteNewResource(SResRef& record) override { return UpdateStoredResource(record); }
    int UpdateStoredResource(SResRef& record) override;
    int RemoveResource(SResRef& record) override { return UpdateStoredResource(record); }

    bool LoadedTheModule() const { return mLoadedModule; }

private:
    std::unique_ptr<void*> mUpdateHandle;  // the cell for a resource-update handle; never set
    bool mLoadedModule = false;
};

}  // namespace RM
KV_END_NAMESPACE
