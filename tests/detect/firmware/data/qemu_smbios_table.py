#!/usr/bin/env python3
"""Boots qemu-system-x86_64 (SeaBIOS, no disk) with -smbios options of ours,
reads the guest's SMBIOS 2.x entry point and table through the monitor and
writes them in the "dmidecode --dump-bin" form.

usage: qemu_smbios_table.py OUTFILE   (exit 0 when written)"""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

SMBIOS = [
    "type=0,vendor=QuVendor,version=Q1.0,date=05/06/2022,release=3.4",
    "type=1,manufacturer=QuMaker,product=QuBox,version=V9,serial=QSER-1,"
    "uuid=00112233-4455-6677-8899-aabbccddeeff,sku=QSKU,family=QFam",
    "type=3,manufacturer=QuCase,version=C2,serial=CSER,asset=QASSET",
    "type=4,sock_pfx=QSock,manufacturer=QuCPU,version=QV",
    "type=11,value=Hello-OEM",
    "type=17,loc_pfx=QDIMM,bank=QBank,manufacturer=QuMem,serial=MSER,asset=MAT,part=MPN,speed=2666",
]


def main():
    out = sys.argv[1]
    work = tempfile.mkdtemp()
    sock = os.path.join(work, "monitor.sock")
    args = ["qemu-system-x86_64", "-nodefaults", "-display", "none", "-m", "128", "-machine", "pc",
            "-monitor", "unix:%s,server,nowait" % sock]
    for s in SMBIOS:
        args += ["-smbios", s]
    qemu = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(50):
            if os.path.exists(sock):
                break
            time.sleep(0.1)
        time.sleep(2)  # the firmware builds its tables
        mon = socket.socket(socket.AF_UNIX)
        mon.connect(sock)
        mon.settimeout(1)

        def command(text, wait_for=None):
            mon.sendall((text + "\n").encode())
            for _ in range(50):
                time.sleep(0.1)
                if wait_for is None or os.path.exists(wait_for):
                    break
            time.sleep(0.3)

        image = os.path.join(work, "c0000.bin")
        command('pmemsave 0xc0000 0x40000 "%s"' % image, image)
        data = open(image, "rb").read()
        at = data.find(b"_SM_")
        if at < 0:
            return 1
        entry = bytearray(data[at:at + 32])
        length, address = struct.unpack_from("<HI", entry, 22)
        table = os.path.join(work, "table.bin")
        command('pmemsave %d %d "%s"' % (address, length, table), table)
        body = open(table, "rb").read()
        struct.pack_into("<I", entry, 24, 0x20)
        entry[21] = 0
        entry[21] = (-sum(entry[16:31])) & 0xFF
        entry[4] = 0
        entry[4] = (-sum(entry[0:entry[5]])) & 0xFF
        with open(out, "wb") as f:
            f.write(bytes(entry) + body)
        command("quit")
        return 0
    finally:
        try:
            qemu.wait(timeout=5)
        except subprocess.TimeoutExpired:
            qemu.kill()
            qemu.wait()


if __name__ == "__main__":
    sys.exit(main())
