// shell/api/KCShellInstance.cpp: the instance record and its life cycle, idle, draw
// instructions, window activation and the shell callback (see the header).
#include "shell/api/KCShellInstance.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "foundation/KTErrCodes.h"
#include "shell/api/KCInstanceMessaging.h"
#include "shell/api/KCShellGlobals.h"
#include "shell/api/KPAPIRecordConversions.h"
#include "shell/api/PluginInfoRecords.h"
#include "shell/api/PluginInfoStructExchange.h"
#include "shell/graphics/KCPluginGraphica.h"

// Runs the plug-in instance record through its life. ShellCreateInstance finds the component in
// the component map, loads the plug-in through the record's proxy, makes the instance and
// registers it for messaging; ShellDeleteInstance undoes these steps. Between the two, the host
// drives idle, draw-instruction fetches and window activation. The plug-in calls back through
// ShellCallback, which handles window and memory selectors itself and passes the others to the
// host callback stored by ShellInitAlgToHardware. Floating GUI windows live in one process-wide
// map keyed by record and name, guarded by one mutex; in floating-window mode a Primary graphics
// object stands in for the host's view.
KV_BEGIN_NAMESPACE

namespace {

constexpr const char* kPrimary = "Primary";
constexpr uint32_t kSelectorOrrt = 0x4F727274u;  // 'Orrt'
constexpr uint32_t kSelectorAdGp = 0x61644770u;  // 'adGp'
constexpr uint32_t kSelectorSPFN = 0x7350464Eu;  // 'sPFN'

// ---- floating GUI windows ---------------------------------------------------------------
// Keyed by instance and GUI name; the lock guards the map (render threads call the shell
// callback). A window's graphics object is deleted when the window closes.

struct GUIWindowKey {
    const sPluginInstanceData* record;
    std::string name;
    // Orders by record address first, then by name, so all windows of one record sit together;
    // std::less gives a total order on unrelated pointers.
    bool operator<(const GUIWindowKey& o) const {
        return record != o.record ? std::less<const void*>()(record, o.record) : name < o.name;
    }
};

// A function-local static is built on first use, so code that runs at load time finds the lock
// ready.
std::mutex& GUIWindowsLock() {
    static std::mutex m;
    return m;
}
std::map<GUIWindowKey, std::unique_ptr<KCPluginGraphicaGS>>& GUIWindows() {
    // The map is allocated with new and never deleted, so its destructor never runs at process
    // exit.
    static auto* map = new std::map<GUIWindowKey, std::unique_ptr<KCPluginGraphicaGS>>();
    return *map;
}

std::string GuiName(const void* a) {
    if (!a) return {};
    const char* text = static_cast<const char*>(a);
    // At most 1023 bytes are read, so an unterminated name is cut there; a null name gives the
    // empty string, which is still a usable key.
    return std::string(text, strnlen(text, 1023));
}

// Returns null when there is no graphics object, no native view, or the view's window handle
// cannot be read; otherwise it returns the parent of the view's window.
PluginViewManager::HWND ParentOf(KCPluginGraphicaGS* gui) {
    PluginViewManager::HWND parent = nullptr;
    if (!gui || !gui->GetNativeView()) return nullptr;
    PluginViewManager::HWND viewWindow = nullptr;
    if (PluginViewManager::GetViewWindowHandle(gui->GetNativeView(), &viewWindow) != 0) return nullptr;
    (void)PluginViewManager::GetParentWindow(&viewWindow, &parent);
    return parent;
}

// The window is taken out of the map under the lock and closed outside it.
void CloseWindow(std::unique_ptr<KCPluginGraphicaGS> gui) {
    // The parent is read while the view still exists; the view is deactivated before it is
    // destroyed, and detaching from the instance comes last.
    if (!gui) return;
    PluginViewManager::HWND parent = ParentOf(gui.get());
    if (gui->IsActive()) (void)gui->DeactivateView();
    (void)gui->DestroyView();
    if (parent) (void)PluginViewManager::DestroyNativeWindow(parent);
    (void)gui->DetachFromInstance();
}

intptr_t FloatingWindowCallback(int selector, void* user, void* a, void* b, void* c) {
    // Adapts the window callback's pointer arguments to ShellCallback's integer ones; user is the
    // record that was stored as userData.
    return ShellCallback(selector, user, reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b),
                         reinterpret_cast<intptr_t>(c));
}

