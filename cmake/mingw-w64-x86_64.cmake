# Cross build for 64-bit Windows with Debian's MinGW-w64 in the posix thread model
# (g++-mingw-w64-x86-64-posix): Qt needs std::mutex and std::thread, which the win32 model lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMAP_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VELMAP_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VELMAP_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VELMAP_MINGW_TRIPLE}-windres windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMAP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the programs run under Wine without the MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 package has no `wine` command of its own; its loader lives in /usr/lib/wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR OR CMAKE_CROSSCOMPILING_EMULATOR STREQUAL "wine")
  find_program(VELMAP_WINE NAMES wine wine64 HINTS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(VELMAP_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VELMAP_WINE}" CACHE FILEPATH "Runs the Windows programs" FORCE)
  endif()
endif()
