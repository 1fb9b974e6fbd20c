# Toolchain of the 32-bit tree: Debian's gcc with -m32 (g++-multilib) and the multiarch
# ":i386" libraries. Programs run under qemu-user, since an x86-64 machine need not run
# i386 programs natively. time_t and off_t are 64 bits wide, so dates after 2038 and
# files over 2 GB work; no time_t or off_t crosses into Debian's i386 libraries, which
# are built with 32-bit ones. Floating point goes through SSE2, as 32-bit Windows
# compilers do by default: the x87 unit's extended precision rounds twice and would
# change results (number texts read as doubles, for one).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(KV_I386_FLAGS "-m32 -msse2 -mfpmath=sse -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
set(CMAKE_C_FLAGS_INIT "${KV_I386_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KV_I386_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
# Libraries, packages and pkg-config files of the i386 architecture only.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
find_program(KV_QEMU_I386 qemu-i386 REQUIRED)
# The tests learn from KV_UNDER_EMULATOR that they run emulated.
set(CMAKE_CROSSCOMPILING_EMULATOR ${KV_QEMU_I386} -E KV_UNDER_EMULATOR=1)