int OpenFloatingGUIWindow(sPluginInstanceData& record, const char* name, const uint32_t* windowValue) {
    // A window already open for this record and name is only reactivated, so a repeated selector
    // 93 never makes a second window.
    const std::string key = GuiName(name);
    {
        std::lock_guard lock(GUIWindowsLock());
        auto it = GUIWindows().find({&record, key});
        if (it != GUIWindows().end()) {
            if (!it->second->IsActive()) (void)it->second->ActivateView();
            return 0;
        }
    }
    // Outside floating-window mode the host opens the window.
    if (!record.primary) {
        (void)record.CallHost(93, name, windowValue, nullptr);
        return 0;
    }
    // From here on the shell makes the window itself: its size is the plug-in's view rectangle for
    // this name, and its owner is the parent of the Primary view.
    KURect<short> rect{};
    (void)record.Proxy().GetViewRect(&rect, key.c_str());
    const PluginViewManager::HWND owner = ParentOf(record.primary);
    uint32_t orrt = 0;
    (void)record.Proxy().GetPluginInfo_uint32_t(kSelectorOrrt, &orrt, 0);
    // The second argument is 1 only when the plug-in's answer to 'Orrt' exceeds 80; a failed query
    // leaves orrt at 0 and picks 0.
    std::unique_ptr<KCPluginGraphicaGS> gui(CreatePluginGraphica(key.c_str(), orrt > 80 ? 1 : 0));
    if (!gui) return 0;
    (void)gui->AttachToInstance(&record.graphicaProxy, ShellCallback, &record);
    (void)gui->SetFrameRate(-1);
    PluginViewManager::KCFloatingWindowOptions options;
    options.owner = owner;
    // The size comes from the rectangle's edges, so left 0 and right 400 give a width of 400.
    options.width = static_cast<int16_t>(rect.right - rect.left);
    options.height = static_cast<int16_t>(rect.bottom - rect.top);
    options.title = key.c_str();
    options.userData = &record;
    options.callback = FloatingWindowCallback;
    (void)windowValue;
    PluginViewManager::HWND window = nullptr;
    // When window creation fails, the graphics object is still activated and stored, so a later 93
    // for this name reactivates it rather than making it again.
    if (PluginViewManager::CreateFloatingWindow(&options, &window) == 0 && window) {
        const int32_t offset = 0;
        (void)gui->CreateViewInParent(window, &offset, nullptr);
    }
    if (!gui->IsActive()) (void)gui->ActivateView();
    // The lock is not held while the object and window are made, so the window-system calls above
    // run outside it.
    std::lock_guard lock(GUIWindowsLock());
    GUIWindows()[{&record, key}] = std::move(gui);
    return 0;
}

void CloseFloatingGUIWindow(sPluginInstanceData& record, const std::string& key) {
    std::unique_ptr<KCPluginGraphicaGS> gui;
    {
        // Closing after the lock is released lets code reached from CloseWindow take the lock
        // again without blocking on itself.
        std::lock_guard lock(GUIWindowsLock());
        auto it = GUIWindows().find({&record, key});
        if (it == GUIWindows().end()) return;
        gui = std::move(it->second);
        GUIWindows().erase(it);
    }
    CloseWindow(std::move(gui));
}

KCPluginGraphicaGS* ActiveWindowOf(sPluginInstanceData& record, const std::string& key) {
    std::lock_guard lock(GUIWindowsLock());
    auto it = GUIWindows().find({&record, key});
    // An inactive window counts as absent, so selectors 97 and 98 leave it alone.
    return it != GUIWindows().end() && it->second->IsActive() ? it->second.get() : nullptr;
}

