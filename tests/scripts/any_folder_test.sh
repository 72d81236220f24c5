#!/usr/bin/env bash
# The test and run commands' scripts from a folder whose path holds spaces, accents and shell
# characters, without building or booting anything: the emulated machine's recipe hash, the
# kernel command line that carries the shared paths into the guest and its decoding there, the
# options handed to QEMU, the build's wine-run, and the test command's closing line.
# Usage: any_folder_test.sh PROJECT-SOURCE-DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# expect GOT EXPECTED WHAT
expect() {
  if [ "$1" = "$2" ]; then echo "ok - $3"; else
    echo "not ok - $3"; printf '   got:      %s\n   expected: %s\n' "$1" "$2"; failures=$((failures + 1))
  fi
}
# holds WHAT COMMAND...: the command succeeds.
holds() {
  local what=$1
  shift
  if "$@"; then echo "ok - $what"; else echo "not ok - $what"; failures=$((failures + 1)); fi
}
fails() { ! "$@"; }
# A hash, other than the one given.
another_hash() { [ ${#1} -eq 12 ] && [ "$1" != "$2" ]; }

# A copy of the scripts in such a folder, as a clone there would have them.
odd="$work/dossier d'été & co/\$HOME \`x\`/Quorvex"
mkdir -p "$odd"
cp -R "$source_dir/scripts" "$odd/"

# Sourced in a subshell with the copy as the project: QRX_ROOT is where lib.sh lies.
in_copy() { (unset QRX_BUILD; source "$odd/scripts/lib.sh"; source "$odd/scripts/guest/guest.sh"; "$@"); }

## The recipe hash
hash=$(in_copy qrx_guest_recipe_hash)
expect "${#hash}" 12 "the recipe hash is computed in that folder ($hash)"
holds "the hash is not that of empty input" [ "$hash" != e3b0c44298fc ]
other="$work/plain/Quorvex"
mkdir -p "$other" && cp -R "$source_dir/scripts" "$other/"
expect "$(QRX_BUILD=/nowhere bash -c 'source "$1/scripts/lib.sh"; source "$1/scripts/guest/guest.sh"; qrx_guest_recipe_hash' _ "$other")" \
  "$hash" "a clone in another folder finds the same disk"
mapfile -t recipe < <(in_copy qrx_guest_recipe_files)
holds "the recipe names every file of the disk (${#recipe[@]})" [ ${#recipe[@]} -ge 5 ]
for file in "${recipe[@]}"; do
  name=${file#"$odd"/}
  cp "$file" "$work/saved"
  echo "# changed" >>"$file"
  changed=$(in_copy qrx_guest_recipe_hash)
  cp "$work/saved" "$file"
  holds "a change to $name makes a new disk" another_hash "$changed" "$hash"
done
expect "$(in_copy qrx_guest_recipe_hash)" "$hash" "restored, the recipe finds its disk again"
mv "$odd/scripts/wine-run.in" "$work/saved"
holds "a recipe file that cannot be read fails the hash" fails in_copy qrx_guest_recipe_hash 2>/dev/null
mv "$work/saved" "$odd/scripts/wine-run.in"

## The paths carried to the guest
build="$odd/build"
run="$build/guest/last-run"
append=$(QRX_BUILD="$build" bash -c 'source "$1/scripts/lib.sh"; source "$1/scripts/guest/guest.sh"; qrx_guest_append "$2" "$3"' \
  _ "$odd" "$odd/scripts/guest/ctest-job.sh" "$run")
case $append in *"'"* | *'&'* | *'$'* | *'`'* | *é*) expect "$append" "only safe characters" "the command line is plain ASCII words" ;;
  *) expect 1 1 "the command line holds no quote, \"&\", \"\$\", backquote nor accent" ;; esac
printf '%s\n' "$append" >"$work/cmdline"
expect "$(bash "$odd/scripts/guest/image/qrx-job" --print "$work/cmdline")" \
  "$(printf 'job=%s\nout=%s\nshare=qrx0:%s' "$odd/scripts/guest/ctest-job.sh" "$run" "$odd")" \
  "the guest decodes the job, its folder and the share at their own paths"
outside="$work/ailleurs, à part/build"
append=$(QRX_BUILD="$outside" bash -c 'source "$1/scripts/lib.sh"; source "$1/scripts/guest/guest.sh"; qrx_guest_append job out' _ "$odd")
printf '%s\n' "$append" >"$work/cmdline"
expect "$(bash "$odd/scripts/guest/image/qrx-job" --print "$work/cmdline" | grep '^share=')" \
  "$(printf 'share=qrx0:%s\nshare=qrx1:%s' "$odd" "$outside")" "a build folder outside the project is shared as a second folder"
expect "$(in_copy qrx_qemu_option_value "/a,b/c,,d")" "/a,,b/c,,,,d" "a comma inside a QEMU option is doubled"

## The build's wine-run
loader="$odd/fake wine"
cat >"$loader" <<'LOADER'
#!/bin/sh
printf '%s\n' "$WINEPREFIX" "$WINEARCH" "$@"
LOADER
chmod +x "$loader"
prefix="$odd/build/wineprefix"
mkdir -p "$prefix" && touch "$prefix/.qrx-ready"
cmake -DOUTPUT="$odd/build/wine-run" -DPREFIX="$prefix" -DLOADER="$loader" -P "$source_dir/tests/scripts/configure_wine_run.cmake"
expect "$("$odd/build/wine-run" "program.exe" "an argument")" "$(printf '%s\n' "$prefix" win64 program.exe "an argument")" \
  "wine-run runs its loader with its prefix and the arguments as given"

## The closing line
closing() {
  (source "$source_dir/scripts/lib.sh"
   QRX_SKIPPED=()
   eval "$1"
   qrx_closing_line 2>&1 | sed 's/^== [0-9:]* /== /'
   echo "exit ${PIPESTATUS[0]}")
}
while IFS='|' read -r outcomes line code what; do
  expect "$(closing "$outcomes")" "$(printf '== %s\nexit %s' "$line" "$code")" "$what"
done <<'CASES'
qrx_record_outcome win32 0; qrx_record_outcome win64 0|Windows builds tested: win32, win64|0|both builds passed
qrx_record_outcome win64 0; qrx_record_outcome "win32 (emulated)" 0|Windows builds tested: win64, win32 (emulated)|0|the emulated build passed
qrx_record_outcome win64 0; qrx_record_outcome "win32 (emulated)" 125|Windows builds tested: win64; could not run: win32 (emulated)|1|a guest that did not finish is not named as tested, and fails the command
qrx_record_outcome win64 0; qrx_record_outcome "win32 (emulated)" 2|Windows builds tested: win64; could not run: win32 (emulated)|1|a guest without a disk fails the command
qrx_record_outcome win32 1; qrx_record_outcome win64 0|Windows builds tested: win64; failed: win32|1|a build whose tests failed is not named as tested
qrx_record_outcome win32 0; qrx_record_outcome win64 2|Windows builds tested: win32; could not run: win64|1|a build Wine cannot start fails the command
qrx_record_outcome win64 0; QRX_SKIPPED=("win32 skipped: QRX_WIN64_ONLY=1")|Windows builds tested: win64 (win32 skipped: QRX_WIN64_ONLY=1)|0|a build skipped on request is said, not failed
CASES

echo "$failures failed"
[ $failures -eq 0 ]
