// XPlatform/Managers/PluginViewManager/Code/PluginViewManagerFunctionTable.h: the one
// table through which the shell calls the view manager.
#pragma once
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"

KV_BEGIN_NAMESPACE

/// PluginViewManagerFunctionTable: the view manager's operations, in this order. No
/// entry lets an exception out; each returns its code as the operation says.
struct PluginViewManagerFunctionTable {
    using View = PluginViewManager::KCNativeView;
    using HWND = PluginViewManager::HWND;
    int (*GetViewClientRect)(View*, int32_t[4]);
    int (*CreateFloatingWindow)(const PluginViewManager::KCFloatingWindowOptions*, HWND*);
    int (*DestroyNativeWindow)(HWND);
    void (*SetWindowTitle)(HWND, const char*);
    bool (*SetWindowOrigin)(HWND, PluginViewManager::KCShortPoint);
    int (*GetParentWindow)(HWND*, HWND*);
    int (*Initialize)(kvplat::ModuleHandle);
    int (*Terminate)();
    int (*CreateOpenGLView)(const PluginViewManager::KCViewCreationOptions*, View**);
    int (*DestroyView)(View*);
    int (*GetViewWindowHandle)(View*, HWND*);
    int (*GetPlatformKind)();
    uint64_t* (*GetViewThreadID)(uint64_t*, View*);
    int (*ShowView)(View*);
    int (*HideView)(View*);
    int (*FlushView)(View*);
    int (*StopViewIdle)(View*);
    int (*StartViewIdle)(View*);
    int (*InvalidateViewRect)(View*, const int32_t[4]);
    int (*PaintViewNow)(View*);
    int (*MoveView)(View*, PluginViewManager::KCShortPoint, bool, bool, bool);
    int (*ResizeView)(View*, uint16_t, uint16_t);
    kvplat::HResult (*RegisterViewDropTarget)(View*);
    void (*RevokeViewDropTarget)(View*);
    int (*CaptureMouse)(View*);
    bool (*PostViewSizeChanged)(HWND*);
};

/// GetPluginViewManagerFunctionTable: the module's table (constant, filled at load).
const PluginViewManagerFunctionTable& GetPluginViewManagerFunctionTable();

KV_END_NAMESPACE
