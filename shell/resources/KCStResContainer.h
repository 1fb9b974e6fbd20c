// shell/resources/KCStResContainer.h: the holders through which code keeps an open
// resource container and the resource references it acquired for a scope, and the access
// functions that hand out XML resources as pugixml documents.
//
//     RM::KCStResContainer container(bundlePath, 0, 0);
//     if (container.IsValid()) {
//         pugi::xml_node root;
//         if (container.GetXMLResourceForComponent(KCResKey("GUI_", "Main"), component, root) == 0)
//             ...  // root stays valid until the container is destroyed
//     }
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "foundation/FM/KCStPath.h"
#include "foundation/KUValidatable.h"
#include "foundation/RM/KCResKey.h"
#include "foundation/Utils/KCStMemObj.h"
#include "shell/resources/KCResManager.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE
namespace RM {

// ---- XML access ----------------------------------------------------------------------
// Each hands out one counted reference (the caller releases it with RM::ReleaseResRef)
// together with the root element of its document, which stays valid as long as the
// reference. On failure the out element is untouched and the out reference null.
// Errors:  the resource manager's codes unchanged (-3000 no such resource, -3002 not an
//          open container, -4003 null container handle); the XML reader's result (a
//          positive pugixml status) for bytes that do not parse; -6001 (eXMLParserFailed)
//          when the reference holds no document; -6002 (eXMLTreeNotValid) when the resource
//          is cached as something other than a document (acquired as bytes first). The
//          resolving form also gives its converter's failures: -6002 for templates or
//          variables that refer back to themselves, a positive pugixml status when the
//          resolved text does not parse. A failed call keeps no reference.
// Threads: [any thread]; the resource manager locks the container.

/// GetResourceAsXML: the resource parsed as a whole document (shared 'XMLP' converter).
int GetResourceAsXML(KTResContainerRef c, const KCResKey& key, pugi::xml_node& root, SResRef** ref);
/// ReadResourceAsXML: GetResourceAsXML, then a copy of the root element appended as the
/// last child of into.
int ReadResourceAsXML(KTResContainerRef c, const KCResKey& key, pugi::xml_document& into, SResRef** ref);
/// GetResourceAsXMLForComponent: the resource reduced to the component: the key's variant
/// gets "<subtype>;<type>;<affiliation>" appended (cut at 31 characters), so each
/// component has its own cached document. The component is read only during the call.
int GetResourceAsXMLForComponent(KTResContainerRef c, const KCResKey& key, const KCKorvelComponentInfo& component,
                                 pugi::xml_node& root, SResRef** ref);
/// GetResourceAsResolvedXMLForComponent: as the component form, with double-size GUIs
/// halved, templates resolved to templateDepth and unused elements dropped ('XMLT'). The
/// cached document of a component is shared with the plain component form: whichever
/// acquires it first decides what it holds.
int GetResourceAsResolvedXMLForComponent(KTResContainerRef c, const KCResKey& key,
                                         const KCKorvelComponentInfo& component, pugi::xml_node& root,
                                         SResRef** ref, int templateDepth);
/// CreateResourceFromXML: a new resource of the container whose object is document (a
/// heap document that the reference takes over, also when the call fails: it is then
/// deleted); its text becomes the resource's bytes when the container is saved.
/// -4003 for a null document.
int CreateResourceFromXML(KTResContainerRef c, const KCResKey& key, pugi::xml_document* document, SResRef** ref);

/// KCResContainerUser: remembers every resource reference it acquired and releases them
/// all when it ends. The container is read from a handle variable (normally a member of the
/// object that derives from or embeds the user), which may be filled after the user is made.
/// Errors:  the acquiring operations return the XML access functions' codes.
/// Threads: one thread at a time, no internal lock (the list is not guarded).
/// Owner:   owns one use of each listed reference. Copies share the handle variable but
///          start with an empty list; only the user that acquired a reference releases it.
class KCResContainerUser {
public:
    explicit KCResContainerUser(KTResContainerRef* handleVariable = nullptr);
    KCResContainerUser(const KCResContainerUser& other);
    /// Takes other's handle variable; the own list is kept.
    KCResContainerUser& operator=(const KCResContainerUser& other);
    virtual ~KCResContainerUser();

    /// Same handle variable and the same references in the same order.
    bool operator==(const KCResContainerUser& other) const;

    /// The container in the handle variable; null without a variable.
    KTResContainerRef GetUserContainerHandle() const { return mHandleVariable ? *mHandleVariable : nullptr; }
    void SetContainerHandleVar(KTResContainerRef* handleVariable) { mHandleVariable = handleVariable; }

    /// Appends ref to the list; null is ignored.
    void AddResRef(SResRef* ref);
    /// Releases every listed reference in one call and empties the list.
    void ReleaseAll();
    /// Keeps every listed reference cached when its count reaches 0; the list is unchanged.
    void KeepAll();
    size_t GetResRefCount() const { return mResRefs.size(); }

