# The man page and the Debian package, checked with Debian's own tools
# (scripts/setup-debian installs them).
add_test(NAME Packaging.man_page_renders_without_warnings
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/man_page_lint.sh ${PROJECT_BINARY_DIR}/doc/lumeko.1)
# A cross build's program runs under the build's emulator (its words
# joined by spaces).
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " LUMEKO_EMULATOR_COMMAND)
add_test(NAME Packaging.deb_installs_and_runs_the_example
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package_deb.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION}
                 "${LUMEKO_EMULATOR_COMMAND}")
