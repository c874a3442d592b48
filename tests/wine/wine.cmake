# SPDX-License-Identifier: MIT
# The Windows console under Wine, tested from the Linux side: built
# natively, it runs the programs of the Windows build in
# LUMEKO_WINDOWS_BUILD_DIR (lumeko.exe, and the console test programs of
# tests/win32/windows.cmake) on pseudo-terminals and reads their screens.
add_executable(lumeko_wine_console_tests ${CMAKE_CURRENT_SOURCE_DIR}/wine/test_wine_console.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/support/scratch.cpp)
# The test support reads the program's table of display files.
target_include_directories(lumeko_wine_console_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(lumeko_wine_console_tests PRIVATE GTest::gtest GTest::gtest_main PkgConfig::VTERM)
target_compile_options(lumeko_wine_console_tests PRIVATE ${LUMEKO_WARNINGS})
# The fixtures (support/scratch.cpp) are built as for the unit tests,
# with the programs they know of.
get_target_property(LUMEKO_FIXTURE_DEFINITIONS lumeko_tests COMPILE_DEFINITIONS)
get_target_property(LUMEKO_FIXTURE_PROGRAMS lumeko_tests MANUALLY_ADDED_DEPENDENCIES)
target_compile_definitions(lumeko_wine_console_tests PRIVATE ${LUMEKO_FIXTURE_DEFINITIONS}
                           LUMEKO_WINDOWS_BUILD_DIR="${LUMEKO_WINDOWS_BUILD_DIR}"
                           LUMEKO_WINE_RUN="${PROJECT_SOURCE_DIR}/cmake/toolchains/wine-run")
add_dependencies(lumeko_wine_console_tests ${LUMEKO_FIXTURE_PROGRAMS})
# The tests share one wineserver and one console prefix: one at a time.
gtest_discover_tests(lumeko_wine_console_tests DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE)
