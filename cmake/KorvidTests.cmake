# GoogleTest from Debian's packaged sources, built for the target.
set(KORVID_GTEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${KORVID_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()

# Where the tests find the ready plug-in folder and the samples.
set(KORVID_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)
set(KORVID_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)

# korvid_add_gtest(name SOURCES a.cpp ... LIBS lib ... [WINDOWED])
# One executable per area: under Wine each process start costs about half a second.
function(korvid_add_gtest name)
  cmake_parse_arguments(T "WINDOWED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE interface ${T_LIBS} gtest gtest_main)
  if(KORVID_WIN32)
    target_link_libraries(${name} PRIVATE crwhostlib)
  endif()
  target_compile_definitions(${name} PRIVATE
    KORVID_PLUGIN_DIR="${KORVID_PLUGIN_DIR}"
    KORVID_BUILD_DIR="${CMAKE_BINARY_DIR}"
    KORVID_SOURCE_DIR="${KORVID_ROOT}")
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set(env "WINEDEBUG=-all" "WINEPREFIX=${KORVID_WINEPREFIX}" "WINEDLLOVERRIDES=mscoree,mshtml=\\;winedbg.exe=d")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
  if(T_WINDOWED)
    set_tests_properties(${name} PROPERTIES LABELS windowed)
  endif()
endfunction()
