// platform/ErrorText.h: the system's message text for a Windows error number, as
// FormatMessage gives it from the system table (English), ending with ".\r\n".
#pragma once
#include <cstdint>
#include <string>

namespace kvplat {

/// FormatSystemMessage: true and the text for the numbers the layer reports; false and
/// an empty text (last error 317, message not found) for others. [any thread]
bool FormatSystemMessage(uint32_t error, std::string& text);

}  // namespace kvplat
