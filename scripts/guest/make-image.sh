#!/usr/bin/env bash
# Makes the guest's disk: a Debian 12 amd64 root whose kernel runs 32-bit code, with Wine's 32-bit
# part, Xvfb, the X tools and CTest, and a unit that runs a job from the host's share at boot and
# powers off. Run as root. Arguments: the folder to fill (disk.img, vmlinuz, initrd.img), the
# Debian mirror. The Wine prefix is made at the first boot (see prepare.sh): in a chroot of a
# machine that cannot execute 32-bit code, Wine could not start.
set -euo pipefail
out=$1 mirror=$2
here=$(cd "$(dirname "$0")" && pwd)
# The root is put together in a folder of its own whose path holds no space nor shell character,
# wherever the project lives: debootstrap cannot work in such a path.
mkdir -p /var/tmp
root=$(mktemp -d /var/tmp/qrx-guest-root.XXXXXX)
unmount() { umount "$root/proc" 2>/dev/null || true; }
cleanup() { unmount; rm -rf "$root"; }
trap cleanup EXIT
# Stopped (the test command ended early), it leaves nothing behind either.
trap 'exit 143' TERM INT

# The packages inside: Wine with its 32-bit part, the display and X tools the window tests use,
# CTest, and wixl for the installer test.
packages=(wine wine32:i386 xvfb xauth xdotool imagemagick cmake wixl util-linux procps)

mkdir -p "$out"
debootstrap --variant=minbase --arch=amd64 \
  --include=linux-image-amd64,systemd-sysv,udev,kmod,e2fsprogs bookworm "$root" "$mirror" >"$out/debootstrap.log"

mount -t proc proc "$root/proc"
# No service starts inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }
in_root dpkg --add-architecture i386
in_root apt-get update -q >>"$out/debootstrap.log"
# On a machine that cannot execute 32-bit code a few i386 maintainer scripts fail here; the first
# boot configures them again, and fails if they still do.
in_root apt-get install -y -q --no-install-recommends "${packages[@]}" >>"$out/debootstrap.log" 2>&1 ||
  in_root dpkg --configure -a >>"$out/debootstrap.log" 2>&1 || true
in_root apt-get clean
rm -f "$root/usr/sbin/policy-rc.d"
unmount

# The job runner and its unit; no login prompts, no network.
install -m 755 "$here/image/qrx-job" "$root/usr/local/sbin/qrx-job"
install -m 644 "$here/image/qrx-job.service" "$root/etc/systemd/system/qrx-job.service"
ln -sf /etc/systemd/system/qrx-job.service "$root/etc/systemd/system/multi-user.target.wants/qrx-job.service"
for unit in getty@tty1.service serial-getty@ttyS0.service serial-getty@ttyS1.service \
            systemd-timesyncd.service apt-daily.timer apt-daily-upgrade.timer e2scrub_all.timer; do
  ln -sf /dev/null "$root/etc/systemd/system/$unit"
done
echo qrx-guest >"$root/etc/hostname"
echo '/dev/vda / ext4 defaults 0 1' >"$root/etc/fstab"

cp -L "$root/vmlinuz" "$out/vmlinuz"
cp -L "$root/initrd.img" "$out/initrd.img"
mkfs.ext4 -q -F -L qrx-guest -d "$root" "$out/disk.img" 6G >/dev/null
chmod a+r "$out"/disk.img "$out"/vmlinuz "$out"/initrd.img
