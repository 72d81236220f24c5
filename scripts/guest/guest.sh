# shellcheck shell=bash
# The emulated machine that runs the 32-bit build's tests where the host cannot execute 32-bit
# code: qemu-system-x86_64 in full emulation (no KVM needed) booting a Debian 12 guest with
# 32-bit Wine. Its disk is made once and kept under $QRX_BUILD/guest/, named by a hash of its
# recipe: a change to the recipe makes a new one. Each run boots it unattended from a snapshot,
# with the project shared at its own path, runs a job and powers off. Sourced after lib.sh.

QRX_GUEST_DIR=$QRX_BUILD/guest
QRX_GUEST_SCRIPTS=$QRX_ROOT/scripts/guest
# Guest size: the tests run one at a time; a second CPU serves Wine's server and Xvfb.
QRX_GUEST_CPUS=${QRX_GUEST_CPUS:-2}
QRX_GUEST_MEMORY=${QRX_GUEST_MEMORY:-4096}

# The tests of the 32-bit build run in the guest by default, labelled "emulated" where they are
# defined: what differs between 32 and 64 bits. The engine DLL and its exports through
# LoadLibrary, the data files' records, the extractor's engine and a black-box scan by the real
# qrxscan.exe that finds the EICAR file; the start check of the real Quorvex.exe follows them
# (ctest-job.sh). The build's target qrx_emulated_tests builds what they run.
# QRX_WIN32_EMULATED_ALL=1 runs them all, QRX_WIN32_EMULATED_TESTS those it names.
qrx_guest_runs_default_set() { [ -z "${QRX_WIN32_EMULATED_TESTS:-}" ] && [ "${QRX_WIN32_EMULATED_ALL:-0}" != 1 ]; }

# The files the disk is made from, one a line: the disk maker, everything it installs or runs at
# the first boot, and the template of the prefix's wine-run. The jobs a run executes are read
# from the share at run time.
qrx_guest_recipe_files() {
  printf '%s\n' "$QRX_GUEST_SCRIPTS/make-image.sh" "$QRX_ROOT/scripts/wine-run.in"
  find "$QRX_GUEST_SCRIPTS/image" -type f | LC_ALL=C sort
}

# The recipe's hash: the files' names within the project and their contents, so that a clone in
# another folder finds the same disk and a change to any file makes a new one. Fails when a
# file cannot be read.
qrx_guest_recipe_hash() {
  local files=() sums
  mapfile -t files < <(qrx_guest_recipe_files)
  sums=$(cd "$QRX_ROOT" && sha256sum -- "${files[@]#"$QRX_ROOT"/}") || return 1
  printf '%s\n' "$sums" | sha256sum | cut -c1-12
}

# A value on the kernel's command line, which splits at spaces and knows no quoting: every
# byte but letters, digits and "/._-" as %XX (the guest's qrx-job decodes it).
qrx_guest_cmdline_word() {
  local LC_ALL=C text=$1 word='' c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [A-Za-z0-9/._-]) word+=$c ;;
      *) printf -v c '%%%02X' "'$c" && word+=$c ;;
    esac
  done
  printf '%s' "$word"
}

# A value inside one of QEMU's comma-separated options: a comma is written twice.
qrx_qemu_option_value() { printf '%s' "${1//,/,,}"; }

# The kernel's command line for a run of JOB with RUN-FOLDER, the folders of
# qrx_guest_shares mounted at their own paths, their tags qrx0, qrx1, ...
qrx_guest_append() {
  local job=$1 run=$2 n=0 path
  local append="root=/dev/vda rw console=ttyS0 panic=1"
  append+=" qrx.job=$(qrx_guest_cmdline_word "$job") qrx.out=$(qrx_guest_cmdline_word "$run")"
  while IFS= read -r path; do
    append+=" qrx.share=qrx$n:$(qrx_guest_cmdline_word "$path")"
    n=$((n + 1))
  done < <(qrx_guest_shares)
  printf '%s' "$append"
}