// Selector 57: the plug-in's native process code handed to the host.
int HandOverProcessCode(sPluginInstanceData& record, KCPluginInstanceProxy* proxy, void* c) {
    // type and second are passed by address, so the host's answers to selectors 64 and 65 can
    // replace them before the proxy uses them; cell is what this returns.
    int cell = 0;
    int type = 10;
    int second = 2;
    (void)record.CallHost(64, &type, &cell, &cell);
    (void)record.CallHost(65, &second, &cell, &cell);
    // Without a proxy, only the two host queries run.
    if (!proxy) return cell;
    uint64_t size = 0;
    (void)proxy->GetNSProcessSize(type, static_cast<uint32_t>(second), &size);
    // The buffer is sized from GetNSProcessSize; if that query fails, size stays 0.
    Utils::KCStMemObj block(static_cast<size_t>(size));
    (void)proxy->RetrieveNSProcessCode(type, static_cast<uint32_t>(second), block.GetPtr());
    KPAPIMemObject copy{};
    (void)MemObjToHostBuffer(block, copy);
    KCFixedString<255> name;
    (void)proxy->GetPluginInfo_KCFixedString(kSelectorSPFN, name, 0);
    (void)record.CallHost(29, &copy, name.c_str(), c);
    // The host copy is freed right after the call, so it is valid only while the host handles
    // selector 29.
    FreeHostMemObject(copy);
    return cell;
}

}  // namespace

// ---- KCShellCommon and the record ---------------------------------------------------------

KCShellCommon::KCShellCommon(void* owned, const KCKorvelComponentInfo& component)
    : mOwned(static_cast<OwnedObject*>(owned)), mComponent(component) {}

KCShellCommon::~KCShellCommon() {
    // The held objects are cleared before the owned object is deleted.
    mObjects.clear();
    delete mOwned;
}

int KCShellCommon::CallPluginWithRawJSON(const char* text) {
    std::string reply;
    // The plug-in's reply is discarded and only the status code returns; this is the messaging
    // registry's default delivery.
    return mProxy.CallAPI3WithRawJSON(text, reply);
}

// No owned object is passed: mOwned is null, and deleting null in the base destructor does
// nothing.
sPluginInstanceData::sPluginInstanceData(const KCKorvelComponentInfo& component) : KCShellCommon(nullptr, component) {}

sPluginInstanceData::~sPluginInstanceData() {
    drawInstructions.DisposePtr();
    delete nativeView;
}

// With no host callback set, before ShellInitAlgToHardware, every host call returns 0 and does
// nothing.
int sPluginInstanceData::CallHost(int selector, const void* a, const void* b, const void* c) {
    return hostCallback ? hostCallback(selector, hostUserData, reinterpret_cast<intptr_t>(a),
                                       reinterpret_cast<intptr_t>(b), reinterpret_cast<intptr_t>(c))
                        : 0;
}

// ---- life cycle ---------------------------------------------------------------------------

