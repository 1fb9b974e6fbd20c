// KSCLib/LSCmn/Cmn_MessageBox.h: message boxes with the program's own button texts.
//
// On a display the box is drawn (the window system's message box) and a hook gives its
// buttons the program's own texts and lays them out before it is shown. Without a display
// (or with an answer scripted by a test) the box is not shown: the question is logged
// and the default button of the style is taken. In automatic test mode no box is shown
// at all.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

enum : uint32_t {
    MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
    MB_RETRYCANCEL = 5, MB_CANCELTRYCONTINUE = 6,
    MB_ICONERROR = 0x10, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
    MB_SYSTEMMODAL = 0x1000, MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000,
};

/// The buttons of a box type (the low four bits of the style): count and identifiers.
struct Cmn_ButtonLayout {
    int count;
    int ids[3];
};
Cmn_ButtonLayout ButtonLayoutOf(uint32_t inStyle);

/// ShowMessageBox: the identifier of the pressed button (1 OK, 2 Cancel, 3 Abort ...).
int ShowMessageBox(void* inOwner, void** outBox, const char* inText, const char* inCaption, uint32_t inStyle,
                   const char* inButton1 = nullptr, const char* inButton2 = nullptr, const char* inButton3 = nullptr);
/// ShowTestModeMessageBox: the position of the chosen button (1 to 3), 0 when none.
int ShowTestModeMessageBox(const char* inText, const char* inCaption, uint32_t inStyle, const char* inButton1,
                           const char* inButton2, const char* inButton3);

/// CopyTextToClipboard: puts the text on the clipboard as CF_TEXT, with a carriage
/// return before every bare line feed; waits out a clipboard held elsewhere (10 ms, at
/// most 9 retries). False when it could not.
bool CopyTextToClipboard(const char* inText, void* inOwner);
/// BoxClipboardText: the text that a box on the embedded console in test mode puts on
/// the clipboard: caption, text and a row of the button texts.
std::string BoxClipboardText(const char* inText, const char* inCaption, const char* b1, const char* b2,
                             const char* b3);

/// Where a box's buttons go once their texts are known.
struct Cmn_BoxGeometry {
    int clientWidth;   // of the box before the change
    int windowWidth, windowHeight;
    int button1Top, button1Height;  // client coordinates
    int offset;        // vertical growth of the text (TextGrowth)
    int clientTop;     // client top minus window top (the frame above the client area)
};
/// TextGrowth: the texts of a box grow so that each height minus 2 is a multiple of 13;
/// the growth of the last text is the vertical offset of the buttons (0 to 12).
int TextGrowth(const int* inTextHeights, int inCount);
struct Cmn_ButtonPlacement {
    int count;
    int x[3], width[3];
    int y, height;
    int boxWidth, boxHeight, boxShift;  // new window size; the box moves left by boxShift
};
/// LayoutButtons: button widths from inMeasure (text width in pixels, at least 60 each),
/// the box widened when they do not fit, the buttons centred with their gaps; a box of
/// one or two buttons whose first text is empty is cut just above the button row.
Cmn_ButtonPlacement LayoutButtons(const Cmn_BoxGeometry& inBox, int inCount, const char* const inTexts[3],
                                  const std::function<int(const char*)>& inMeasure);

/// Test hook: the answer (button identifier) that the next boxes give; 0 takes the
/// default button.
void TestSetMessageBoxAnswer(int inId);
