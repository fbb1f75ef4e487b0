set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Warnings for our own targets (third-party code is compiled with its own settings).
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wformat=2)
add_library(qv::warnings ALIAS qv_warnings)

set(KROVLIN_SANITIZE "" CACHE STRING "Native sanitizers: empty, 'address;undefined' or 'thread'")
if(KROVLIN_SANITIZE AND NOT WIN32)
  list(JOIN KROVLIN_SANITIZE "," _san)
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_san})
endif()

if(WIN32)
  # Wide-character Win32 API everywhere, a Windows 7 baseline, lean headers that agree with
  # winsock2 (libcurl), and no DLLs beyond the system's: the executable runs by itself.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                          _WIN32_WINNT=0x0601 WINVER=0x0601 __USE_MINGW_ANSI_STDIO=1)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# The 32-bit build: SSE2 arithmetic rather than x87's wider intermediates, so that it computes
# the same figures (progress, speeds) as the x86_64 build the tests run; and the whole 4 GB of
# address space under a 64-bit system.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-msse2 -mfpmath=sse)
  add_link_options(-Wl,--large-address-aware)
endif()

# The shipped build carries no symbols.
if(WIN32)
  add_link_options($<$<CONFIG:MinSizeRel,Release>:-s>)
endif()
