# SPDX-License-Identifier: MIT
# 64-bit ARM (arm64), such as a Raspberry Pi 3, 4 or 5 on a 64-bit system:
#   cmake -S . -B build-arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LUMEKO_TRIPLET aarch64-linux-gnu)
set(LUMEKO_QEMU_NAME aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