# The mirror apt uses here, for the guest's root.
qrx_guest_mirror() {
  apt-cache policy | awk '$3 == "bookworm/main" && $4 == "amd64" { print $2; exit }'
}

# The folders the guest mounts at their own paths: the project and the build folder, or the one
# that holds the other.
qrx_guest_shares() {
  case "$QRX_BUILD/" in "$QRX_ROOT"/*) echo "$QRX_ROOT"; return ;; esac
  case "$QRX_ROOT/" in "$QRX_BUILD"/*) echo "$QRX_BUILD"; return ;; esac
  printf '%s\n' "$QRX_ROOT" "$QRX_BUILD"
}

# qrx_guest_boot DISK-FOLDER JOB RUN-FOLDER TIMEOUT-SECONDS [snapshot]
# Boots the guest, which runs JOB with RUN-FOLDER as argument; JOB's output goes to this
# script's stdout as it comes. Returns JOB's exit code, or 124 when the guest did not finish
# in time (it is killed) and 125 when it stopped without an exit code.
qrx_guest_boot() {
  local image=$1 job=$2 run=$3 limit=$4 snapshot=${5:-} shares=() n=0 path
  rm -f "$run/rc" "$run/console.log" "$run/job.log"
  : >"$run/job.log"
  while IFS= read -r path; do
    shares+=(-virtfs "local,path=$(qrx_qemu_option_value "$path"),mount_tag=qrx$n,security_model=none,multidevs=remap")
    n=$((n + 1))
  done < <(qrx_guest_shares)
  local append
  append=$(qrx_guest_append "$job" "$run")
  # -cpu max without SMAP: with it every 32-bit Wine process dies in the guest's kernel.
  timeout --kill-after=20 "$limit" qemu-system-x86_64 -nodefaults -display none -no-reboot \
    -accel tcg -cpu max,-smap -smp "$QRX_GUEST_CPUS" -m "$QRX_GUEST_MEMORY" \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" -append "$append" \
    -drive "file=$(qrx_qemu_option_value "$image/disk.img"),if=virtio,format=raw${snapshot:+,snapshot=on}" \
    "${shares[@]}" -serial "file:$run/console.log" -serial "file:$run/job.log" &
  local qemu=$!
  tail -n +1 -f --pid=$qemu "$run/job.log" &
  local tailer=$!
  # Stopped from outside, the guest goes too: timeout hands the signal on to QEMU.
  trap 'kill $qemu $tailer 2>/dev/null; exit 143' INT TERM
  local code=0
  wait $qemu || code=$?
  wait $tailer 2>/dev/null || true
  trap - INT TERM
  if [ -f "$run/rc" ]; then return "$(cat "$run/rc")"; fi
  if [ $code -eq 124 ] || [ $code -eq 137 ]; then
    qrx_log "the guest did not finish within $limit s: killed (console: $run/console.log)"
    code=124
  else
    qrx_log "the guest stopped without finishing its job (qemu exit $code); its console's end:"
    code=125
  fi
  tail -n 30 "$run/console.log" >&2 || true
  return $code
}

# Makes the guest's disk when the recipe has no disk yet, and prints its folder.
qrx_guest_image() {
  local image hash
  hash=$(qrx_guest_recipe_hash) || { qrx_log "the guest's recipe could not be read"; return 1; }
  image=$QRX_GUEST_DIR/image-$hash
  if [ -f "$image/ready" ]; then echo "$image"; return 0; fi
  qrx_install_peers qemu-system-x86 debootstrap e2fsprogs >&2
  local started=$SECONDS mirror
  mirror=$(qrx_guest_mirror)
  if [ -z "$mirror" ]; then qrx_log "no Debian 12 mirror in apt's sources for the guest"; return 1; fi
  qrx_log "making the guest's disk in $image (Debian from $mirror)"
  rm -rf "$QRX_GUEST_DIR"/image-*
  mkdir -p "$image"
  qrx_as_root "$QRX_GUEST_SCRIPTS/make-image.sh" "$image" "$mirror" >&2 || {
    qrx_log "the guest's root could not be made: see $image/debootstrap.log"; return 1; }
  qrx_log "guest's root made in $((SECONDS - started)) s; first boot: packages and Wine prefix"
  mkdir -p "$image/prepare"
  qrx_guest_boot "$image" "$QRX_GUEST_SCRIPTS/image/prepare.sh" "$image/prepare" 1800 >&2 || {
    qrx_log "the guest's first boot failed: see $image/prepare/"; return 1; }
  touch "$image/ready"
  qrx_log "guest's disk ready in $((SECONDS - started)) s"
  echo "$image"
}

# Starts making the guest's disk beside the caller's other work (the builds: the disk waits on
# the network and the disk more than on the processors), in a process group of its own that ends
# with the caller; its log goes to $QRX_GUEST_DIR/disk.log. qrx_guest_win32_tests waits for it.
qrx_guest_disk_in_background() {
  mkdir -p "$QRX_GUEST_DIR"
  setsid "$QRX_GUEST_SCRIPTS/make-disk.sh" >"$QRX_GUEST_DIR/disk.log" 2>&1 &
  QRX_GUEST_DISK_JOB=$!
  qrx_at_exit qrx_kill_group "$QRX_GUEST_DISK_JOB"
}

# Waits for the disk started by qrx_guest_disk_in_background, if any, and hands its log on.
# Fails when it could not be made.
qrx_guest_wait_for_disk() {
  [ -n "${QRX_GUEST_DISK_JOB:-}" ] || return 0
  local made=0
  wait "$QRX_GUEST_DISK_JOB" || made=$?
  QRX_GUEST_DISK_JOB=
  cat "$QRX_GUEST_DIR/disk.log" >&2
  return $made
}

# Runs the 32-bit build's tests in the guest: the default set, all of them with
# QRX_WIN32_EMULATED_ALL=1, or those whose names match QRX_WIN32_EMULATED_TESTS (a CTest -R
# expression). Returns 0 when they passed, 1 when one failed, another code when they could not
# run (no disk, a guest that did not finish).
qrx_guest_win32_tests() {
  local build=$QRX_BUILD/win32 image code=0
  # Without a disk, nothing ran: the tests could not run, which is not a failure of theirs.
  qrx_guest_wait_for_disk || return 2
  # One guest at a time per build folder.
  mkdir -p "$QRX_GUEST_DIR"
  exec {lock}>"$QRX_GUEST_DIR/lock"
  flock "$lock"
  if image=$(qrx_guest_image); then
    qrx_guest_ctest "$build" "$image" || code=$?
  else
    code=2
  fi
  exec {lock}>&-
  return $code
}

# One boot of the guest that runs the build's tests (see qrx_guest_win32_tests).
qrx_guest_ctest() {
  local build=$1 image=$2 run ctest_args=() limit
  if [ -n "${QRX_WIN32_EMULATED_TESTS:-}" ]; then
    ctest_args=(-R "$QRX_WIN32_EMULATED_TESTS")
    limit=${QRX_GUEST_TIMEOUT:-14400}
  elif [ "${QRX_WIN32_EMULATED_ALL:-0}" = 1 ]; then
    limit=${QRX_GUEST_TIMEOUT:-14400}
  else
    ctest_args=(-L '^emulated$')
    limit=${QRX_GUEST_TIMEOUT:-2400}
  fi
  run=$QRX_GUEST_DIR/last-run
  rm -rf "$run" && mkdir -p "$run"
  { printf 'BUILD=%q\n' "$build"; printf 'CTEST_ARGS=(%s)\n' "$(printf '%q ' "${ctest_args[@]}")"; } >"$run/job.env"
  local started=$SECONDS code=0
  qrx_guest_boot "$image" "$QRX_GUEST_SCRIPTS/ctest-job.sh" "$run" "$limit" snapshot || code=$?
  qrx_log "32-bit tests in the emulated machine: exit $code in $((SECONDS - started)) s (logs: $run)"
  return $code
}
