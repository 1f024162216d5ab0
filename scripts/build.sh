#!/usr/bin/env bash
# Builds the trees ./test and ./run need: native (tools and unit tests), the shipped 32-bit
# programs, the 64-bit twin where the tests must run that one, and the native Linux programs on
# GTK 3 (build/linux: their own tools, unit tests and X11 probe).
# Usage: build.sh [--linux-only] [asan|fuzz]...   (--linux-only: build/linux alone)
set -euo pipefail
source "$(dirname "$0")/common.sh"
jobs=$(nproc)

# A compiler cache, where there is one, makes a rebuild in a second checkout cheap: paths are
# hashed relative to the checkout.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure() { # dir, extra args...
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
  fi
}
build() { # dir [targets...]
  local dir=$1; shift
  echo "building $(basename "$dir")"
  cmake --build "$dir" -j"$jobs" ${1:+--target "$@"} >"$dir/build.log" 2>&1 || { tail -60 "$dir/build.log"; echo "build of $dir failed" >&2; return 1; }
}

linux_only=no
if [ "${1:-}" = --linux-only ]; then linux_only=yes; shift; fi

if [ "$linux_only" = no ]; then
  configure "$BUILD/host"
  build "$BUILD/host"
  for arch in i686 $([ "$RUN_ARCH" = x86_64 ] && echo x86_64); do
    configure "$BUILD/$arch" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$arch.cmake" -DTREE_HOST_BIN_DIR="$BUILD/host/bin"
    build "$BUILD/$arch"
  done
fi
configure "$BUILD/linux" -DTREE_GTK=ON
build "$BUILD/linux"
for extra in "$@"; do
  case "$extra" in
    asan) configure "$BUILD/asan" -DTREE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug; build "$BUILD/asan" ;;
    fuzz) configure "$BUILD/fuzz" -DTREE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
          # Only the fuzz targets: the fuzz tree instruments everything it compiles.
          build "$BUILD/fuzz" $(cd "$ROOT/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//') ;;
  esac
done
