#!/usr/bin/env bash
# Boots Debian's own kernel under QEMU with an emulated CD drive and runs one test program
# inside; the program steers the drive from outside through this script, which works it
# over QMP as a hand would.
#
#   run-vm.sh probe WORK_DIR
#       finds out whether KVM boots here and writes kvm or tcg to WORK_DIR/accel
#   run-vm.sh ide|scsi|audio WORK_DIR BUILD_DIR PROGRAM [ARG...]
#       boots with that drive (an ATAPI drive on the IDE bus, or a SCSI drive behind
#       virtio-scsi) holding a data disc, and runs PROGRAM (inside BUILD_DIR) as a user,
#       with the accelerator that the probe found (TIVRAL_VM_ACCEL=kvm|tcg chooses one);
#       audio: an audio CD drive of the kernel's own SCSI target, whose commands the
#       program TIVRAL_VM_DRIVE (tcmu_drive.cpp, inside BUILD_DIR) answers in the guest
#
# The guest shares the host's /usr and BUILD_DIR read-only over 9p; nothing is downloaded.
# Requests come from the guest one line at a time on a virtio-serial port, each answered
# with one line: "state", "open-tray", "close-tray", "insert a|b", "remove-medium",
# "unplug", "done". Exits 77, saying "skipped:", when QEMU, busybox or the kernel is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mode=${1:?usage: run-vm.sh probe|ide|scsi|audio WORK_DIR [BUILD_DIR PROGRAM [ARG...]]}
work=${2:?work folder}
shift 2
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Bounds, generous for a busy machine: one request of the guest (the boot included), one
# QMP answer, KVM's boot when it is tried.
readonly REQUEST_LIMIT_S=120 QMP_LIMIT_S=30 PROBE_LIMIT_S=6
readonly MODULES=(virtio_pci virtio_console virtio_scsi 9pnet_virtio 9p ata_piix sr_mod)
# The kernel's SCSI target with a handler in user space (TCMU), reached over its loopback.
readonly AUDIO_MODULES=(virtio_pci virtio_console 9pnet_virtio 9p configfs target_core_mod uio target_core_user
  tcm_loop sr_mod sg)

skip() {
  echo "skipped: $*"
  exit 77
}
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed (qemu-system-x86)"
command -v genisoimage >/dev/null || skip "genisoimage is not installed"
busybox=/bin/busybox
[[ -x $busybox ]] || skip "no $busybox (busybox-static)"
# Whether ELF file `$1` asks for a program interpreter (a PT_INTERP program header).
dynamic() {
  local word=(od -A n -t u8 -j) half=(od -A n -t u2 -j) phoff size count i
  phoff=$("${word[@]}" 32 -N 8 "$1") size=$("${half[@]}" 54 -N 2 "$1") count=$("${half[@]}" 56 -N 2 "$1")
  for ((i = 0; i < count; i++)); do
    (($(od -A n -t u4 -j $((phoff + i * size)) -N 4 "$1") == 3)) && return 0
  done
  return 1
}
# The initramfs has no libraries of its own until /usr is mounted.
dynamic "$busybox" && skip "$busybox is linked dynamically (install busybox-static)"

