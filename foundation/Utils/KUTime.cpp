// foundation/Utils/KUTime.cpp: clock readings and the date-and-time text of each build.
#include "foundation/Utils/KUTime.h"

#include <cstring>
#include <ctime>

#include "foundation/KCFixedString.h"
#include "foundation/UMicroseconds.h"
#include "platform/Time.h"

KV_BEGIN_NAMESPACE
namespace Utils {

double GetSecondsCount() { return UMicroseconds().GetNativeTime() / 1000000.0; }

double GetTickExact() { return GetSecondsCount() * 60.0; }

double GetTickCount() { return static_cast<double>(kvplat::GetTickCount() / 17u); }

size_t FormatCurrentDateAndTime(char* buffer, size_t capacity) {
    if (buffer == nullptr)
        return 0;
    buffer[0] = 0;
    const int64_t now = kvplat::Time64();
#if KV_BUILD == 13
    std::tm local{};
    if (!kvplat::LocalTime64(now, local))
        return 0;
    // The capacity is strftime's limit, terminating zero included.
    size_t n = capacity == 0 ? 0 : std::strftime(buffer, capacity, "%Y/%m/%d_%H:%M:%S", &local);
    buffer[n] = 0;
    return n;
#else
    char text[26];
    if (!kvplat::CTime64(now, text))
        return 0;
    size_t n = std::strlen(text);
    if (n > capacity)
        n = capacity;
    // The last character goes: the line end of the ctime text, or, when the text was
    // cut at the capacity, the last one that fitted.
    if (n > 0)
        --n;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return n;
#endif
}

int GetCurrentDateAndTimeString(KCFixedStringBase& text) {
    if (text.peek() == nullptr)
        return 0;
    text.resize(FormatCurrentDateAndTime(text.peek(), text.capacity()));
    return 0;
}

}  // namespace Utils
KV_END_NAMESPACE
