#!/usr/bin/env bash
# CI's formatting check: every line of a C or C++ file that differs between the commit named
# in .ci/format-base and HEAD must be as the repository's .clang-format lays it out. "Changed"
# is measured from that fixed commit of main (the one on which the check began) because a
# fresh clone has the whole history but no record of what main was before the last landing;
# so a developer's tree and CI's clone check the same lines. Older lines are left as they are
# (some tables are laid out by hand); a line touched since is checked.
# One of the tests; it is skipped (status 77) outside a git checkout or without clang-format.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
if ! git -C "$top" rev-parse --git-dir >/dev/null 2>&1 || ! command -v clang-format >/dev/null ||
  ! git clang-format -h >/dev/null 2>&1; then
  echo "format: not a git checkout, or no clang-format: skipped"
  exit 77
fi
base="$(tr -d '[:space:]' < "$top/.ci/format-base")"
if ! git -C "$top" cat-file -e "$base^{commit}" 2>/dev/null; then
  echo "format: the base commit $base of .ci/format-base is not in this clone" >&2
  exit 1
fi
out="$(cd "$top" && git clang-format --extensions c,cpp,h --diff "$base" HEAD 2>&1)"
case "$out" in
"" | "no modified files to format"* | "clang-format did not modify any files"*)
  echo "format: ok (lines changed since ${base:0:12})"
  exit 0
  ;;
esac
echo "format: lines changed since ${base:0:12} are not laid out as .clang-format says (git clang-format $base fixes them):"
echo "$out"
exit 1
