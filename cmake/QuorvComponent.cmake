# Helpers that give every component the same shape:
#   quorv_component(<folder> SOURCES ... [LINKS ...])   the component's static library
#   quorv_component_testing(<folder> SOURCES ... [LINKS ...])   <target>_testing helpers
#   quorv_component_tests(<folder> SOURCES ... [LINKS ...])     <target>_tests, run by ctest
#   quorv_component_bench(<folder> SOURCES ... [LINKS ...])     benchmarks, Release only
# The target name is the folder name with '-' turned into '_'.

function(quorv_target_name out folder)
    string(REPLACE "-" "_" name "${folder}")
    set(${out} ${name} PARENT_SCOPE)
endfunction()

function(quorv_component folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PUBLIC_LINKS" ${ARGN})
    quorv_target_name(target ${folder})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_link_libraries(${target} PUBLIC quorv_options ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_LINKS})
endfunction()

function(quorv_component_testing folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    quorv_target_name(target ${folder})
    add_library(${target}_testing STATIC ${ARG_SOURCES})
    target_link_libraries(${target}_testing PUBLIC ${target} GTest::gtest ${ARG_LINKS})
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
        get_filename_component(stem ${source} NAME_WE)
        add_executable(${stem} ${source})
        target_link_libraries(${stem} PRIVATE ${target} ${ARG_LINKS} benchmark::benchmark_main)
        set_target_properties(${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                 ${CMAKE_BINARY_DIR}/bench)
    endforeach()
endfunction()
