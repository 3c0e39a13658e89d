#!/bin/bash
# The init process of the user-mode-linux guest that tests/uml/run.sh boots:
# the host's root is the guest's root (hostfs, read-only), the crafted FAT32
# image is the disk ubda. Mounts the image as a desktop mounts a USB stick,
# makes the disk count as removable, asks the real host for "state", "info"
# and "sign" and runs drivesign drives and check; everything goes to the
# results folder that the kernel command line names (DRIVESIGN_RESULTS,
# handed to init as an environment variable), which run.sh judges outside.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
set -u

halt_guest() { halt -f -f >/dev/null 2>&1; }
trap halt_guest EXIT

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /run
mkdir /run/results
mount -t hostfs -o "$DRIVESIGN_RESULTS" hostfs /run/results
exec >/run/results/guest.log 2>&1
set -x

# Debian's kernel modules for user-mode-linux sit outside /lib/modules, so
# modprobe gets a base folder of its own that holds lib/modules/<version>.
mkdir -p /run/modules/lib/modules
ln -s "/usr/lib/uml/modules/$(uname -r)" /run/modules/lib/modules/
for module in vfat nls_cp437 nls_iso8859-1 nls_utf8; do modprobe -d /run/modules "$module"; done

# The ubd disk reports removable 0; its attribute alone is overridden.
echo 1 >/run/removable
mount --bind /run/removable /sys/block/ubda/removable

# What udisks2 passes when a desktop mounts a FAT32 stick.
stick=/run/media/tester/STICK
mkdir -p "$stick"
mount -t vfat -o rw,nosuid,nodev,relatime,uid=0,gid=0,fmask=0022,dmask=0022,shortname=mixed,utf8=1,showexec,flush \
  /dev/ubda "$stick" || exit 1
ls -la "$stick" >/run/results/listing.txt

# Each request through the real host, framed as a browser frames it.
ask() {
  python3 - "$DRIVESIGN_BUILD/drivesign-host" "$1" >"/run/results/$2.json" <<'PY'
import struct, subprocess, sys
request = sys.argv[2].encode()
output = subprocess.run([sys.argv[1]], input=struct.pack("<I", len(request)) + request,
                        stdout=subprocess.PIPE, check=False).stdout
length, = struct.unpack_from("<I", output)
sys.stdout.write(output[4:4 + length].decode())
PY
}
password=$(cat "$DRIVESIGN_WORK/password")
data=$(cat "$DRIVESIGN_WORK/data")
for command in state info sign; do
  ask '{"command": "'$command'", "req_id": "1", "password": "'"$password"'", "data": "'"$data"'"}' $command
done

"$DRIVESIGN_BUILD/drivesign" drives >/run/results/drives.txt 2>&1
"$DRIVESIGN_BUILD/drivesign" check --drive "$stick" --password-file "$DRIVESIGN_WORK/password" \
  >/run/results/check.txt 2>&1
echo $? >/run/results/check.rc
umount "$stick"
echo finished >/run/results/finished
