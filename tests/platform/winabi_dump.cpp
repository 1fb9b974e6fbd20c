// tests/platform/winabi_dump.cpp: writes the Windows numbers and record layouts of the
// platform layer as preprocessor definitions, for winabi_check.cpp to compare with the
// system's own headers.
#include <cstddef>
#include <cstdio>

#include "platform/Com.h"
#include "platform/Cursors.h"
#include "platform/Gdi.h"
#include "platform/GdiObjects.h"
#include "platform/Input.h"
#include "platform/Menus.h"
#include "platform/OleDrag.h"
#include "platform/Paint.h"
#include "platform/SendInput.h"
#include "platform/Touch.h"
#include "platform/WindowExtras.h"
#include "platform/Windows.h"

// Prints each value as a preprocessor line with a KV_ prefix and an LL suffix. For example,
// OUT("WM_PAINT", kWmPaint) writes "#define KV_WM_PAINT " followed by the number and "LL". The
// cast to long long lets the single %lld format take constants of any integer or enum type, and
// sizeof or offsetof results, without a format mismatch.
#define OUT(name, value) std::printf("#define KV_%s %lldLL\n", name, static_cast<long long>(value))

// Takes no input and writes only to standard output, one #define per OUT call, in the order of the
// calls. The program is meant to be run and its output captured as a header. It returns 0 whatever
// was printed, so only the comparing side can detect a difference.
int main() {
    using namespace kvplat;
    // messages
    OUT("WM_CREATE", kWmCreate);
    OUT("WM_DESTROY", kWmDestroy);
    OUT("WM_MOVE", kWmMove);
    OUT("WM_SIZE", kWmSize);
    OUT("WM_ACTIVATE", kWmActivate);
    OUT("WM_KILLFOCUS", kWmKillFocus);
    OUT("WM_ENABLE", kWmEnable);
    OUT("WM_PAINT", kWmPaint);
    OUT("WM_CLOSE", kWmClose);
    OUT("WM_QUIT", kWmQuit);
    OUT("WM_SHOWWINDOW", kWmShowWindow);
    OUT("WM_ACTIVATEAPP", kWmActivateApp);
    OUT("WM_CANCELMODE", kWmCancelMode);
    OUT("WM_GETMINMAXINFO", kWmGetMinMaxInfo);
    OUT("WM_DRAWITEM", kWmDrawItem);
    OUT("WM_MEASUREITEM", kWmMeasureItem);
    OUT("WM_SETICON", kWmSetIcon);
    OUT("WM_NCCREATE", kWmNcCreate);
    OUT("WM_NCDESTROY", kWmNcDestroy);
    OUT("WM_KEYDOWN", kWmKeyDown);
    OUT("WM_KEYUP", kWmKeyUp);
    OUT("WM_SYSKEYDOWN", kWmSysKeyDown);
    OUT("WM_SYSKEYUP", kWmSysKeyUp);
    OUT("WM_COMMAND", kWmCommand);
    OUT("WM_TIMER", kWmTimer);
    OUT("WM_INITMENUPOPUP", kWmInitMenuPopup);
    OUT("WM_CTLCOLOREDIT", kWmCtlColorEdit);
    OUT("WM_MOUSEMOVE", kWmMouseMove);
    OUT("WM_LBUTTONDOWN", kWmLButtonDown);
    OUT("WM_LBUTTONUP", kWmLButtonUp);
    OUT("WM_LBUTTONDBLCLK", kWmLButtonDblClk);
    OUT("WM_RBUTTONDOWN", kWmRButtonDown);
    OUT("WM_RBUTTONUP", kWmRButtonUp);
    OUT("WM_RBUTTONDBLCLK", kWmRButtonDblClk);
    OUT("WM_MBUTTONDOWN", kWmMButtonDown);
    OUT("WM_MOUSEWHEEL", kWmMouseWheel);
    OUT("WM_MOUSEHWHEEL", kWmMouseHWheel);
    OUT("WM_SIZING", kWmSizing);
    OUT("WM_DEVICECHANGE", kWmDeviceChange);
    OUT("WM_TOUCH", kWmTouch);
    OUT("WM_MOUSEHOVER", kWmMouseHover);
    OUT("WM_DPICHANGED", kWmDpiChanged);
    OUT("WM_GETDPISCALEDSIZE", kWmGetDpiScaledSize);
    OUT("WM_USER", kWmUser);
    // virtual keys
    OUT("VK_BACK", kVkBack);
    OUT("VK_TAB", kVkTab);
    OUT("VK_CLEAR", kVkClear);
    OUT("VK_RETURN", kVkReturn);
    OUT("VK_SHIFT", kVkShift);
    OUT("VK_CONTROL", kVkControl);
    OUT("VK_MENU", kVkMenu);
    OUT("VK_ESCAPE", kVkEscape);
    OUT("VK_SPACE", kVkSpace);
    OUT("VK_PRIOR", kVkPrior);
    OUT("VK_NEXT", kVkNext);
    OUT("VK_END", kVkEnd);
    OUT("VK_HOME", kVkHome);
    OUT("VK_LEFT", kVkLeft);
    OUT("VK_UP", kVkUp);
    OUT("VK_RIGHT", kVkRight);
    OUT("VK_DOWN", kVkDown);
    OUT("VK_DELETE", kVkDelete);
    OUT("VK_HELP", kVkHelp);
    OUT("VK_LWIN", kVkLWin);
    OUT("VK_RWIN", kVkRWin);
    OUT("VK_NUMPAD0", kVkNumpad0);
    OUT("VK_F1", kVkF1);
    OUT("VK_F13", kVkF13);
    OUT("VK_F15", kVkF15);
    // MAPVK_VK_TO_CHAR, the keyboard hook codes and SPI_GETWHEELSCROLLLINES are grouped with the
    // keys because they are printed here next to the key constants.
    OUT("MAPVK_VK_TO_CHAR", kMapVkVkToChar);
    OUT("WH_KEYBOARD", kWhKeyboard);
    OUT("HC_ACTION", kHcAction);
    OUT("HC_NOREMOVE", kHcNoRemove);
    OUT("SPI_GETWHEELSCROLLLINES", kSpiGetWheelScrollLines);
    // touch
    OUT("TOUCHINPUT_SIZE", sizeof(TouchInput));
    // offsetof needs a standard-layout record. The numbers are taken for the target this program
    // is built for, so pointer-sized members give different offsets on 32-bit and 64-bit builds.
    OUT("TOUCHINPUT_X", offsetof(TouchInput, x));
    OUT("TOUCHINPUT_Y", offsetof(TouchInput, y));
    OUT("TOUCHINPUT_SOURCE", offsetof(TouchInput, source));
    OUT("TOUCHINPUT_ID", offsetof(TouchInput, id));
    OUT("TOUCHINPUT_FLAGS", offsetof(TouchInput, flags));
    OUT("TOUCHINPUT_EXTRA", offsetof(TouchInput, extraInfo));
    OUT("TOUCHEVENTF_MOVE", kTouchEventMove);
    OUT("TOUCHEVENTF_DOWN", kTouchEventDown);
    OUT("TOUCHEVENTF_UP", kTouchEventUp);
    OUT("TOUCHEVENTF_INRANGE", kTouchEventInRange);
    OUT("TOUCHEVENTF_PRIMARY", kTouchEventPrimary);
    OUT("TWF_WANTPALM", kTwfWantPalm);
    // windows
    OUT("GWLP_WNDPROC", kGwlpWndProc);
    OUT("GWLP_USERDATA", kGwlpUserData);
    OUT("GWL_STYLE", kGwlStyle);
    OUT("GWL_EXSTYLE", kGwlExStyle);
    OUT("WS_CHILD", kWsChild);
    OUT("WS_VISIBLE", kWsVisible);
    OUT("WS_EX_TOPMOST", kWsExTopmost);
    OUT("SW_HIDE", kSwHide);
    OUT("SW_SHOWNORMAL", kSwShowNormal);
    OUT("SW_SHOW", kSwShow);
    OUT("SWP_NOSIZE", kSwpNoSize);
    OUT("SWP_NOMOVE", kSwpNoMove);
    OUT("SWP_NOZORDER", kSwpNoZOrder);
    OUT("SWP_NOACTIVATE", kSwpNoActivate);
    OUT("GW_OWNER", kGwOwner);
    OUT("GW_CHILD", kGwChild);
    OUT("GW_HWNDNEXT", kGwHwndNext);
    OUT("GA_ROOT", kGaRoot);
    OUT("WPF_ASYNCWINDOWPLACEMENT", kWpfAsyncWindowPlacement);
    OUT("SMTO_ABORTIFHUNG", kSmtoAbortIfHung);
    OUT("RDW_INVALIDATE", kRdwInvalidate);
    OUT("RDW_ALLCHILDREN", kRdwAllChildren);
    OUT("DPI_PER_MONITOR_AWARE", kDpiContextPerMonitorAware);
    OUT("DPI_PER_MONITOR_AWARE_V2", kDpiContextPerMonitorAwareV2);
    // Of WindowPlacement, only the size and the offset of normalPosition are printed. Fields
    // before normalPosition are covered only through that offset, and fields after it only through
    // the size.
    OUT("WINDOWPLACEMENT_SIZE", sizeof(WindowPlacement));
    OUT("WINDOWPLACEMENT_NORMAL", offsetof(WindowPlacement, normalPosition));
    // cursors
    OUT("CURSORINFO_SIZE", sizeof(CursorInfo));
    OUT("CURSORINFO_POS", offsetof(CursorInfo, position));
    OUT("CURSOR_SHOWING", kCursorShowing);
    OUT("CURSOR_SUPPRESSED", kCursorSuppressed);
    OUT("IDC_ARROW", kIdcArrow);
    OUT("IDC_SIZENWSE", kIdcSizeNwse);
    OUT("IDC_SIZEWE", kIdcSizeWe);
    OUT("IDC_SIZENS", kIdcSizeNs);
    OUT("IMAGE_ICON", kImageIcon);
    OUT("IMAGE_CURSOR", kImageCursor);
    OUT("LR_LOADFROMFILE", kLrLoadFromFile);
    OUT("LR_SHARED", kLrShared);
    // COM and drag and drop
    OUT("CF_TEXT", kCfTextFormat);
    OUT("CF_HDROP", kCfHDrop);
    OUT("TYMED_HGLOBAL", kTymedHGlobal);
    OUT("DVASPECT_CONTENT", kDvAspectContent);
    OUT("DROPEFFECT_COPY", kDropEffectCopy);
    // For an HRESULT with the high bit set, the printed number depends on the constant's type. A
    // signed 32-bit constant prints negative; an unsigned one prints as a large positive number,
    // because the cast keeps the value, not the bit pattern.
    OUT("S_FALSE", kSFalse);
    OUT("E_NOINTERFACE", kENoInterface);
    OUT("E_INVALIDARG", kEInvalidArg);
    OUT("DV_E_FORMATETC", kDvEFormatEtc);
    OUT("DV_E_TYMED", kDvETymed);
    OUT("DRAGDROP_E_INVALIDHWND", kDragDropEInvalidHwnd);
    OUT("DRAGDROP_E_ALREADYREGISTERED", kDragDropEAlreadyRegistered);
    OUT("DRAGDROP_E_NOTREGISTERED", kDragDropENotRegistered);
    OUT("CO_E_NOTINITIALIZED", kCoENotInitialized);
    // Only data1 of the two interface IDs and bytes 0 and 7 of data4 for IUnknown are printed. A
    // difference confined to data2, data3 or the middle bytes of data4 does not appear in this
    // output.
    OUT("IID_IDROPTARGET_DATA1", kIidIDropTarget.data1);
    OUT("IID_IDATAOBJECT_DATA1", kIidIDataObject.data1);
    OUT("IID_IUNKNOWN_DATA4_0", kIidIUnknown.data4[0]);
    OUT("IID_IUNKNOWN_DATA4_7", kIidIUnknown.data4[7]);
    // FORMATETC_SIZE and GUID_SIZE check the whole records. A changed member type that alters
    // padding is caught here even though no offsets are printed.
    OUT("FORMATETC_SIZE", sizeof(FormatEtc));
    OUT("GUID_SIZE", sizeof(Guid));
    // GDI text and bitmaps
    OUT("LOGFONTW_SIZE", sizeof(LogFontW));
    OUT("LOGFONTW_WEIGHT", offsetof(LogFontW, weight));
    OUT("LOGFONTW_ITALIC", offsetof(LogFontW, italic));
    OUT("LOGFONTW_QUALITY", offsetof(LogFontW, quality));
    OUT("LOGFONTW_FACENAME", offsetof(LogFontW, faceName));
    // BITMAPINFOHEADER is checked at its first and last printed fields. BITMAPINFO and RGBQUAD
    // sizes follow, so the colour table placement is covered by the combination.
    OUT("BITMAPINFOHEADER_SIZE", sizeof(BitmapInfoHeader));
    OUT("BITMAPINFOHEADER_BITCOUNT", offsetof(BitmapInfoHeader, bitCount));
    OUT("BITMAPINFOHEADER_COMPRESSION", offsetof(BitmapInfoHeader, compression));
    OUT("BITMAPINFOHEADER_CLRIMPORTANT", offsetof(BitmapInfoHeader, clrImportant));
    OUT("BITMAPINFO_SIZE", sizeof(BitmapInfo));
    OUT("RGBQUAD_SIZE", sizeof(RgbQuad));
    // SizeRecord is printed under the name SIZE_SIZE, matching the Windows record it stands in
    // for.
    OUT("SIZE_SIZE", sizeof(SizeRecord));
    // menus, owner drawing, pens and drawing, synthesized input, drag sources
    OUT("MENUITEMINFOW_SIZE", sizeof(MenuItemInfoW));
    OUT("MENUITEMINFOW_SUBMENU", offsetof(MenuItemInfoW, subMenu));
    OUT("MENUITEMINFOW_DATA", offsetof(MenuItemInfoW, itemData));
    OUT("MENUITEMINFOW_TYPEDATA", offsetof(MenuItemInfoW, typeData));
    OUT("MENUITEMINFOW_CCH", offsetof(MenuItemInfoW, cch));
    OUT("MENUITEMINFOW_BMPITEM", offsetof(MenuItemInfoW, itemBitmap));
    OUT("MENUINFO_SIZE", sizeof(MenuInfo));
    OUT("MENUINFO_MENUDATA", offsetof(MenuInfo, menuData));
    OUT("MEASUREITEMSTRUCT_SIZE", sizeof(MeasureItemStruct));
    OUT("MEASUREITEMSTRUCT_DATA", offsetof(MeasureItemStruct, itemData));
    OUT("DRAWITEMSTRUCT_SIZE", sizeof(DrawItemStruct));
    OUT("DRAWITEMSTRUCT_DC", offsetof(DrawItemStruct, dc));
    OUT("DRAWITEMSTRUCT_RECT", offsetof(DrawItemStruct, rect));
    OUT("DRAWITEMSTRUCT_DATA", offsetof(DrawItemStruct, itemData));
    // For the input record, only the size and the offset of the keyboard member are printed. The
    // offset tells whether the keyboard data starts after the type field with the expected
    // padding.
    OUT("INPUT_SIZE", sizeof(InputRecord));
    OUT("INPUT_KI", offsetof(InputRecord, keyboard));
    // The flag groups below (menu item masks, types, states, owner-draw codes and popup options)
    // are printed in full so that each bit is compared individually rather than as combined masks.
    OUT("MIIM_STATE", kMiimState);
    OUT("MIIM_ID", kMiimId);
    OUT("MIIM_SUBMENU", kMiimSubmenu);
    OUT("MIIM_CHECKMARKS", kMiimCheckmarks);
    OUT("MIIM_TYPE", kMiimType);
    OUT("MIIM_DATA", kMiimData);
    OUT("MIIM_STRING", kMiimString);
    OUT("MIIM_BITMAP", kMiimBitmap);
    OUT("MIIM_FTYPE", kMiimFType);
    OUT("MFT_BITMAP", kMftBitmap);
    OUT("MFT_OWNERDRAW", kMftOwnerDraw);
    OUT("MFT_RADIOCHECK", kMftRadioCheck);
    OUT("MFT_SEPARATOR", kMftSeparator);
    OUT("MFS_GRAYED", kMfsGrayed);
    OUT("MFS_DISABLED", kMfsDisabled);
    OUT("MFS_CHECKED", kMfsChecked);
    OUT("MFS_HILITE", kMfsHilite);
    OUT("MF_BYPOSITION", kMfByPosition);
    OUT("MIM_MAXHEIGHT", kMimMaxHeight);
    OUT("MIM_MENUDATA", kMimMenuData);
    OUT("MIM_STYLE", kMimStyle);
    OUT("MNS_NOCHECK", kMnsNoCheck);
    OUT("ODT_MENU", kOdtMenu);
    OUT("ODA_DRAWENTIRE", kOdaDrawEntire);
    OUT("ODA_SELECT", kOdaSelect);
    OUT("ODS_SELECTED", kOdsSelected);
    OUT("ODS_GRAYED", kOdsGrayed);
    OUT("ODS_DISABLED", kOdsDisabled);
    OUT("ODS_CHECKED", kOdsChecked);
    OUT("TPM_RIGHTBUTTON", kTpmRightButton);
    OUT("TPM_NONOTIFY", kTpmNoNotify);
    OUT("TPM_RETURNCMD", kTpmReturnCmd);
    OUT("TPM_NOANIMATION", kTpmNoAnimation);
    OUT("SM_CYMENU", kSmCyMenu);
    OUT("SM_CXMENUCHECK", kSmCxMenuCheck);
    OUT("SM_CYMENUCHECK", kSmCyMenuCheck);
    OUT("LR_DEFAULTSIZE", kLrDefaultSize);
    // The pen, text-output, raster and system colour constants are printed with the menu group
    // because they appear in this section of calls.
    OUT("PS_SOLID", kPsSolid);
    OUT("PS_NULL", kPsNull);
    OUT("PS_INSIDEFRAME", kPsInsideFrame);
    OUT("ETO_OPAQUE", kEtoOpaque);
    OUT("ETO_CLIPPED", kEtoClipped);
    OUT("SRCCOPY", kSrcCopy);
    OUT("COLOR_MENU", kColorMenu);
    OUT("COLOR_MENUTEXT", kColorMenuText);
    OUT("COLOR_HIGHLIGHT", kColorHighlight);
    OUT("COLOR_HIGHLIGHTTEXT", kColorHighlightText);
    OUT("COLOR_GRAYTEXT", kColorGrayText);
    OUT("COLOR_MENUHILIGHT", kColorMenuHilight);
    OUT("RDW_INTERNALPAINT", kRdwInternalPaint);
    OUT("RDW_NOFRAME", kRdwNoFrame);
    // INPUT_KEYBOARD and the KEYEVENTF_ flags go with the layout printed above for InputRecord.
    OUT("INPUT_KEYBOARD", kInputKeyboard);
    OUT("KEYEVENTF_KEYUP", kKeyEventfKeyUp);
    OUT("KEYEVENTF_UNICODE", kKeyEventfUnicode);
    // These HRESULT and drag-and-drop status values are subject to the same signed-or-unsigned
    // printing as the COM codes earlier.
    OUT("E_NOTIMPL", kENotImpl);
    OUT("E_UNEXPECTED", kEUnexpected);
    OUT("OLE_E_ADVISENOTSUPPORTED", kOleEAdviseNotSupported);
    OUT("DRAGDROP_S_DROP", kDragDropSDrop);
    OUT("DRAGDROP_S_CANCEL", kDragDropSCancel);
    OUT("DRAGDROP_S_USEDEFAULTCURSORS", kDragDropSUseDefaultCursors);
    OUT("DATADIR_GET", kDataDirGet);
    OUT("DATADIR_SET", kDataDirSet);
    OUT("MK_LBUTTON", kMkLButton);
    OUT("MK_RBUTTON", kMkRButton);
    // The font weight, charset, precision, quality and pitch constants fill the LOGFONTW fields
    // whose offsets were printed above.
    OUT("FW_DONTCARE", kFwDontCare);
    OUT("FW_NORMAL", kFwNormal);
    OUT("FW_BOLD", kFwBold);
    OUT("ANSI_CHARSET", kAnsiCharset);
    OUT("OUT_DEFAULT_PRECIS", kOutDefaultPrecis);
    OUT("OUT_CHARACTER_PRECIS", kOutCharacterPrecis);
    OUT("CLIP_DEFAULT_PRECIS", kClipDefaultPrecis);
    OUT("CLIP_CHARACTER_PRECIS", kClipCharacterPrecis);
    OUT("NONANTIALIASED_QUALITY", kNonAntialiasedQuality);
    OUT("ANTIALIASED_QUALITY", kAntialiasedQuality);
    OUT("CLEARTYPE_QUALITY", kCleartypeQuality);
    OUT("CLEARTYPE_NATURAL_QUALITY", kCleartypeNaturalQuality);
    OUT("DEFAULT_PITCH", kDefaultPitch);
    OUT("BI_RGB", kBiRgb);
    OUT("DIB_RGB_COLORS", kDibRgbColors);
    OUT("TRANSPARENT", kTransparent);
    OUT("OPAQUE", kOpaque);
    // The DT_ flags are printed one by one, so a single wrong bit shows up by its own name.
    OUT("DT_CENTER", kDtCenter);
    OUT("DT_RIGHT", kDtRight);
    OUT("DT_VCENTER", kDtVCenter);
    OUT("DT_BOTTOM", kDtBottom);
    OUT("DT_SINGLELINE", kDtSingleLine);
    OUT("DT_NOCLIP", kDtNoClip);
    OUT("DT_CALCRECT", kDtCalcRect);
    OUT("DT_NOPREFIX", kDtNoPrefix);
    // CLR_INVALID prints according to its declared type, in the same way as the HRESULT values.
    OUT("CLR_INVALID", kClrInvalid);
    return 0;
}