int ShellCreateInstance(uint32_t type, uint32_t subType, bool testInstance, sPluginInstanceData** out) {
    KCShellGlobals& g = ShellGlobals();
    KCKorvelComponentInfo component;
    // An empty component map skips the lookup, and the instance is made from a default-constructed
    // component. Otherwise the first affiliation, in key order, that knows the type and subtype
    // wins.
    if (!g.componentMap.empty()) {
        bool found = false;
        for (auto& [affiliation, list] : g.componentMap) {
            if (list.FindComponent(KCFourCC(type), KCFourCC(subType), component) == 0) {
                found = true;
                break;
            }
        }
        if (!found) return ePluginSubComponentNotFound;
    }
    // unique_ptr deletes the record on each early return below; it is released only on success.
    auto record = std::make_unique<sPluginInstanceData>(component);
    KCPluginInstanceProxy& proxy = record->Proxy();
    (void)proxy.SetComponentInfo(component);
    if (testInstance) {
        // Test instances carry eInitPluginForTest in the proxy's component info;
        // ShellDeleteInstance reads it to skip the messaging removal, matching the registration
        // skipped here.
        KCKorvelComponentInfo test = *proxy.GetComponentInfo();
        test.ePluginInstanceType = eInitPluginForTest;
        (void)proxy.SetComponentInfo(test);
    }
    if (const int r = proxy.LoadPlugin(); r != 0) return r;
    // A failed CreateInstance unloads the plug-in before the record goes, so each load is paired
    // with an unload.
    if (const int r = proxy.CreateInstance(); r != 0) {
        (void)proxy.UnloadPlugin();
        return r;
    }
    // The Primary object exists only if floating-window mode was on at creation; later code checks
    // record.primary as well as the mode.
    if (g.floatingWindow) record->primary = CreatePluginGraphica(kPrimary, 0);
    if (!testInstance) {
        // The record is registered before the start, so a listener that has just begun already
        // sees it; StartListening returns at once when a listener already runs.
        g.messaging.AddInstance(record.get());
        g.messaging.StartListening("CallAllPlugins");
    }
    if (out) *out = record.release();
    return 0;
}

int ShellDeleteInstance(sPluginInstanceData* record) {
    if (!record) return eMemNullPointer;
    KCShellGlobals& g = ShellGlobals();
    KCPluginInstanceProxy& proxy = record->Proxy();
    // Removal comes first: RemoveInstance waits for any delivery to this record to end, so no
    // message reaches it during the teardown below.
    if (proxy.GetComponentInfo()->ePluginInstanceType != eInitPluginForTest) g.messaging.RemoveInstance(record);
    // The floating GUI windows close before the plug-in instance is deleted and unloaded.
    CloseFloatingGUIWindows(record);
    if (record->primary) {
        if (record->primaryActive) (void)DeactivatePrimaryWindow(*record);
        (void)record->primary->DetachFromInstance();
        delete record->primary;
        record->primary = nullptr;
    }
    if (record->primaryWindow) {
        (void)PluginViewManager::DestroyNativeWindow(record->primaryWindow);
        record->primaryWindow = nullptr;
    }
    (void)proxy.DeleteInstance();
    // The unload result is what returns; the result of DeleteInstance is dropped.
    const int result = proxy.UnloadPlugin();
    delete record;
    return result;
}

int ShellInitAlgToHardware(sPluginInstanceData& record, KPAPIHostCallback callback, void* userData, intptr_t value) {
    record.hostCallback = callback;
    record.hostUserData = userData;
    // The plug-in is given ShellCallback with the record as user data, not the host callback, so
    // its calls reach ShellCallback first.
    return record.Proxy().InitAlgToHardware(ShellCallback, &record, value);
}

// In floating-window mode the Primary object is attached with the host's callback directly, unlike
// the floating GUI windows, which attach with ShellCallback.
int ShellInitGUI(sPluginInstanceData& record) {
    if (ShellGlobals().floatingWindow && record.primary)
        (void)record.primary->AttachToInstance(&record.graphicaProxy, record.hostCallback, record.hostUserData);
    return record.Proxy().InitGUI(false);
}

