#!/usr/bin/env bash
# Builds morvak for the fuzzer and runs tools/fuzz.R on it.
#
#   tools/fuzz.sh [--mode asan|valgrind|plain] [--rebuild] [options of tools/fuzz.R]
#
# asan:     the package compiled with AddressSanitizer and UndefinedBehavior-
#           Sanitizer (float-cast-overflow included) through a private
#           Makevars file; R itself is not instrumented, so the children run
#           with the sanitizer runtime preloaded.
# valgrind: the package as R builds it, the children under valgrind memcheck
#           (slow: use a few hundred calls).
# plain:    the package as R builds it, no checking tool.
# The build goes to build/fuzz-MODE/rlib and is redone when a source file is
# newer than it (or with --rebuild). Examples:
#   tools/fuzz.sh --mode asan --calls 3000
#   tools/fuzz.sh --mode valgrind --calls 300
#   tools/fuzz.sh --mode asan --seed 1 --replay 123
set -euo pipefail
cd "$(dirname "$0")/.."

mode=asan
rebuild=no
replay=no
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --mode) mode=$2; shift 2 ;;
    --rebuild) rebuild=yes; shift ;;
    --replay|--show) replay=yes; args+=("$1" "$2"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
case "$mode" in asan|valgrind|plain) ;; *) echo "unknown mode: $mode" >&2; exit 2 ;; esac
if [ "$mode" = valgrind ] && ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed (apt-get install valgrind)" >&2
  exit 2
fi

top=build/fuzz-$mode
lib=$top/rlib
stamp=$lib/morvak/.fuzz-build
newest=$(find DESCRIPTION NAMESPACE R src tools/fuzz.sh tools/fuzz-sanitize.mk -type f \
           -newer "$stamp" 2>/dev/null | head -1 || true)
if [ "$rebuild" = yes ] || [ ! -f "$stamp" ] || [ -n "$newest" ]; then
  echo "building morvak for $mode into $lib"
  rm -rf "$top/pkg" "$lib" && mkdir -p "$top/pkg" "$lib"
  (cd "$top/pkg" && R CMD build --no-build-vignettes --no-manual "$OLDPWD" >/dev/null)
  makevars=/dev/null
  [ "$mode" = asan ] && makevars=$PWD/tools/fuzz-sanitize.mk
  # The sanitized library cannot be loaded by an R without the runtime
  # preloaded, so the install does not test-load it.
  R_MAKEVARS_USER=$makevars MAKEFLAGS=-j4 R CMD INSTALL --no-test-load --no-multiarch \
    -l "$lib" "$top"/pkg/morvak_*.tar.gz > "$top/install.log" 2>&1 ||
    { tail -30 "$top/install.log" >&2; exit 1; }
  touch "$stamp"
fi

if [ "$replay" = yes ]; then
  # One case in this process, under the mode's runtime.
  export R_LIBS=$PWD/$lib R_C_BOUNDS_CHECK=yes
  case "$mode" in
    asan)
      asan=$($(R CMD config CXX17 | cut -d' ' -f1) -print-file-name=libasan.so)
      LD_PRELOAD=$asan ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
        UBSAN_OPTIONS=print_stacktrace=1 \
        R --vanilla --slave -f tools/fuzz.R --args --mode "$mode" "${args[@]}" ;;
    valgrind)
      R -d valgrind --vanilla --slave -f tools/fuzz.R --args --mode "$mode" "${args[@]}" ;;
    plain)
      R --vanilla --slave -f tools/fuzz.R --args --mode "$mode" "${args[@]}" ;;
  esac
  exit 0
fi
exec Rscript tools/fuzz.R --mode "$mode" --lib "$lib" "${args[@]}"
