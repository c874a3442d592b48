# SPDX-License-Identifier: MIT
# Windows only: the display files written with a full disk linked in
# place of the system's writes, and the zip package run on the example.
add_executable(lumeko_full_disk_tests ${CMAKE_CURRENT_SOURCE_DIR}/win32/full_disk.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/win32/full_disk_double.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/support/scratch_win32.cpp)
target_include_directories(lumeko_full_disk_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumeko_full_disk_tests PRIVATE lumeko_core GTest::gtest GTest::gtest_main)
target_compile_options(lumeko_full_disk_tests PRIVATE ${LUMEKO_WARNINGS})
target_compile_definitions(lumeko_full_disk_tests PRIVATE LUMEKO_BINARY="$<TARGET_FILE:lumeko>")
gtest_discover_tests(lumeko_full_disk_tests DISCOVERY_TIMEOUT 60)
