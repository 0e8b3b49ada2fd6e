# Helpers that give every component the same shape:
#   quorv_component(<folder> SOURCES ... [LINKS ...])   the component's static library
#   quorv_component_testing(<folder> SOURCES ... [LINKS ...])   <target>_testing helpers
#   quorv_component_tests(<folder> SOURCES ... [LINKS ...])     <target>_tests, run by ctest
#   quorv_component_bench(<folder> SOURCES ... [LINKS ...])     benchmarks, Release only
#   quorv_glob_component(...)   all of the above from the files found (see below)
# The target name is the folder name with '-' turned into '_'.

function(quorv_target_name out folder)
    string(REPLACE "-" "_" name "${folder}")
    set(${out} ${name} PARENT_SCOPE)
endfunction()

# Unity batches for a target (see QuorvCompiler.cmake). Targets of one source file gain nothing.
#   quorv_unity_batches(<target>)
function(quorv_unity_batches target)
    get_target_property(sources ${target} SOURCES)
    set(cpp_sources)
    foreach(source IN LISTS sources)
        # Generated sources (absolute paths) are large tables: they stay on their own.
        if(source MATCHES "\\.cpp$" AND NOT IS_ABSOLUTE "${source}")
            list(APPEND cpp_sources ${source})
        endif()
    endforeach()
    list(LENGTH cpp_sources count)
    if(count LESS 2)
        return()
    endif()
    if(QUORV_UNITY_BUILD)
        # Batches in the folder's sorted order; names that clash between two files of a folder
        # are renamed rather than kept apart. Files that include the X11, XCB, Wayland or SDL
        # window-system headers stay on their own: those define macros (None, Bool, Status)
        # that would break every later file of a batch.
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source IN LISTS cpp_sources)
            file(STRINGS "${source_dir}/${source}" platform_includes
                 REGEX "^#include <(X11/|xcb/|wayland-|SDL_syswm)")
            if(platform_includes)
                set_property(SOURCE ${source} TARGET_DIRECTORY ${target}
                             PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
                continue()
            endif()
            get_filename_component(folder "${source}" DIRECTORY)
            string(MAKE_C_IDENTIFIER "f_${folder}" key)
            if(NOT DEFINED seen_${key})
                set(seen_${key} 0)
            endif()
            math(EXPR batch "${seen_${key}} / ${QUORV_UNITY_BATCH}")
            math(EXPR seen_${key} "${seen_${key}} + 1")
            set_property(SOURCE ${source} TARGET_DIRECTORY ${target}
                         PROPERTY UNITY_GROUP "${key}_${batch}")
        endforeach()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    endif()
endfunction()

function(quorv_component folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PUBLIC_LINKS" ${ARGN})
    quorv_target_name(target ${folder})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_link_libraries(${target} PUBLIC quorv_options ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_LINKS})
    quorv_unity_batches(${target})
endfunction()

function(quorv_component_testing folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    quorv_target_name(target ${folder})
    add_library(${target}_testing STATIC ${ARG_SOURCES})
    target_link_libraries(${target}_testing PUBLIC ${target} GTest::gtest ${ARG_LINKS})
    quorv_test_code(${target}_testing)
    quorv_unity_batches(${target}_testing)
endfunction()

function(quorv_component_tests folder)
    if(NOT QUORV_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    quorv_target_name(target ${folder})
    add_executable(${target}_tests ${ARG_SOURCES})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_LINKS}
                                                  GTest::gmock GTest::gtest_main)
    quorv_test_code(${target}_tests)
    quorv_unity_batches(${target}_tests)
    # Tests are listed at run time, so a test added in a .cpp needs no CMake edit.
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "QUORV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

function(quorv_component_bench folder)
    if(NOT QUORV_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    quorv_target_name(target ${folder})
    foreach(source IN LISTS ARG_SOURCES)
        # Prefixed with the component: two components may both have a json_bench.cpp.
        get_filename_component(stem ${source} NAME_WE)
        set(program ${target}_${stem})
        add_executable(${program} ${source})
        target_link_libraries(${program} PRIVATE ${target} ${ARG_LINKS} benchmark::benchmark_main)
        # Benchmarks that read files of the repository find them from any working folder.
        target_compile_definitions(${program} PRIVATE
                                   QUORV_DEFAULT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
        set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                    ${CMAKE_BINARY_DIR}/bench)
    endforeach()
endfunction()

# The usual shape in one call: every .cpp below the folder goes into the library, except
#   *_test.cpp            -> <target>_tests
#   testing/*.cpp         -> <target>_testing
#   bench/*_bench.cpp     -> one benchmark program each
#   main.cpp, resources/, testdata/, and the component's own top-level tools/
#                         -> not compiled here (programs add their own target); a module
#                            folder named tools/ deeper down is ordinary library code
# Files are found again at build time, so adding a file needs no CMake edit.
#   quorv_glob_component(<folder> [LINKS ...] [PUBLIC_LINKS ...] [TEST_LINKS ...])
function(quorv_glob_component folder)
    cmake_parse_arguments(ARG "" "" "LINKS;PUBLIC_LINKS;TEST_LINKS" ${ARGN})
    set(dir ${CMAKE_SOURCE_DIR}/${folder})
    file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp)
    set(library_sources)
    set(test_sources)
    set(testing_sources)
    set(bench_sources)
    foreach(file IN LISTS all)
        if(file MATCHES "^tools/" OR file MATCHES "(^|/)(resources|testdata)/"
           OR file MATCHES "(^|/)main\\.cpp$")
            continue()
        elseif(file MATCHES "^bench/.*_bench\\.cpp$")
            list(APPEND bench_sources ${file})
        elseif(file MATCHES "^bench/")
            continue()
        elseif(file MATCHES "_test\\.cpp$")
            list(APPEND test_sources ${file})
        elseif(file MATCHES "^testing/")
            list(APPEND testing_sources ${file})
        else()
            list(APPEND library_sources ${file})
        endif()
    endforeach()

    quorv_target_name(target ${folder})
    quorv_component(${folder} SOURCES ${library_sources}
                    LINKS ${ARG_LINKS} PUBLIC_LINKS ${ARG_PUBLIC_LINKS})
    if(QUORV_TESTS)
        set(test_links ${ARG_TEST_LINKS} quorv_core_testing)
        if(testing_sources)
            quorv_component_testing(${folder} SOURCES ${testing_sources})
            list(APPEND test_links ${target}_testing)
        endif()
        if(test_sources)
            quorv_component_tests(${folder} SOURCES ${test_sources} LINKS ${test_links})
        endif()
    endif()
    if(bench_sources)
        quorv_component_bench(${folder} SOURCES ${bench_sources} LINKS ${ARG_TEST_LINKS})
    endif()
endfunction()
