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

# Keep debug info small: the sanitizer build is linked many times in CI. Line tables are
# enough for the sanitizers' stack traces.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    add_compile_options(-g1)
endif()

# Test code is compiled with less optimisation than the code it tests: a batch of test files
# spends most of its time in the optimiser (GoogleTest's assertions expand to much code), and
# -Og takes a third less time than -O1 there, while the libraries under test keep their -O1.
set(QUORV_TEST_OPTIMIZE "" CACHE STRING "Optimisation flag of test sources (default: -Og in Debug builds)")
if(QUORV_TEST_OPTIMIZE STREQUAL "" AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(QUORV_TEST_OPTIMIZE -Og)
endif()
function(quorv_test_code target)
    if(QUORV_TEST_OPTIMIZE)
        target_compile_options(${target} PRIVATE ${QUORV_TEST_OPTIMIZE})
    endif()
endfunction()

# The linker: the default GNU ld spends seconds on each large test program of the sanitizer
# build; lld links the same programs several times faster.
set(QUORV_LINKER "auto" CACHE STRING "Linker passed to -fuse-ld (auto: lld when installed)")
if(QUORV_LINKER STREQUAL "auto")
    find_program(QUORV_LLD ld.lld)
    mark_as_advanced(QUORV_LLD)
    if(QUORV_LLD)
        set(_linker lld)
    else()
        message(STATUS "ld.lld not found (tools/setup.sh installs it): linking with the default linker")
        set(_linker "")
    endif()
else()
    set(_linker ${QUORV_LINKER})
endif()
if(_linker)
    add_link_options(-fuse-ld=${_linker})
endif()

# Unity builds: the sources of a folder are compiled in batches of QUORV_UNITY_BATCH files, so
# that the headers and the template code they share (the standard library, GoogleTest) are
# parsed and generated once per batch instead of once per file. Batches never cross folders:
# adding a file regroups only its own folder.
option(QUORV_UNITY_BUILD "Compile the sources of each folder in batches" ON)
set(QUORV_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")
# No precompiled headers: within a unity batch the shared headers are parsed once anyway, and a
# batch of 8 test files took 48 to 53 CPU seconds with them against 50 without.

find_package(Threads REQUIRED)