// In floating-window mode, idle only redraws an active Primary view and skips the plug-in's own
// idle.
int ShellDoIdle(sPluginInstanceData& record) {
    if (ShellGlobals().floatingWindow && record.primary)
        return record.primaryActive ? record.primary->InvalidateView(true) : 0;
    KCPluginInstanceProxy& proxy = record.Proxy();
    (void)proxy.DoIdleAlg();
    KURect<short> rect{};
    // A plug-in without a view rectangle (-25 from a native-only plug-in) keeps the
    // rectangle at zero: it has no view of its own size to report.
    (void)proxy.GetViewRect(&rect, nullptr);
    const int16_t now[4] = {rect.top, rect.left, rect.bottom, rect.right};
    // When the rectangle is unchanged, draw instructions are fetched into the record's buffer,
    // which is then shrunk to zero, so only the status survives.
    if (std::memcmp(now, record.viewRect, sizeof now) == 0) {
        const int result = proxy.GetDrawInstructions(record.drawInstructions, nullptr);
        (void)record.drawInstructions.ResizePtr(0);
        return result;
    }
    // When the rectangle changed, the host gets it under selector 52 as top, left, bottom, right,
    // and the record keeps it. Example: going from 0,0,200,300 to 0,0,200,400 returns
    // kViewRectChanged once, and the next idle compares equal.
    int16_t sent[4] = {now[0], now[1], now[2], now[3]};
    (void)record.CallHost(52, sent, kPrimary, nullptr);
    std::memcpy(record.viewRect, now, sizeof now);
    return kViewRectChanged;
}

int ShellGetDrawInstructions(sPluginInstanceData& record, KPAPIMemObject* out) {
    KCPluginInstanceProxy& proxy = record.Proxy();
    // When the plug-in's idle reports a rectangle change, no instructions are fetched.
    if (proxy.DoIdleAlg() == kViewRectChanged) return kViewRectChanged;
    Utils::KCStMemObj& buffer = proxy.DrawInstructionBuffer();
    const int result = proxy.GetDrawInstructions(buffer, nullptr);
    int copy = 0;
    // Only a successful fetch is copied to the host buffer, and a fetch error wins over the copy
    // result; the proxy's buffer is emptied either way.
    if (result == 0 && out) copy = MemObjToHostBuffer(buffer, *out);
    (void)buffer.ResizePtr(0);
    return result != 0 ? result : copy;
}

int ActivatePrimaryWindow(sPluginInstanceData& record, PluginViewManager::HWND parent, uint32_t packedOffset) {
    // Without a Primary object there is nothing to do, and an instance whose initialisation is not
    // complete refuses.
    if (!record.primary) return 0;
    if (!record.Proxy().IsInitComplete()) return eUninitalized;
    KCPluginGraphicaGS& gui = *record.primary;
    // The view is made only once; later calls only fit it and redraw.
    if (!gui.HasView()) {
        gui.SetMetersFlag(true);
        (void)gui.SetFrameRate(-1);
        // The packed value from the window record serves as the view offset; it drops to 0 when
        // the shell makes its own window.
        int32_t offset = static_cast<int32_t>(packedOffset);
        if (!parent) {
            // The host gave no window: the view goes into a top-level window of the
            // shell's own, as large as the plug-in's view.
            if (!record.primaryWindow) {
                KURect<short> rect{};
                (void)record.Proxy().GetViewRect(&rect, kPrimary);
                PluginViewManager::KCFloatingWindowOptions options;
                // Sizes of zero or less become 1, so an empty view rectangle gives a 1 by 1
                // window.
                options.width = static_cast<int16_t>(rect.right - rect.left > 0 ? rect.right - rect.left : 1);
                options.height = static_cast<int16_t>(rect.bottom - rect.top > 0 ? rect.bottom - rect.top : 1);
                options.title = record.Proxy().GetShortName();
                options.visible = true;
                options.userData = &record;
                options.callback = FloatingWindowCallback;
                // The window is made only when the record has none; DeactivatePrimaryWindow
                // destroys it and clears the handle.
                if (const int r = PluginViewManager::CreateFloatingWindow(&options, &record.primaryWindow); r != 0)
                    return r;
            }
            parent = record.primaryWindow;
            offset = 0;
        }
        if (const int r = gui.CreateViewInParent(parent, &offset, nullptr); r != 0) return r;
        if (const int r = gui.ActivateView(); r != 0) return r;
        // primaryActive is set only after the view is both created and activated; an error in
        // either step returns early and leaves it unchanged.
        record.primaryActive = true;
    }
    gui.FitViewSize();
    (void)gui.InvalidateView(true);
    return 0;
}