    int GetXMLResource(const KCResKey& key, pugi::xml_node& root);
    /// Appends a copy of the resource's root element to into.
    int ReadXMLResource(const KCResKey& key, pugi::xml_document& into);
    int GetXMLResourceForComponent(const KCResKey& key, const KCKorvelComponentInfo& component, pugi::xml_node& root);
    int GetResolvedXMLResourceForComponent(const KCResKey& key, const KCKorvelComponentInfo& component,
                                           pugi::xml_node& root, int templateDepth);

private:
    KTResContainerRef* mHandleVariable;
    std::vector<SResRef*> mResRefs;
};

/// KCStResContainer: an open container for the holder's life, and the user of the
/// resources acquired through it.
/// Errors:  the error is the open's result (-3006 no container kind, -2008 a module not
///          inside a bundle, ...); such a holder has no container and closes nothing.
///          IsValidSelf: the container handle is not null. The forwarding operations
///          return the RM:: function's result without storing it.
/// Threads: one thread at a time; the resource manager locks the container.
/// Owner:   one use of the container, dropped by the destructor after every reference
///          acquired through the holder is released.
class KCStResContainer : public KUValidatable, public KCResContainerUser {
public:
    /// Opens the container of a bundle or module file (RM::OpenResContainer).
    KCStResContainer(const FM::KCStPath& path, int writeable, int flags);
    /// Opens the container of a loaded module's bundle (flags 0) or of the module file.
    KCStResContainer(HINSTANCE module, int flags);
    /// Wraps a container opened elsewhere, which the holder neither opened nor closes.
    explicit KCStResContainer(KTResContainerRef container);
    KCStResContainer(const KCStResContainer&) = delete;
    KCStResContainer& operator=(const KCStResContainer&) = delete;
    ~KCStResContainer() override;

    bool IsValidSelf() const override { return mContainer != nullptr; }
    KTResContainerRef GetContainerRef() const { return mContainer; }
    KTResContainerRef* GetContainerRefAddress() { return &mContainer; }

    bool HasResource(const KCResKey& key) const;
    int GetContainerPath(FM::KCStPath& path) const;
    int GetResourceFilePath(const KCResKey& key, FM::KCStPath& path) const;
    int GetResourceLocation(const KCResKey& key, uint64_t* location) const;
    int GetResourcesFolder(FM::KCStPath& path) const;
    /// Every resource as a key (type and id): types and, within each, names sorted byte by
    /// byte; appended to keys. A type whose names cannot be listed is skipped. Returns the
    /// last listing's result (0 for a container without types).
    int GetAllResourceKeys(std::vector<KCResKey>& keys) const;
    /// One key per resource of type, in the container's order, appended to keys.
    int GetResourceKeysOfType(const char* type, std::vector<KCResKey>& keys) const;

private:
    KTResContainerRef mContainer = nullptr;
    bool mOpenedByPath = false;
    bool mOpenedFromModule = false;
};

/// KCStRes: one resource reference held for a scope, either owned (released by the
/// destructor) or listed in a KCResContainerUser (released by the user).
/// Errors:  the error is the acquisition's result (-3004 eRMInvalidResRef before one);
///          IsValidSelf: a reference is held.
/// Threads: one thread at a time, no internal lock.
/// Owner:   see above; SetOwnsRef changes who releases.
class KCStRes : public KUValidatable {
public:
    /// Acquires through user's container; the reference goes into user's list.
    KCStRes(KCResContainerUser& user, const KCResKey& key);
    /// Acquires from the container and owns the reference.
    KCStRes(KTResContainerRef container, const KCResKey& key);
    /// No reference yet (error -3004); owns what Acquire gets.
    KCStRes();
    KCStRes(const KCStRes&) = delete;
    KCStRes& operator=(const KCStRes&) = delete;
    ~KCStRes() override;

    bool IsValidSelf() const override { return mRef != nullptr; }
    /// Acquires when no reference is held (error = the result); else returns the error.
    int Acquire(KTResContainerRef container, const KCResKey& key);
    void SetOwnsRef(bool owns) { mOwnsRef = owns; }
    SResRef* GetResRef() const { return mRef; }

    /// The object's bytes into object; without a reference, the error (nothing copied).
    int CopyDataTo(Utils::KCStMemObj& object);
    /// The object pointer (the bytes for the default converter); null on failure.
    void* GetData();
    /// The object's size (the byte count for the default converter); 0 on failure.
    uint64_t GetSize();
    /// Returns the error as it stood on entry; when that is 0, text becomes the bytes.
    int GetDataAsString(std::string& text);

private:
    SResRef* mRef = nullptr;
    bool mOwnsRef = true;
};

}  // namespace RM
KV_END_NAMESPACE
