# A line comment
#[[ A bracket comment
    over lines ]]
#[==[ with ]] inside ]==]
cmake_minimum_required(VERSION 3.20)
project(sample VERSION 1.2.3 LANGUAGES CXX)

option(SAMPLE_TESTS "Build the tests" ON)
set(SOURCES src/main.cpp src/util.cpp)
set(MESSAGE "Path: ${CMAKE_SOURCE_DIR}/bin \"quoted\"\n")
set(RAW [=[raw ${not_expanded} text]=])

if(SAMPLE_TESTS AND NOT DEFINED ENV{CI})
  add_executable(sample ${SOURCES})
  target_link_libraries(sample PRIVATE fmt::fmt)
  target_compile_definitions(sample PRIVATE $<$<CONFIG:Debug>:DEBUG=1>)
elseif(WIN32)
  message(STATUS "Windows: $ENV{PATH}")
endif()

foreach(file IN LISTS SOURCES)
  message(${file})
endforeach()

function(helper name)
  set(${name}_found TRUE PARENT_SCOPE)
endfunction()

# Escapes in unquoted arguments open no string.
list(APPEND options --define=\"${name}\" \; \$name)
