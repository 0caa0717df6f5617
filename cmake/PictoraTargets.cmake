# Every library and program of the project is made through these two functions, so that no
# target can miss the flags the program's own code is held to: no implicit conversion between
# QString and 8-bit text, and no name that hides another (an error). They are PRIVATE, so
# code that only includes the headers is not held to them.
#
#   pictora_add_library(name [TEST_CODE] <add_library arguments>...)
#   pictora_add_executable(name [TEST_CODE] <add_executable arguments>...)
#
# TEST_CODE marks the tests', benchmarks' and fuzz targets' own code, which builds strings
# from literals freely and is held to neither; scripts/check-targets.py checks that every
# source under src/ is built with both.

function(pictora_strict_flags target)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE -Wshadow -Werror=shadow)
  endif()
endfunction()

function(pictora_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 TARGET "TEST_CODE" "" "")
  add_library(${name} ${TARGET_UNPARSED_ARGUMENTS})
  get_target_property(type ${name} TYPE)
  if(NOT TARGET_TEST_CODE AND NOT type STREQUAL "INTERFACE_LIBRARY")
    pictora_strict_flags(${name})
  endif()
endfunction()

function(pictora_add_executable name)
  cmake_parse_arguments(PARSE_ARGV 1 TARGET "TEST_CODE" "" "")
  add_executable(${name} ${TARGET_UNPARSED_ARGUMENTS})
  if(NOT TARGET_TEST_CODE)
    pictora_strict_flags(${name})
  endif()
endfunction()