# The newest of Debian's kernels that has its modules.
kernel='' release=''
for image in $(printf '%s\n' /boot/vmlinuz-* | sort -rV); do
  candidate=${image#/boot/vmlinuz-}
  if [[ -r $image && -f /lib/modules/$candidate/modules.dep ]]; then
    kernel=$image release=$candidate
    break
  fi
done
[[ -n $kernel ]] || skip "no readable /boot/vmlinuz-* with its modules (linux-image-amd64)"

tmp=$(mktemp -d "$work/run.XXXXXX")
qemu_pid=
cleanup() {
  if [[ -n $qemu_pid ]] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

console_shown=
fail() {
  echo "FAIL (vm $mode): $*" >&2
  if [[ -z $console_shown && -s $tmp/console.log ]]; then
    echo "--- serial console" >&2
    tr -d '\r' <"$tmp/console.log" >&2
  fi
  [[ -s $tmp/qemu.log ]] && { echo "--- qemu" >&2; cat "$tmp/qemu.log" >&2; }
  exit 1
}

now_s() { echo "${EPOCHREALTIME%.*}"; }
started_at=$EPOCHREALTIME
elapsed() { awk -v a="$started_at" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f s", b - a }'; }

# --- the initramfs: busybox, the modules in load order, our init and its settings

declare -A module_path=() module_deps=() loaded=()
order=()
while IFS= read -r line; do
  path=${line%%:*}
  name=${path##*/}
  name=${name%%.ko*}
  name=${name//-/_}
  module_path[$name]=$path
  module_deps[$name]=${line#*: }
  [[ $line == *: ]] && module_deps[$name]=
done <"/lib/modules/$release/modules.dep"
# Dependencies first, each once; a module built into the kernel needs nothing.
add_module() {
  local name=${1//-/_} dep dep_name
  [[ -n ${loaded[$name]-} ]] && return
  loaded[$name]=1
  if [[ -z ${module_path[$name]-} ]]; then
    grep -qE "/$name\.ko" "/lib/modules/$release/modules.builtin" 2>/dev/null && return
    skip "kernel $release has no module $name"
  fi
  for dep in ${module_deps[$name]}; do
    dep_name=${dep##*/}
    add_module "${dep_name%%.ko*}"
  done
  order+=("$name")
}
if [[ $mode == audio ]]; then
  for m in "${AUDIO_MODULES[@]}"; do add_module "$m"; done
else
  for m in "${MODULES[@]}"; do add_module "$m"; done
fi

root=$tmp/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,usr,etc,modules}
cp "$busybox" "$root/bin/busybox"
# Debian is usr-merged: the loader and every library come with /usr.
ln -s usr/lib "$root/lib"
ln -s usr/lib64 "$root/lib64"
cp "$here/guest-init.sh" "$root/init"
chmod 755 "$root/init"
for name in "${order[@]}"; do
  source=/lib/modules/$release/${module_path[$name]}
  case $source in
    *.ko) cp "$source" "$root/modules/$name.ko" ;;
    *.ko.xz) "$busybox" unxz -c "$source" >"$root/modules/$name.ko" ;;
    *.ko.gz) gzip -dc "$source" >"$root/modules/$name.ko" ;;
    *.ko.zst) command -v zstd >/dev/null || skip "the kernel's modules need zstd"
      zstd -qdc "$source" >"$root/modules/$name.ko" ;;
    *) skip "unknown module file $source" ;;
  esac
done
# A sanitizer build's settings go along, its suppressions copied in.
sanitizer_env=()
for variable in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  value=${!variable-}
  [[ -n $value ]] || continue
  if [[ $value =~ (^|:)suppressions=([^:]*) && -f ${BASH_REMATCH[2]} ]]; then
    mkdir -p "$root/sanitizer"
    cp "${BASH_REMATCH[2]}" "$root/sanitizer/$variable.supp"
    value=${value//${BASH_REMATCH[2]}//sanitizer/$variable.supp}
  fi
  sanitizer_env+=("$(printf 'export %s=%q' "$variable" "$value")")
done
{
  printf 'modules=%q\n' "${order[*]}"
  ((${#sanitizer_env[@]} == 0)) || printf '%s\n' "${sanitizer_env[@]}"
  printf 'probe=%q\n' "$([[ $mode == probe ]] && echo 1 || echo 0)"
  printf 'controller=%q\n' "$mode"
  if [[ $mode != probe ]]; then
    printf 'build=%q\nprogram=%q\n' "$(cd "$1" && pwd)" "$(realpath "$2")"
    args=("${@:3}")
    # Quoted for the guest's shell to take apart again.
    printf 'program_args=%q\n' "$( ((${#args[@]})) && printf '%q ' "${args[@]}")"
    if [[ $mode == audio ]]; then
      [[ -x ${TIVRAL_VM_DRIVE-} ]] || { echo "run-vm.sh audio: TIVRAL_VM_DRIVE names no program" >&2; exit 2; }
      printf 'drive_program=%q\n' "$(realpath "$TIVRAL_VM_DRIVE")"
    fi
  fi
} >"$root/config"
(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1 >"$tmp/initrd.gz")

# --- the machine

# QMP and the control port go through FIFOs opened read-write on both sides, so that no open
# waits for the other end; the serial console goes to a file.
mkfifo "$tmp/ctl.in" "$tmp/ctl.out" "$tmp/qmp.in" "$tmp/qmp.out"
exec {to_guest}<>"$tmp/ctl.in" {from_guest}<>"$tmp/ctl.out" {to_qmp}<>"$tmp/qmp.in" {from_qmp}<>"$tmp/qmp.out"

start_qemu() {
  local accel=$1
  shift
  started_at=$EPOCHREALTIME
  qemu-system-x86_64 -accel "$accel" -m 512 -smp 1 -nodefaults -no-user-config -display none -no-reboot \
    -kernel "$kernel" -initrd "$tmp/initrd.gz" -append "console=ttyS0 quiet panic=-1" \
    -chardev file,id=console,path="$tmp/console.log" -serial chardev:console \
    -chardev pipe,id=qmp,path="$tmp/qmp" -mon chardev=qmp,mode=control \
    "$@" >"$tmp/qemu.log" 2>&1 &
  qemu_pid=$!
}

console_says() { [[ -f $tmp/console.log ]] && grep -q "$1" "$tmp/console.log"; }
qemu_ended() { ! kill -0 "$qemu_pid" 2>/dev/null; }

# Runs "${@:2}" until it succeeds, for at most `$1` seconds; false otherwise. Only for
# states that give no sign of their own (a file that grows, a process that ends).
poll() {
  local end=$(($(now_s) + $1))
  shift
  until "$@"; do
    (($(now_s) < end)) || return 1
    sleep 0.05
  done
}
up_or_ended() { console_says TIVRAL-VM-UP || qemu_ended; }

if [[ $mode == probe ]]; then
  accel=tcg
  why="kvm: /dev/kvm is not usable"
  if [[ -r /dev/kvm && -w /dev/kvm ]]; then
    start_qemu kvm
    if poll "$PROBE_LIMIT_S" up_or_ended && console_says TIVRAL-VM-UP; then
      accel=kvm why="kvm booted in $(elapsed)"
    else
      why="kvm did not boot within $PROBE_LIMIT_S s"
    fi
    kill "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
  fi
  echo "$accel" >"$work/accel"
  echo "accel: $accel ($why)"
  exit 0
fi

[[ $mode == ide || $mode == scsi || $mode == audio ]] || { echo "unknown mode $mode" >&2; exit 2; }
(($# >= 2)) || { echo "usage: run-vm.sh ide|scsi|audio WORK_DIR BUILD_DIR PROGRAM [ARG...]" >&2; exit 2; }
build=$(cd "$1" && pwd)

if [[ -n ${TIVRAL_VM_ACCEL:-} ]]; then
  accel=$TIVRAL_VM_ACCEL chosen="TIVRAL_VM_ACCEL"
elif [[ -f $work/accel ]]; then
  accel=$(<"$work/accel") chosen="found by vm_accel"
else
  accel=tcg chosen="vm_accel has not run"
fi

# Two data discs of different lengths, so that a changed disc shows.
declare -A iso_sectors=()
for disc in a b; do
  mkdir -p "$tmp/disc-$disc"
  head -c "$([[ $disc == a ]] && echo 300 || echo 900)K" /dev/zero >"$tmp/disc-$disc/data.bin"
  genisoimage -quiet -V "TIVRAL_$disc" -o "$tmp/$disc.iso" "$tmp/disc-$disc" || fail "genisoimage failed"
  iso_sectors[$disc]=$(($(stat -c %s "$tmp/$disc.iso") / 2048))
done
medium=a

case $mode in
  ide) drive=(-device "ide-cd,drive=cd,id=cd0") ;;
  scsi) drive=(-device "virtio-scsi-pci,id=scsi" -device "scsi-cd,bus=scsi.0,drive=cd,id=cd0") ;;
  audio) drive=() ;;
esac
[[ $mode == audio ]] || drive+=(-drive "if=none,id=cd,media=cdrom,file=$tmp/a.iso,format=raw,readonly=on")
start_qemu "$accel" \
  -virtfs local,path=/usr,mount_tag=usr,security_model=none,readonly=on \
  -virtfs local,path="$build",mount_tag=build,security_model=none,readonly=on \
  -device virtio-serial-pci -chardev pipe,id=ctl,path="$tmp/ctl" -device virtserialport,chardev=ctl,name=ctl \
  "${drive[@]}"
echo "vm: $mode drive, kernel $release, accel $accel ($chosen)"

# Reads one line from fd `$1` into `reply`, for at most `$2` seconds, naming `$3` when it
# gives up. With `$4` set, QEMU ending meanwhile is no fault: false then.
read_line() {
  local fd=$1 end=$(($(now_s) + $2)) part
  reply=
  until IFS= read -r -t 1 -u "$fd" part; do
    # A read that times out keeps what it had of the line: the rest comes next.
    reply+=$part
    if qemu_ended; then
      [[ -n ${4-} ]] && return 1
      fail "QEMU ended while waiting for $3"
    fi
    (($(now_s) < end)) || fail "no $3 within $2 s"
  done
  reply+=$part
}

# Sends one QMP command; `qmp_reply` is its answer. Events that come first are kept in
# events.log.
qmp() {
  printf '%s\n' "$1" >&"$to_qmp"
  while read_line "$from_qmp" "$QMP_LIMIT_S" "QMP answer to $1"; do
    if [[ $reply == '{"return"'* ]]; then
      qmp_reply=$reply
      return 0
    fi
    [[ $reply == '{"error"'* ]] && fail "QMP refused $1: $reply"
    printf '%s\n' "$reply" >>"$tmp/events.log"
  done
}
# Waits for the QMP event `$1` whose text holds `$2`.
qmp_event() {
  grep -q "\"event\": \"$1\".*$2" "$tmp/events.log" 2>/dev/null && return 0
  while read_line "$from_qmp" "$QMP_LIMIT_S" "QMP event $1"; do
    printf '%s\n' "$reply" >>"$tmp/events.log"
    [[ $reply == *"\"event\": \"$1\""*"$2"* ]] && return 0
  done
}

read_line "$from_qmp" "$QMP_LIMIT_S" "QMP greeting"
qmp '{"execute": "qmp_capabilities"}'

iso_json() { printf '"%s"' "$(printf '%s' "$tmp/$1.iso" | sed 's/[\\"]/\\&/g')"; }

# The drive as QMP sees it: tray, medium, lock.
drive_state() {
  qmp '{"execute": "query-block"}'
  local tray=none inserted=none locked=no
  if [[ $qmp_reply == *'"qdev": "'*cd0* || $qmp_reply == *'"device": "cd"'* ]]; then
    [[ $qmp_reply == *'"tray_open": true'* ]] && tray=open || tray=closed
    [[ $qmp_reply == *'"inserted"'* ]] && inserted=$medium
    [[ $qmp_reply == *'"locked": true'* ]] && locked=yes
  fi
  [[ $inserted == none ]] && sectors=0 || sectors=${iso_sectors[$inserted]}
  answer="ok tray=$tray medium=$inserted sectors=$sectors locked=$locked"
}

serve() {
  local request=$1
  case $request in
    state) drive_state ;;
    open-tray)
      # Forced, as by the drive's own button when no one holds the door, or its emergency
      # hole: a guest that locked the door would otherwise only be asked.
      qmp '{"execute": "blockdev-open-tray", "arguments": {"id": "cd0", "force": true}}'
      answer=ok ;;
    close-tray)
      qmp '{"execute": "blockdev-close-tray", "arguments": {"id": "cd0"}}'
      answer=ok ;;
    "insert a" | "insert b")
      medium=${request#insert }
      qmp "{\"execute\": \"blockdev-change-medium\", \"arguments\": {\"id\": \"cd0\", \"filename\": $(iso_json "$medium"), \"format\": \"raw\", \"read-only-mode\": \"read-only\", \"force\": true}}"
      answer=ok ;;
    remove-medium)
      qmp '{"execute": "blockdev-open-tray", "arguments": {"id": "cd0", "force": true}}'
      qmp '{"execute": "blockdev-remove-medium", "arguments": {"id": "cd0"}}'
      qmp '{"execute": "blockdev-close-tray", "arguments": {"id": "cd0"}}'
      answer=ok ;;
    unplug)
      if [[ $mode == ide ]]; then
        answer="error an IDE drive cannot be unplugged"
      else
        qmp '{"execute": "device_del", "arguments": {"id": "cd0"}}'
        qmp_event DEVICE_DELETED '"cd0"'
        answer=ok
      fi ;;
    *) answer="error unknown request: $request" ;;
  esac
}

# A program that asks nothing of the host just runs to its end.
served=0
while read_line "$from_guest" "$REQUEST_LIMIT_S" "request from the guest (after $served served)" ended; do
  request=${reply%$'\r'}
  [[ $request == "done" ]] && break
  serve "$request"
  served=$((served + 1))
  printf '%s\n' "$answer" >&"$to_guest"
done

poll 60 qemu_ended || fail "the guest did not power off within 60 s of its last request"
wait "$qemu_pid" 2>/dev/null || true
qemu_pid=
tr -d '\r' <"$tmp/console.log"
console_shown=1
result=$(tr -d '\r' <"$tmp/console.log" | sed -n 's/^TIVRAL-VM-RESULT //p' | tail -n1)
echo "vm: $mode drive, accel $accel, boot to power-off in $(elapsed)"
[[ $result == 0 ]] || fail "the test program in the guest ended with ${result:-no result}"
