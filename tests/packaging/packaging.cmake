# SPDX-License-Identifier: MIT
# The man page and the packages, checked with the distributions' own tools
# (scripts/setup-debian installs them).
add_test(NAME Packaging.man_page_renders_without_warnings
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/man_page_lint.sh ${PROJECT_BINARY_DIR}/doc/lumeko.1)
add_test(NAME Packaging.every_source_file_names_its_licence
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/licence_lines.sh ${PROJECT_SOURCE_DIR})
# A cross build's program runs under the build's emulator (its words
# joined by spaces).
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " LUMEKO_EMULATOR_COMMAND)
add_test(NAME Packaging.deb_installs_and_runs_the_example
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/package_deb.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION}
                 "${LUMEKO_EMULATOR_COMMAND}")
add_test(NAME Packaging.deb_is_lintian_clean
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian_deb.sh ${PROJECT_BINARY_DIR})
if(LUMEKO_PORTABLE)
  add_test(NAME Packaging.tarball_program_is_self_contained_and_runs_the_example
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/package_tarball.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_VERSION} "${LUMEKO_EMULATOR_COMMAND}")
endif()
# cpack builds the build tree's install step before it packs, and that
# writes the man page and the changelog again: two such tests at once, or
# one beside the man page's own check, would read each other's half-written
# files. They take turns.
set(LUMEKO_BUILD_TREE_TESTS Packaging.man_page_renders_without_warnings Packaging.deb_installs_and_runs_the_example
    Packaging.deb_is_lintian_clean)
if(LUMEKO_PORTABLE)
  list(APPEND LUMEKO_BUILD_TREE_TESTS Packaging.tarball_program_is_self_contained_and_runs_the_example)
endif()
set_tests_properties(${LUMEKO_BUILD_TREE_TESTS} PROPERTIES RESOURCE_LOCK lumeko_build_tree)
# The rest builds and runs the program on this machine; a cross build has
# its own .deb checked above, and those are the native build's to check.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
add_test(NAME Packaging.rpm_holds_the_same_files_and_runs_the_example
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/package_rpm.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
# Builds the program and both packages twice, each on all cores.
add_test(NAME Packaging.two_builds_make_the_same_packages
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/reproducible_build.sh ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(Packaging.two_builds_make_the_same_packages PROPERTIES PROCESSORS 2)
add_test(NAME Packaging.version_agrees_everywhere
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/version_agrees.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:lumeko>
                 ${PROJECT_BINARY_DIR})
set_tests_properties(Packaging.rpm_holds_the_same_files_and_runs_the_example Packaging.version_agrees_everywhere
                     PROPERTIES RESOURCE_LOCK lumeko_build_tree)