int DeactivatePrimaryWindow(sPluginInstanceData& record) {
    // Without a view there is nothing to undo; an error from either step returns at once, and the
    // steps after it do not run.
    if (!record.primary || !record.primary->HasView()) return 0;
    if (const int r = record.primary->DeactivateView(); r != 0) return r;
    if (const int r = record.primary->DestroyView(); r != 0) return r;
    if (record.primaryWindow) {
        (void)PluginViewManager::DestroyNativeWindow(record.primaryWindow);
        record.primaryWindow = nullptr;
    }
    record.primaryActive = false;
    return 0;
}

int ShellActivateWindow(sPluginInstanceData& record, const KPAPIWindowRecord* window) {
    if (!window) return eMemNullPointer;
    // The host's answer to selector 86 lands in floating; it stays 0 when no host callback is set.
    uint8_t floating = 0;
    (void)record.CallHost(86, nullptr, nullptr, &floating);
    const uint32_t packed = WindowRecordPackedValue(*window);
    auto* parent = static_cast<PluginViewManager::HWND>(window->parentWindow);
    KCPluginInstanceProxy& proxy = record.Proxy();
    // A record made outside floating-window mode has no Primary graphics object: it takes
    // the host-window path whatever the host answered.
    if (floating != 0 && record.primary) {
        (void)ActivatePrimaryWindow(record, parent, packed);
        return proxy.ActivateWindow(record.primary->GetNativeView(), 0);
    }
    // On the host-window path, the record's native view is built from the window record and handed
    // to the plug-in with the packed value.
    if (const int r = NativeViewFromWindowRecord(*window, record.nativeView); r != 0) return r;
    return proxy.ActivateWindow(record.nativeView, packed);
}

int ShellDeactivateWindow(sPluginInstanceData& record) {
    // In floating-window mode the Primary view is torn down first; its result is dropped, and the
    // plug-in's deactivate result returns.
    if (ShellGlobals().floatingWindow) (void)DeactivatePrimaryWindow(record);
    return record.Proxy().DeactivateWindow();
}

// ---- floating GUI windows of an instance --------------------------------------------------

size_t FloatingGUIWindowCount(const sPluginInstanceData* record) {
    std::lock_guard lock(GUIWindowsLock());
    size_t n = 0;
    // Counts the map entries whose key holds this record pointer; names are not compared.
    for (const auto& [key, gui] : GUIWindows()) n += key.record == record ? 1 : 0;
    return n;
}

void CloseFloatingGUIWindows(sPluginInstanceData* record) {
    std::vector<std::unique_ptr<KCPluginGraphicaGS>> closing;
    {
        std::lock_guard lock(GUIWindowsLock());
        // erase returns the next iterator, so the walk stays valid while it removes entries.
        for (auto it = GUIWindows().begin(); it != GUIWindows().end();) {
            if (it->first.record == record) {
                closing.push_back(std::move(it->second));
                it = GUIWindows().erase(it);
            } else {
                ++it;
            }
        }
    }
    // The windows close only after the lock is released, as in CloseFloatingGUIWindow.
    for (auto& gui : closing) CloseWindow(std::move(gui));
}

// ---- the shell callback -------------------------------------------------------------------

