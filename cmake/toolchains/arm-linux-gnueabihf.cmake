# SPDX-License-Identifier: MIT
# 32-bit ARM with hardware floating point (armhf), such as Raspberry Pi OS
# on any Pi:
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(LUMEKO_TRIPLET arm-linux-gnueabihf)
set(LUMEKO_QEMU_NAME arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
