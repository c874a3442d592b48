# SPDX-License-Identifier: MIT
# Windows only: the display files written with a full disk linked in
# place of the system's writes, and the zip package run on the example.
add_executable(lumeko_full_disk_tests ${CMAKE_CURRENT_SOURCE_DIR}/win32/full_disk.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/win32/full_disk_double.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/support/scratch_win32.cpp)
target_include_directories(lumeko_full_disk_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumeko_full_disk_tests PRIVATE lumeko_core GTest::gtest GTest::gtest_main)
target_compile_options(lumeko_full_disk_tests PRIVATE ${LUMEKO_WARNINGS})
target_compile_definitions(lumeko_full_disk_tests PRIVATE LUMEKO_BINARY="$<TARGET_FILE:lumeko>"
                           LUMEKO_SHORT_LOCK_BINARY="$<TARGET_FILE:lumeko_short_lock>")
gtest_discover_tests(lumeko_full_disk_tests DISCOVERY_TIMEOUT 60)

# For the console tests that run on the Linux side of Wine (tests/wine/):
# a second program in the run's console, lumeko.exe as it runs on a
# console that knows no colour sequences, and lumeko.exe with a tag file
# that holds the run where the test is to break it.
add_executable(console_probe ${CMAKE_CURRENT_SOURCE_DIR}/win32/console_probe.cpp)
target_compile_options(console_probe PRIVATE ${LUMEKO_WARNINGS})
target_link_options(console_probe PRIVATE -static-libstdc++ -static-libgcc)
add_executable(lumeko_attribute_console ${PROJECT_SOURCE_DIR}/src/main.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/win32/refusing_console_double.cpp)
target_link_libraries(lumeko_attribute_console PRIVATE lumeko_core)
target_compile_options(lumeko_attribute_console PRIVATE ${LUMEKO_WARNINGS})
target_link_options(lumeko_attribute_console PRIVATE -static-libstdc++ -static-libgcc)
add_executable(lumeko_held ${PROJECT_SOURCE_DIR}/src/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/win32/held_tag_file_double.cpp)
target_link_libraries(lumeko_held PRIVATE lumeko_core)
target_compile_options(lumeko_held PRIVATE ${LUMEKO_WARNINGS})
target_link_options(lumeko_held PRIVATE -static-libstdc++ -static-libgcc)
