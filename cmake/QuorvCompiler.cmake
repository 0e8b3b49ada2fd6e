# Compiler settings shared by every target of the project.

find_program(QUORV_CCACHE ccache)
if(QUORV_CCACHE)
    # A base dir makes cached objects reusable from a clone in another folder.
    set(_launcher /usr/bin/env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
                  ${QUORV_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

add_library(quorv_options INTERFACE)
target_compile_options(quorv_options INTERFACE -Wall -Wextra -Wpedantic)
target_include_directories(quorv_options INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_features(quorv_options INTERFACE cxx_std_20)
if(QUORV_WERROR)
    target_compile_options(quorv_options INTERFACE -Werror)
endif()

if(QUORV_SANITIZE)
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined
             -fno-omit-frame-pointer)
    add_compile_options(${_san})
    add_link_options(${_san})
endif()

# Keep debug info small: the sanitizer build is linked many times in CI.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    add_compile_options(-g1)
endif()

find_package(Threads REQUIRED)
