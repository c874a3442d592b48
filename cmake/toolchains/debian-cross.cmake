# Shared by the toolchain files beside it: Debian's cross compiler for
# LUMEKO_TRIPLET, the target's libraries from Debian's multiarch packages
# (libgtest-dev:ARCH, libvterm-dev:ARCH) in the usual /usr/lib/TRIPLET, and
# qemu-user to run what was built. No sysroot: the cross packages' C library
# and the multiarch one differ, and a program built against one and run on
# the other can hang in fork, so qemu runs without -L and finds the
# multiarch loader and libraries where a target machine would have them.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${LUMEKO_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${LUMEKO_TRIPLET})

# The target's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${LUMEKO_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(LUMEKO_QEMU qemu-${LUMEKO_QEMU_NAME})
if(LUMEKO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMEKO_QEMU})
endif()
