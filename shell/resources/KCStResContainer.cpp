// shell/resources/KCStResContainer.cpp: container and resource holders, and XML resources
// as pugixml documents.
#include "shell/resources/KCStResContainer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/KTErrCodes.h"
#include "shell/resources/KCResConvertPugiXML.h"
#include "shell/resources/KCResConvertXMLForComponent.h"

KV_BEGIN_NAMESPACE
namespace RM {

namespace {

/// Accepts a record that holds a document: eXMLParserFailed for one without object,
/// eXMLTreeNotValid for one cached as another kind of object (bytes, by another caller).
/// Runs under the container's lock (RM::GetResourceDataIf), so that a record is never
/// read while another thread releases or replaces it, and a component form is never
/// derived from bytes taken for a document.
int HoldsDocument(const SResRef& record) {
    // A record without an object is refused before its type name is read, so the name comparison
    // below only runs on records that actually hold something.
    if (!record.data.mObject) return eXMLParserFailed;
    // Exact byte comparison with the type name that the pugixml converter records; any other
    // converter's object is refused here rather than cast to a document later.
    if (std::strcmp(record.data.mTypeName.c_str(), "pugi::xml_document") != 0) return eXMLTreeNotValid;
    return eNoErr;
}

// Shared by both component forms: copies the key, appends the component's identity to the variant
// so each component gets its own cached entry, attaches the given converter, and fetches the
// document under the container's lock. For subtype "A", type "B" and affiliation "C", the variant
// "x" becomes "xA;B;C".
int GetForComponent(KTResContainerRef c, const KCResKey& key, const KCKorvelComponentInfo& component,
                    const std::shared_ptr<KCResConvertPugiXMLFilterByComponentInfo>& converter,
                    pugi::xml_node& root, SResRef** ref) {
    // A null out pointer is refused before anything is acquired; otherwise it is cleared first so
    // every early failure leaves it null.
    if (!ref) return eMemNullPointer;
    *ref = nullptr;
    KCResKey copy(key);
    copy.variant << component.componentSubType << ";" << component.componentType << ";"
                 << component.componentAffiliation;
    copy.converter = converter;
    void* object = nullptr;
    uint64_t size = 0;
    // HoldsDocument runs inside the manager's lock, and its code becomes the result when it
    // refuses the record.
    const int result = GetResourceDataIf(c, copy, ref, &object, &size, 0, HoldsDocument);
    if (result != eNoErr) {
        *ref = nullptr;
        return result;
    }
    // Reached only after HoldsDocument accepted the type name, so the cast matches the stored
    // object; root points into the cached document and lives as long as the reference.
    root = static_cast<pugi::xml_document*>(object)->document_element();
    return eNoErr;
}

}  // namespace

// The variant is left as it is, so all plain callers of one key share a single cached document
// built by the shared converter.
int GetResourceAsXML(KTResContainerRef c, const KCResKey& key, pugi::xml_node& root, SResRef** ref) {
    if (!ref) return eMemNullPointer;
    *ref = nullptr;
    KCResKey copy(key);
    copy.converter = GetResConvertPugiXML();
    void* object = nullptr;
    uint64_t size = 0;
    const int result = GetResourceDataIf(c, copy, ref, &object, &size, 0, HoldsDocument);
    if (result != eNoErr) {
        *ref = nullptr;
        return result;
    }
    root = static_cast<pugi::xml_document*>(object)->document_element();
    return eNoErr;
}

int ReadResourceAsXML(KTResContainerRef c, const KCResKey& key, pugi::xml_document& into, SResRef** ref) {
    pugi::xml_node root;
    const int result = GetResourceAsXML(c, key, root, ref);
    // The appended copy belongs to into and stays usable after the reference is released; children
    // already in into are kept.
    if (result == eNoErr) into.append_copy(root);
    return result;
}

int GetResourceAsXMLForComponent(KTResContainerRef c, const KCResKey& key, const KCKorvelComponentInfo& component,
                                 pugi::xml_node& root, SResRef** ref) {
    // A new converter per call; it only reads the component during this call.
    const auto converter = std::make_shared<KCResConvertPugiXMLFilterByComponentInfo>(&component);
    return GetForComponent(c, key, component, converter, root, ref);
}

int GetResourceAsResolvedXMLForComponent(KTResContainerRef c, const KCResKey& key,
                                         const KCKorvelComponentInfo& component, pugi::xml_node& root,
                                         SResRef** ref, int templateDepth) {
    // Fresh per call, so GetLastError reports only what this call's conversion ran into.
    const auto converter =
        std::make_shared<KCResConvertXMLFilterByComponentInfoAfterResolvingTemplates>(&component, templateDepth);
    pugi::xml_node found;
    // Fetched into a local so that root is written only when both the fetch and the resolution
    // succeeded.
    int result = GetForComponent(c, key, component, converter, found, ref);
    if (result == eNoErr && converter->GetLastError() != eNoErr) {
        // Loaded by this call and not resolved whole: reported, and nothing kept.
        result = converter->GetLastError();
        (void)ReleaseResRef(ref);
        *ref = nullptr;
    } else if (result != eNoErr && converter->GetLastError() != eNoErr) {
        result = converter->GetLastError();  // the reason the reference holds no document
    }
    // On every failure root keeps whatever it held before.
    if (result == eNoErr) root = found;
    return result;
}

int CreateResourceFromXML(KTResContainerRef c, const KCResKey& key, pugi::xml_document* document, SResRef** ref) {
    // With nowhere to hand the reference, the document is still taken over and deleted, keeping
    // the rule that the caller never frees it.
    if (!ref) {
        delete document;
        return eMemNullPointer;
    }
    *ref = nullptr;
    // Here ref is already cleared, and there is nothing to delete.
    if (!document) return eMemNullPointer;
    KCResKey copy(key);
    copy.converter = GetResConvertPugiXML();
    const int result = CreateResource(c, copy, document, 1, ref, 0);
    if (result != eNoErr) {
        delete document;  // taken over even when the call fails
        *ref = nullptr;
    }
    return result;
}

// ---- KCResContainerUser ------------------------------------------------------------------

KCResContainerUser::KCResContainerUser(KTResContainerRef* handleVariable) : mHandleVariable(handleVariable) {}

// Only the handle variable is shared; the list starts empty so no reference is released by two
// users.
KCResContainerUser::KCResContainerUser(const KCResContainerUser& other) : mHandleVariable(other.mHandleVariable) {}

KCResContainerUser& KCResContainerUser::operator=(const KCResContainerUser& other) {
    // The list is neither released nor copied, so each reference stays with the user that acquired
    // it.
    mHandleVariable = other.mHandleVariable;
    return *this;
}

KCResContainerUser::~KCResContainerUser() {
    // The container is read from the handle variable at destruction, so it must still hold the
    // container the references came from.
    if (!mResRefs.empty()) (void)ReleaseResRefs(GetUserContainerHandle(), mResRefs.data(), mResRefs.size());
}

bool KCResContainerUser::operator==(const KCResContainerUser& other) const {
    // Compares the addresses of the handle variables, not the containers they hold, and the lists
    // element by element.
    return mHandleVariable == other.mHandleVariable && mResRefs == other.mResRefs;
}

void KCResContainerUser::AddResRef(SResRef* ref) {
    if (!ref) return;
    // Room for 32 entries is reserved on the first addition so the first dozens of acquisitions do
    // not reallocate.
    if (mResRefs.empty() && mResRefs.capacity() < 32) mResRefs.reserve(32);
    mResRefs.push_back(ref);
}

void KCResContainerUser::ReleaseAll() {
    if (mResRefs.empty()) return;
    (void)ReleaseResRefs(GetUserContainerHandle(), mResRefs.data(), mResRefs.size());
    // Emptied whatever the release returned, so no later call releases these references again.
    mResRefs.clear();
}

void KCResContainerUser::KeepAll() {
    // Results are ignored; a reference that cannot be kept stays in the list anyway.
    for (SResRef* ref : mResRefs) (void)KeepResRef(ref);
}

int KCResContainerUser::GetXMLResource(const KCResKey& key, pugi::xml_node& root) {
    SResRef* ref = nullptr;
    const int result = GetResourceAsXML(GetUserContainerHandle(), key, root, &ref);
    // Only a successful acquisition is listed; on failure ref is null anyway.
    if (result == eNoErr) AddResRef(ref);
    return result;
}

int KCResContainerUser::ReadXMLResource(const KCResKey& key, pugi::xml_document& into) {
    SResRef* ref = nullptr;
    const int result = ReadResourceAsXML(GetUserContainerHandle(), key, into, &ref);
    if (result == eNoErr) AddResRef(ref);
    return result;
}

int KCResContainerUser::GetXMLResourceForComponent(const KCResKey& key, const KCKorvelComponentInfo& component,
                                                   pugi::xml_node& root) {
    SResRef* ref = nullptr;
    const int result = GetResourceAsXMLForComponent(GetUserContainerHandle(), key, component, root, &ref);
    if (result == eNoErr) AddResRef(ref);
    return result;
}

int KCResContainerUser::GetResolvedXMLResourceForComponent(const KCResKey& key,
                                                           const KCKorvelComponentInfo& component,
                                                           pugi::xml_node& root, int templateDepth) {
    SResRef* ref = nullptr;
    const int result =
        GetResourceAsResolvedXMLForComponent(GetUserContainerHandle(), key, component, root, &ref, templateDepth);
    if (result == eNoErr) AddResRef(ref);
    return result;
}

// ---- KCStResContainer --------------------------------------------------------------------

KCStResContainer::KCStResContainer(const FM::KCStPath& path, int writeable, int flags) {
    const int result = OpenResContainer(path, writeable, &mContainer, flags);
    SetError(result);
    // Remembers which close call the destructor must use; a failed open leaves both flags false.
    mOpenedByPath = result == eNoErr;
    if (result == eNoErr) SetContainerHandleVar(&mContainer);
}

KCStResContainer::KCStResContainer(HINSTANCE module, int flags) {
    const int result = OpenResContainerFromModule(module, &mContainer, flags);
    SetError(result);
    mOpenedFromModule = result == eNoErr;
    if (result == eNoErr) SetContainerHandleVar(&mContainer);
}

// Both flags stay false, so the destructor releases the acquired references but never closes this
// container.
KCStResContainer::KCStResContainer(KTResContainerRef container) : mContainer(container) {
    SetContainerHandleVar(&mContainer);
}

KCStResContainer::~KCStResContainer() {
    // A holder whose open failed has nothing to release or close.
    if (!IsValidSelf() || GetError() != eNoErr) return;
    // References belong to the container, so they are released before the container's use is
    // dropped.
    ReleaseAll();
    if (mOpenedFromModule)
        SetError(CloseResContainer(&mContainer));
    else if (mOpenedByPath)
        SetError(ReleaseResContainer(&mContainer));
}

bool KCStResContainer::HasResource(const KCResKey& key) const { return RM::HasResource(mContainer, key); }

int KCStResContainer::GetContainerPath(FM::KCStPath& path) const { return GetResContainerPath(mContainer, path); }

int KCStResContainer::GetResourceFilePath(const KCResKey& key, FM::KCStPath& path) const {
    return RM::GetResourceFilePath(mContainer, key, path);
}

int KCStResContainer::GetResourceLocation(const KCResKey& key, uint64_t* location) const {
    return RM::GetResourceLocation(mContainer, key, location);
}

int KCStResContainer::GetResourcesFolder(FM::KCStPath& path) const {
    return GetResContainerResourcesFolder(mContainer, path);
}

int KCStResContainer::GetAllResourceKeys(std::vector<KCResKey>& keys) const {
    std::vector<KCFixedString<31>> types;
    int result = GetResourceTypes(mContainer, types);
    if (result != eNoErr) return result;
    // Sorting the types first makes the key order independent of the container's listing order.
    std::sort(types.begin(), types.end());
    for (const KCFixedString<31>& type : types) {
        std::vector<KCFixedString<31>> names;
        result = GetResourceNames(mContainer, type, names);
        // A type whose names cannot be listed contributes no keys, yet its code is kept in result;
        // for types "a" and "b" where only "b" fails, the keys of "a" are appended and b's error
        // is returned.
        if (result != eNoErr) continue;
        std::sort(names.begin(), names.end());
        for (const KCFixedString<31>& name : names) keys.emplace_back(type, name);
    }
    return result;
}

int KCStResContainer::GetResourceKeysOfType(const char* type, std::vector<KCResKey>& keys) const {
    const KCFixedString<31> typeText(type);
    std::vector<KCFixedString<31>> names;
    const int result = GetResourceNames(mContainer, typeText, names);
    if (result == eNoErr)
        for (const KCFixedString<31>& name : names) keys.emplace_back(typeText, name);
    return result;
}

// ---- KCStRes -----------------------------------------------------------------------------

KCStRes::KCStRes(KCResContainerUser& user, const KCResKey& key) : KUValidatable(eRMInvalidResRef), mOwnsRef(false) {
    // Listed in the user, and mOwnsRef stays false, so the user, not this holder, releases it.
    SetError(RM::GetResRef(user.GetUserContainerHandle(), key, &mRef, 0));
    if (GetError() == eNoErr) user.AddResRef(mRef);
}

KCStRes::KCStRes(KTResContainerRef container, const KCResKey& key) : mOwnsRef(true) {
    SetError(RM::GetResRef(container, key, &mRef, 0));
}

KCStRes::KCStRes() : KUValidatable(eRMInvalidResRef), mOwnsRef(true) {}

KCStRes::~KCStRes() {
    // Releases only an owned reference whose acquisition succeeded.
    if (IsValidSelf() && GetError() == eNoErr && mOwnsRef) SetError(ReleaseResRef(&mRef));
}

int KCStRes::Acquire(KTResContainerRef container, const KCResKey& key) {
    // A held reference is never replaced; the stored error is returned as it is.
    if (mRef) return GetError();
    SetError(RM::GetResRef(container, key, &mRef, 0));
    return GetError();
}

int KCStRes::CopyDataTo(Utils::KCStMemObj& object) {
    // Without a reference or after a failure, nothing is copied and the stored error is returned.
    if (!IsValidSelf() || GetError() != eNoErr) return GetError();
    return CopyResRefData(mRef, object);
}

void* KCStRes::GetData() {
    void* data = nullptr;
    // The call's result becomes the holder's error, also on failure.
    SetError(GetResRefData(mRef, &data));
    return GetError() == eNoErr ? data : nullptr;
}

uint64_t KCStRes::GetSize() {
    uint64_t size = 0;
    SetError(GetResRefSize(mRef, &size));
    return GetError() == eNoErr ? size : 0;
}

int KCStRes::GetDataAsString(std::string& text) {
    // The entry error is kept apart because later steps overwrite the stored error while the
    // return value must stay the entry one.
    const int onEntry = GetError();
    if (!IsValidSelf() || onEntry != eNoErr) return onEntry;
    uint64_t size = 0;
    void* data = nullptr;
    SetError(GetResRefSize(mRef, &size));
    // On a failure the text is left unchanged and the failure stays stored as the error, while the
    // return is still the entry value.
    if (GetError() != eNoErr) return onEntry;
    SetError(GetResRefData(mRef, &data));
    if (GetError() != eNoErr) return onEntry;
    // A null data pointer yields empty text rather than reading size bytes from null.
    text.assign(static_cast<const char*>(data), data ? size : 0);
    return onEntry;
}

}  // namespace RM
KV_END_NAMESPACE
