#!/bin/busybox sh
# shellcheck shell=sh disable=SC2154 # probe, modules, build, program... come from /config
# The virtual machine's first process: loads the modules, mounts the host's /usr and the
# build folder read-only, gives the drive and the control port to an ordinary user, runs
# the test program as that user, prints its result and powers off. /config (written by
# run-vm.sh) names the program and its arguments, the build folder, the modules in load
# order, and a sanitizer build's settings.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# What udev would add: bash's process substitution needs /dev/fd.
ln -s /proc/self/fd /dev/fd
mount -t tmpfs tmp /tmp
# shellcheck disable=SC1091
. /config

result=1
finish() {
  echo "TIVRAL-VM-RESULT $result"
  sync
  poweroff -f
}

echo "TIVRAL-VM-UP"
[ "$probe" = 1 ] && { result=0; finish; }

for module in $modules; do
  insmod "/modules/$module.ko" || { echo "guest: cannot load $module"; finish; }
done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=none usr /usr || { echo "guest: cannot mount /usr"; finish; }
mkdir -p "$build"
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=none build "$build" || { echo "guest: cannot mount $build"; finish; }

# Devices appear as their drivers bind; no udev here, so wait for the nodes themselves,
# for at most 30 s each.
wait_until() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -gt 3000 ] && return 1
    usleep 10000
  done
}
# The audio drive: a TCMU backstore whose commands drive_program answers, started before
# the LUN is linked into a loopback target (the scan would wait on each command's timeout).
audio_drive() {
  target=/sys/kernel/config/target
  mount -t configfs configfs /sys/kernel/config || { echo "guest: cannot mount configfs"; return 1; }
  store=$target/core/user_1/cd
  mkdir -p $store || { echo "guest: no TCMU backstore"; return 1; }
  echo "dev_config=mmc/cd,dev_size=$((360000 * 2048)),hw_block_size=2048" >$store/control
  echo 1 >$store/enable || { echo "guest: cannot enable the backstore"; return 1; }
  echo 10 >$store/attrib/cmd_time_out
  wait_until [ -e /dev/uio0 ] || { echo "guest: no /dev/uio0"; return 1; }
  mkfifo /tmp/drive.in /tmp/drive.out
  chmod 666 /tmp/drive.in /tmp/drive.out
  tpg=$target/loopback/naa.5001405000000019/tpgt_1
  # In a sanitizer build its freed buffers (one a command) would fill the guest's memory
  # in AddressSanitizer's quarantine.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8" \
    "$drive_program" /dev/uio0 $tpg/lun/lun_0/cd /tmp/drive.in /tmp/drive.out &
  # The handler opens its FIFOs once it holds the ring: until then this open waits.
  if ! { echo state >/tmp/drive.in && read -r answer </tmp/drive.out; }; then
    echo "guest: the drive's handler did not start"
    return 1
  fi
  echo "guest: the drive's handler says $answer"
  mkdir -p $tpg/lun/lun_0 || { echo "guest: no loopback target"; return 1; }
  echo naa.5001405000000091 >$tpg/nexus
  ln -s $store $tpg/lun/lun_0/cd || { echo "guest: cannot link the LUN"; return 1; }
  echo "guest: the audio drive is linked"
}
control_port() {
  for name in /sys/class/virtio-ports/*/name; do
    [ "$(cat "$name" 2>/dev/null)" = ctl ] || continue
    control=/dev/$(basename "$(dirname "$name")")
    [ -e "$control" ] && return 0
  done
  return 1
}
wait_until control_port || { echo "guest: no control port after 30 s"; finish; }
[ "$controller" = audio ] && { audio_drive || finish; }
wait_until [ -e /dev/sr0 ] || { echo "guest: no /dev/sr0 after 30 s"; dmesg | tail -n 20; finish; }

# A player runs as a desktop user who may use the drive (the owner, so that the test can
# also take that right away).
uid=1000
gid=1000
mkdir -p /home/user
chown $uid:$gid /home/user /tmp "$control" /dev/sr0
chmod 600 "$control"
chmod 660 /dev/sr0
for node in /dev/sg*; do [ -e "$node" ] && chown $uid:$gid "$node"; done
echo "user:x:$uid:$gid:user:/home/user:/bin/sh" >/etc/passwd

cd /home/user || finish
eval "set -- $program_args"
# The kernel gave init only HOME and TERM; /config may have added a sanitizer's settings.
export PATH=/usr/bin:/bin HOME=/home/user TMPDIR=/tmp TIVRAL_VM_CONTROL="$control" TIVRAL_VM_CONTROLLER="$controller" TIVRAL_VM_DRIVE_IN=/tmp/drive.in TIVRAL_VM_DRIVE_OUT=/tmp/drive.out
/usr/bin/setpriv --reuid=$uid --regid=$gid --clear-groups "$program" "$@" </dev/null
result=$?
finish
