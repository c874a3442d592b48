# Installation and the Debian package. The version everywhere is the one of
# project() in the top-level CMakeLists.txt.

include(GNUInstallDirs)

# The man page carries the version, so it is configured, not copied.
configure_file(${PROJECT_SOURCE_DIR}/doc/lumeko.1.in ${PROJECT_BINARY_DIR}/doc/lumeko.1 @ONLY)

install(TARGETS lumeko RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/doc/lumeko.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN .gitattributes EXCLUDE)
# The README's pictures, so its links work where it is installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CPACK_PACKAGE_NAME lumeko)
set(CPACK_PACKAGE_VENDOR "lumeko maintainers")
set(CPACK_PACKAGE_CONTACT "Seed 37d75bf3 maintainers <maintainers@users.noreply.c-seed-37d75bf3.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tagline of the day display files for BBS sysops")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "lumeko picks one line at random from a tag file of taglines and writes\n"
    "three display files that show it to the callers of a bulletin board\n"
    "system as \"Your Tagline Of The Day:\": plain text drawn with code page\n"
    "437 box characters, ANSI colour, and RIPscrip graphics. The display\n"
    "files are replaced atomically, and the exit status tells a scheduler\n"
    "whether the run succeeded. Run it nightly from cron or a systemd timer.")
set(CPACK_STRIP_FILES ON)
# Write the values above into CPackConfig.cmake as they are (the quotes).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The machine the program was built for, which a cross build's is not.
if(CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
# libstdc++ is linked in statically, so this comes down to libc6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_GENERATOR DEB)
include(CPack)