int ShellCallback(int selector, void* userData, intptr_t av, intptr_t bv, intptr_t cv) {
    void* a = reinterpret_cast<void*>(av);
    void* b = reinterpret_cast<void*>(bv);
    void* c = reinterpret_cast<void*>(cv);
    auto* record = static_cast<sPluginInstanceData*>(userData);
    // A null user pointer rejects every selector before any host call.
    if (!record) return eMemNullPointer;
    try {
        switch (selector) {
        case 29: {
            // Selector 29 copies the plug-in's memory object into a host buffer; a null block
            // sends an empty, zero-initialised record.
            auto* block = static_cast<Utils::KCStMemObj*>(a);
            KPAPIMemObject copy{};
            if (block) {
                if (const int r = MemObjToHostBuffer(*block, copy); r != 0) return r;
            }
            const int result = record->CallHost(29, &copy, b, c);
            FreeHostMemObject(copy);
            return result;
        }
        case 38: {
            // Selector 38 needs both request and reply and is answered through the host callback;
            // the helper's own result is dropped and 0 returns.
            if (!a || !c) return eMemNullPointer;
            (void)AskHostThroughCallback(*static_cast<const PluginCallbackRequest*>(a),
                                         *static_cast<PluginCallbackReply*>(c), record->hostCallback,
                                         record->hostUserData);
            return 0;
        }
        case 57:
            return HandOverProcessCode(*record, static_cast<KCPluginInstanceProxy*>(a), c);
        // Selector 85 is answered here and never reaches the host.
        case 85:
            return 0;
        case 93:
            return OpenFloatingGUIWindow(*record, static_cast<const char*>(a), static_cast<const uint32_t*>(b));
        case 94:
            // For a name the map lacks, 94 does nothing.
            CloseFloatingGUIWindow(*record, GuiName(a));
            return 0;
        // Selector 95 names a window by its native parent: the matching GUI name is found under
        // the lock and closed after it, and a null a matches nothing.
        case 95: {
            std::string found;
            {
                std::lock_guard lock(GUIWindowsLock());
                for (auto& [key, gui] : GUIWindows())
                    if (key.record == record && a && ParentOf(gui.get()) == static_cast<PluginViewManager::HWND>(a)) {
                        found = key.name;
                        break;
                    }
            }
            if (!found.empty()) CloseFloatingGUIWindow(*record, found);
            return 0;
        }
        case 97:
        case 98: {
            // Selector 97 moves and 98 retitles the frame of an active window; for 97, p[0] and
            // p[1] are the new origin.
            KCPluginGraphicaGS* gui = ActiveWindowOf(*record, GuiName(a));
            PluginViewManager::HWND parent = ParentOf(gui);
            if (!parent || !b) return 0;
            if (selector == 97) {
                const auto* p = static_cast<const int16_t*>(b);
                (void)PluginViewManager::SetWindowOrigin(parent, PluginViewManager::KCShortPoint{p[0], p[1]});
            } else {
                PluginViewManager::SetWindowTitle(parent, static_cast<const char*>(b));
            }
            return 0;
        }
        // Selector 101 passes b to the plug-in under 'adGp' once for each GUI of this record whose
        // parent is a, with that GUI's name as the extra value.
        case 101: {
            std::vector<std::string> names;
            {
                std::lock_guard lock(GUIWindowsLock());
                for (auto& [key, gui] : GUIWindows())
                    if (key.record == record && a && ParentOf(gui.get()) == static_cast<PluginViewManager::HWND>(a))
                        names.push_back(key.name);
            }
            for (const std::string& name : names)
                (void)record->Proxy().SetPluginInfo_struct(kSelectorAdGp, b, reinterpret_cast<intptr_t>(name.c_str()));
            return 0;
        }
        case 107:
            // a is zeroed before the host call, so it reads 0 if the host writes nothing; the
            // comma drops the host result and 0 returns.
            if (a) *static_cast<uint8_t*>(a) = 0;
            return record->CallHost(107, a, nullptr, nullptr), 0;
        case 123:
            // As with 107: c's target is cleared first, and 0 returns whatever the host answers.
            if (c) *static_cast<void**>(c) = nullptr;
            return record->CallHost(123, nullptr, nullptr, c), 0;
        case 125:
            return record->CallHost(125, nullptr, nullptr, nullptr), 0;
        default:
            // Every other selector goes to the host unchanged, and its result comes back.
            return record->CallHost(selector, a, b, c);
        }
    } catch (const std::bad_alloc&) {
        // Exceptions from any case, such as allocation in std::string or std::vector, end here as
        // error codes, so none leaves this callback.
        return eMemOutOfMemory;
    } catch (...) {
        return eGenericErr;
    }
}

KV_END_NAMESPACE
