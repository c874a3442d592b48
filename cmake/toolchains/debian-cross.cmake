# SPDX-License-Identifier: MIT
# Shared by the toolchain files beside it: Debian's cross compiler for
# LUMEKO_TRIPLET, the target's libraries from Debian's multiarch packages
# (libgtest-dev:ARCH, libvterm-dev:ARCH) in the usual /usr/lib/TRIPLET, and
# qemu-user to run what was built. No sysroot: the multiarch packages put
# the target's loader and libraries where a target machine has them, and
# qemu finds them there.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${LUMEKO_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${LUMEKO_TRIPLET})

# The target's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${LUMEKO_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# "-L /" is no sysroot but the absence of one. With any other prefix (a
# sysroot, or Debian's own /etc/qemu-binfmt/ARCH when none is given) qemu
# looks up every absolute path of every system call under it, behind one
# lock, and a process forked while another of its threads holds that lock
# hangs for good: the tests start runs from several threads.
find_program(LUMEKO_QEMU qemu-${LUMEKO_QEMU_NAME})
if(LUMEKO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMEKO_QEMU} -L /)
endif()
