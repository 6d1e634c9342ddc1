#!/usr/bin/env bash
# check_layout.sh CLANG_FORMAT ROOT: every C and C++ file git tracks under
# ROOT is laid out as ROOT/.clang-format says; the differences otherwise.
set -euo pipefail
clang_format="$1"
cd "$2"
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
[ "${#files[@]}" -gt 0 ] || { echo "check_layout: no sources found under $2" >&2; exit 1; }
"$clang_format" --dry-run --Werror "${files[@]}"
