// platform/FileChooser.h: the modal choosers for a file to open, a file to save under
// and a folder, answered by a script.
//
// There is no desktop to show a dialog on, so every chooser is answered from a queue
// of scripted answers that tests (or a tool) fill; with no answer waiting the user
// cancels, which is also the answer when nobody scripted anything. Each request is
// recorded, so that tests can see what a chooser was asked to show.
// Threads: any thread; one mutex guards the script and the record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Windows.h"

namespace kvplat {

enum class ChooserKind : uint8_t { OpenFile, SaveFile, Folder, BrowseFolder };

/// One file type offered: its name ("WAV files (*.wav)") and its pattern ("*.wav;*.aif").
struct ChooserFileType {
    std::string name;
    std::string pattern;
};

/// What a chooser is asked to show. Texts are UTF-8; folders and names are Windows paths.
struct ChooserRequest {
    ChooserKind kind = ChooserKind::OpenFile;
    std::string title;
    std::string fileName;           // the suggested file name
    std::string folder;             // the folder to open in, or to suggest
    bool forceFolder = false;       // open in folder rather than only suggest it
    std::string defaultExtension;   // for SaveFile
    std::vector<ChooserFileType> fileTypes;
    WindowHandle owner = nullptr;
};

/// ShowChooser: shows the chooser modally and waits for the answer. True with chosen
/// set to the chosen path (a Windows path), or false when the user cancelled (last
/// error kErrCancelled, chosen untouched).
bool ShowChooser(const ChooserRequest& request, std::string& chosen);

/// TestScriptChooserAnswer: test hook. Queues the answer for the next chooser shown:
/// a path to choose, or an empty text to cancel.
void TestScriptChooserAnswer(const std::string& path);

/// TestChooserRequests: test hook. Every request shown since the last reset, in order.
std::vector<ChooserRequest> TestChooserRequests();

/// TestResetChoosers: test hook. Forgets the scripted answers and the recorded requests.
void TestResetChoosers();

}  // namespace kvplat
