// platform/ErrorText.cpp: message texts of the Windows error numbers the layer reports.
#include "platform/ErrorText.h"

#include "platform/Errors.h"

namespace kvplat {

// Searches the fixed table in order and appends "\r\n" to a matching text, so 5 gives "Access is
// denied.\r\n".
bool FormatSystemMessage(uint32_t error, std::string& text) {
    // A static const table, built once and only read, so concurrent calls share it without a lock.
    static const struct {
        uint32_t code;
        const char* text;
    } kTexts[] = {
        {0, "The operation completed successfully."},
        {1, "Incorrect function."},
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {4, "The system cannot open the file."},
        {5, "Access is denied."},
        {6, "The handle is invalid."},
        {8, "Not enough memory resources are available to process this command."},
        {13, "The data is invalid."},
        {14, "Not enough memory resources are available to complete this operation."},
        {15, "The system cannot find the drive specified."},
        {18, "There are no more files."},
        {19, "The media is write protected."},
        {32, "The process cannot access the file because it is being used by another process."},
        {33, "The process cannot access the file because another process has locked a portion of the file."},
        {38, "Reached the end of the file."},
        {50, "The request is not supported."},
        {80, "The file exists."},
        {87, "The parameter is incorrect."},
        {109, "The pipe has been ended."},
        {112, "There is not enough space on the disk."},
        {122, "The data area passed to a system call is too small."},
        {123, "The filename, directory name, or volume label syntax is incorrect."},
        {126, "The specified module could not be found."},
        {127, "The specified procedure could not be found."},
        {145, "The directory is not empty."},
        {183, "Cannot create a file when that file already exists."},
        {193, "%1 is not a valid Win32 application."},
        {203, "The system could not find the environment option that was entered."},
        {206, "The filename or extension is too long."},
        {259, "No more data is available."},
        {267, "The directory name is invalid."},
        {1009, "The configuration registry database is corrupt."},
        {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
        {1418, "Thread does not have a clipboard open."},
    };
    // The texts are returned as stored; the %1 in entry 193 is not filled in here.
    for (const auto& t : kTexts) {
        if (t.code == error) {
            text = std::string(t.text) + "\r\n";
            return true;
        }
    }
    // On a miss the text is emptied and the last error set to 317, the message-not-found number.
    // On a hit the last error is left as it was.
    text.clear();
    SetLastError(317);
    return false;
}

}  // namespace kvplat
