# Shared helpers for the project's targets.

function(varnel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(VARNEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# varnel_library(<name> [SOURCES ...] [DEPS ...])
# Builds the static library varnel_<name> from every .cpp/.h in the calling folder
# (not recursing) plus SOURCES; its include root is src/ so headers are included as
# "folder/Type.h".
function(varnel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT files AND NOT ARG_SOURCES)
    # A folder that has no code yet still gives its neighbours something to link.
    add_library(varnel_${name} INTERFACE)
    target_include_directories(varnel_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(varnel_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(varnel_${name} STATIC ${files} ${ARG_SOURCES})
  target_include_directories(varnel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(varnel_${name} PUBLIC ${ARG_DEPS})
  varnel_warnings(varnel_${name})
endfunction()

# varnel_test(<name> [SOURCES ...] [DEPS ...] [TIMEOUT seconds])
# One GoogleTest executable test_<name> from every .cpp in the calling folder plus SOURCES,
# with a main() that owns a QApplication on the offscreen platform.
function(varnel_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT files AND NOT ARG_SOURCES)
    return()
  endif()
  add_executable(test_${name} ${files} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE varnel_test_support ${ARG_DEPS})
  varnel_warnings(test_${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # gtest_discover_tests flattens list-valued properties, so each property holds one value.
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${name})
endfunction()

# varnel_bench(<name> [SOURCES ...] [DEPS ...]): a Google Benchmark executable bench_<name>.
function(varnel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(bench_${name} ${files} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE varnel_bench_support ${ARG_DEPS})
  varnel_warnings(bench_${name})
  set_property(GLOBAL APPEND PROPERTY VARNEL_BENCHES bench_${name})
endfunction()

# varnel_link(<name> <deps...>): links more libraries into varnel_<name>, whether it has code
# yet (static) or not (interface).
function(varnel_link name)
  get_target_property(type varnel_${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(varnel_${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(varnel_${name} PUBLIC ${ARGN})
  endif()
endfunction()

# varnel_link_folders(<name> <folders...>): links varnel_<folder> for each listed src/ folder
# (or src/platform/<service> written as platform_<service>) that exists in the tree.
function(varnel_link_folders name)
  foreach(folder IN LISTS ARGN)
    string(REPLACE "platform_" "platform/" path ${folder})
    if(EXISTS ${PROJECT_SOURCE_DIR}/src/${path}/CMakeLists.txt)
      varnel_link(${name} varnel_${folder})
    endif()
  endforeach()
endfunction()
