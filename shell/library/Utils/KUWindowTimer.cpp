// shell/library/Utils/KUWindowTimer.cpp: window timers and application functions over
// the platform's window system, process list and opener.
#include "shell/library/Utils/KUWindowTimer.h"

#if KV_BUILD == 15
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/KUValidatable.h"
#include "foundation/Utils/KUSystemUtils.h"
#include "platform/Errors.h"
#include "platform/Modules.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/System.h"

// The two levels make KV_NAMESPACE expand before it is turned into text, so the class name carries
// the namespace's value and not its name.
#define KV_TEXT_OF(x) #x
#define KV_TEXT(x) KV_TEXT_OF(x)

KV_BEGIN_NAMESPACE
namespace Utils {

namespace {

// The index of the timer window class; raised only when a class cannot make windows.
uint16_t gTimerClassIndex = 0;

// Timer windows need only default handling, because the ticks go to TimerProc, which is passed to
// SetTimer.
kvplat::LResult TimerWindowProc(kvplat::WindowHandle window, uint32_t message, kvplat::WParam wParam,
                                kvplat::LParam lParam) {
    return kvplat::DefWindowProc(window, message, wParam, lParam);
}

// The window is checked first because a tick may still arrive for a window that is gone. Slot 0
// holds the record that StartWindowTimer stored; a null slot or callback does nothing.
void TimerProc(kvplat::WindowHandle window, uint32_t, uintptr_t, uint32_t) {
    if (!kvplat::IsWindow(window))
        return;
    auto* timer = reinterpret_cast<KTTimerRef*>(kvplat::GetWindowLongPtr(window, 0));
    if (timer && timer->callback)
        timer->callback(timer->userData);
}

// A hidden window of the module's timer class, or null after 100 failed classes.
kvplat::WindowHandle CreateTimerWindow() {
    const void* module = kvplat::GetExecutableModule();
    // The search starts at the module-wide index, so once one class has failed, later calls start
    // at the index that last worked.
    while (gTimerClassIndex < 100) {
        KCFixedString<127> name("KorvelWindowClassForSetTimer_" KV_TEXT(KV_NAMESPACE) "_");
        name << static_cast<unsigned int>(gTimerClassIndex);
        kvplat::WindowClassInfo info;
        // A class already registered under this module is reused, so several timer windows share
        // one class.
        if (!kvplat::GetClassInfo(module, name.c_str(), &info)) {
            kvplat::WindowClassInfo timerClass;
            timerClass.proc = &TimerWindowProc;
            // The 8 extra bytes hold the KTTimerRef pointer that TimerProc reads at offset 0.
            timerClass.windowExtra = 8;
            timerClass.module = module;
            timerClass.name = name.c_str();
            kvplat::RegisterClass(timerClass);
        }
        kvplat::WindowHandle window = kvplat::CreateWindow(0, name.c_str(), "KorvelSetTimerWindow", 0, 0, 0, 0, 0,
                                                           nullptr, module, nullptr);
        if (window)
            return window;
        // The raised index stays raised for every later timer.
        ++gTimerClassIndex;
    }
    return nullptr;
}

}  // namespace

int StartWindowTimer(double seconds, KTTimerCallback callback, void* userData, KTTimerRef*& timer) {
    kvplat::WindowHandle window = nullptr;
    // Any exception from building the name or from the platform calls is taken as no window, so
    // none leaves this function.
    try {
        window = CreateTimerWindow();
    } catch (...) {
        window = nullptr;
    }
    if (!window)
        return eSomeThingNotInitailzed;
    auto* record = new (std::nothrow) KTTimerRef{callback, userData, window, 0};
    if (!record) {
        kvplat::DestroyWindow(window);
        return eMemOutOfMemory;
    }
    // The record is stored before SetTimer, so the first tick already finds it.
    kvplat::SetWindowLongPtr(window, 0, reinterpret_cast<intptr_t>(record));
    // Whole milliseconds, truncated; a negative or not-a-number time is 0 and a longer
    // one than the system's longest timer (0x7FFFFFFF ms) is that.
    const double wanted = seconds * 1000.0;
    // For example, 1.5 s gives 1500 ms and 0.0004 s gives 0. Not-a-number fails both comparisons
    // and gives 0.
    const auto ms = wanted >= 0x7FFFFFFF ? 0x7FFFFFFFu : wanted > 0 ? static_cast<uint32_t>(wanted) : 0u;
    // The record's address serves as the timer id, and each live record has its own address.
    record->timerId = kvplat::SetTimer(window, reinterpret_cast<uintptr_t>(record), ms, &TimerProc);
    timer = record;
    return eNoErr;
}

int StopWindowTimer(KTTimerRef*& timer) {
    if (!timer)
        return eNoErr;
    std::string className;
    // The class name is read while the window still exists, because the class is unregistered
    // after the window is destroyed.
    kvplat::GetClassName(timer->window, className);
    if (className.size() > 127)
        className.resize(127);  // read into 128 bytes
    // The timer is killed before the window is destroyed and the record is freed, so no tick can
    // read a freed record.
    kvplat::KillTimer(timer->window, timer->timerId);
    kvplat::DestroyWindow(timer->window);
    kvplat::UnregisterClass(className.c_str(), nullptr);
    delete timer;
    timer = nullptr;
    return eNoErr;
}

bool IsApplicationRunning(const char* name, bool exact) {
    // A null name acts as empty. That matches every process in the contains mode, and in the exact
    // mode only an empty file name.
    const std::string_view wanted = name ? name : "";
    std::vector<kvplat::ProcessEntry> processes;
    try {
        if (!kvplat::GetProcessList(processes))
            return false;
    } catch (...) {
        return false;
    }
    for (const kvplat::ProcessEntry& p : processes) {
        if (exact ? p.exeFile == wanted : p.exeFile.find(wanted) != std::string::npos)
            return true;
    }
    return false;
}

int BringApplicationToFront() {
    // A null window is still passed on: the calls then fail and 0 is returned.
    kvplat::WindowHandle window = FindMainWindow(kvplat::GetCurrentProcessId());
    const uint32_t flags = kvplat::kSwpNoMove | kvplat::kSwpNoSize;
    // Raising the window to topmost and then clearing the flag leaves it above the other windows
    // without keeping it pinned there.
    kvplat::SetWindowPos(window, kvplat::kHwndTopmost, 0, 0, 0, 0, flags);
    kvplat::SetForegroundWindow(window);
    return kvplat::SetWindowPos(window, kvplat::kHwndNoTopmost, 0, 0, 0, 0, flags) ? 1 : 0;
}

int RevealInExplorer(const FM::KCStPath& file) {
    static constexpr char kSelect[] = "/select, ";
    KCFixedString<1023> parameters(kSelect);
    // The path is cut where the 1023-character text is full.
    parameters.append(file.GetNativePathString().c_str());
    // The file manager is given the item after the "/select, " switch.
    if (!kvplat::ShellRevealItem(std::string_view(parameters).substr(sizeof kSelect - 1)))
        return eGenericErr;
    return eNoErr;
}

int OpenWithShell(const char* text, size_t length) {
    // A null text gives an empty target, whatever length says.
    const std::string_view target = text ? std::string_view(text, length) : std::string_view();
    if (!kvplat::ShellOpen(target))
        return ConvertLastErrorWIN();
    return eNoErr;
}

}  // namespace Utils
KV_END_NAMESPACE
#endif
