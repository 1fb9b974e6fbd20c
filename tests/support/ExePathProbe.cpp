// tests/support/ExePathProbe.cpp: prints what the library makes of its own executable's
// path, for tests that start this program from a folder with a long path.
//
// Output, one line each: the code and text of Utils::GetPathToCurrentApplication, then
// the text of Utils::GetCurrentProcessPath ("unchanged" when it left its text alone).
#include <cstdio>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/Utils/KCBundle.h"
#include "foundation/Utils/KUSystemUtils.h"

int main() {
    using namespace kvKorvel;
    FM::KCStPath app;
    int code = Utils::GetPathToCurrentApplication(app);
    std::printf("%d %s\n", code, code == 0 ? app.GetNativePathString().c_str() : "");
    KCFixedString<2047> process("unchanged");
    Utils::GetCurrentProcessPath(process);
    std::printf("%s\n", process.c_str());
    return 0;
}
