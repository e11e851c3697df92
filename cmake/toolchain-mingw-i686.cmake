# Cross build for 32-bit Windows: the release program. It cannot run on these
# machines (no 32-bit Wine), so this configuration builds without tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
