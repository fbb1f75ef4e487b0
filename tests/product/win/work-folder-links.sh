#!/usr/bin/env bash
# The link cases of work_folder_test under Wine, which makes neither junctions nor symbolic
# links through the Windows calls but shows links of the host as reparse points: the links
# are made here, on the host, inside the prefix's C: drive, and the cases run against them
# (QV_LINK_ROOT). A junction and a symbolic link are both host links to Wine.
# usage: work-folder-links.sh WINEPREFIX work_folder_test.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 exe=$2
run="$here/../../../scripts/wine-run"
# The first run makes the prefix when there is none yet.
"$run" "$prefix" "$exe" --gtest_list_tests >/dev/null
name=qv-workfolder-links-$$
base="$prefix/drive_c/$name"
trap 'rm -rf "$base"' EXIT
rm -rf "$base"
mkdir -p "$base/outside" "$base/links/Quorvelant" "$base/maker"
echo planted >"$base/outside/planted.txt"
ln -s "$base/outside" "$base/links/Quorvelant/junction"
ln -s "$base/outside" "$base/links/Quorvelant/symlink"
ln -s "$base/outside" "$base/maker/Quorvelant"
ln -s "$base/outside" "$base/maker-base"
for n in 1 2 3 4 5 6 7 8 9; do ln -s "$base/outside" "$base/maker/Quorvelant.$n"; done
out=$(QV_LINK_ROOT="C:\\$name" "$run" "$prefix" "$exe" --gtest_filter='WorkFolderLinks.*' 2>&1) || {
  echo "$out"
  exit 1
}
echo "$out"
# Every case ran (none skipped) and passed.
grep -q '^\[  PASSED  \] 3 tests' <<<"$out" || { echo "work-folder-links: not all three cases passed" >&2; exit 1; }
! grep -q '^\[  SKIPPED \]' <<<"$out" || { echo "work-folder-links: a case was skipped" >&2; exit 1; }
# Nothing was written where the links lead.
[ "$(ls "$base/outside")" = planted.txt ] || { echo "work-folder-links: files appeared behind a link: $(ls "$base/outside")" >&2; exit 1; }
