# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALLOWIN_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model gives std::thread and friends; the win32 model has none in GCC 12.
set(CMAKE_C_COMPILER ${TALLOWIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALLOWIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TALLOWIN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALLOWIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: the compiler's runtime (libgcc, libstdc++, winpthread) linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Built programs run under wine on the build machine.
find_program(TALLOWIN_WINE NAMES wine wine64)
if(TALLOWIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLOWIN_WINE})
endif()
