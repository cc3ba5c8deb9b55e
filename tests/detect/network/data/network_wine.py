"""Runs the Windows scanner under Wine with every hardware test on and
compares the network group of its scan file with what this machine's
`ip -j addr show` and `hostname` print: adapters by MAC address, their
addresses with masks or prefixes (interface names aside).

usage: network_wine.py SOURCE_DIR SCANNER_EXE WORK_DIR"""
import gzip
import ipaddress
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

source, exe, work = sys.argv[1:4]
wine = os.path.join(source, "tools", "wine-run.sh")
problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


def text(element, name):
    found = element.find(name)
    return (found.text or "") if found is not None else None


base = os.path.join(work, "scan")
with open(os.path.join(work, "wine.out"), "wb") as out:
    # Output goes to a file: a wineserver started here would hold a pipe open.
    rc = subprocess.run([wine, exe, "-log:debug", "-l:Z:" + base.replace("/", "\\")], stdin=subprocess.DEVNULL,
                        stdout=out, stderr=subprocess.STDOUT, timeout=600).returncode
if rc != 0:
    print("scanner exited with", rc)
    sys.exit(1)
with gzip.open(base + ".xsf") as f:
    root = ET.fromstring(f.read())
network = root.find(".//hwNetworkData")
if network is None:
    print("no network group in the scan file")
    sys.exit(1)

cards = []
for card in network.iter("hwNetworkCards_value"):
    addresses = []
    for item in card.iter("hwNICIPAddresses_value"):
        kind = item.find("hwNICIPAddressType")
        addresses.append({"address": text(item, "hwNICIPAddress"), "mask": text(item, "hwNICSubnetMask"),
                          "type": kind.get("value") if kind is not None else None})
    cards.append({"mac": text(card, "hwNICPhysicalAddress") or "", "type": text(card, "hwNICType"),
                  "addresses": addresses})

links = json.loads(subprocess.run(["ip", "-j", "addr", "show"], capture_output=True, check=True, text=True).stdout)


def card_of(link):
    if link.get("link_type") == "loopback":
        return next((c for c in cards if c["type"] == "Software Loopback"), None)
    mac = link.get("address", "").replace(":", "").upper()
    return next((c for c in cards if c["mac"] == mac), None)


compared = 0
for link in links:
    card = card_of(link)
    infos = link.get("addr_info", [])
    if not infos:
        continue  # Wine lists only interfaces that carry an address
    check(card is not None, "no adapter for %s (%s)" % (link["ifname"], link.get("address")))
    if card is None:
        continue
    unicast = {a["address"].split("%")[0]: a for a in card["addresses"] if a["type"] in ("1", "2")}
    for info in infos:
        compared += 1
        local, length = info["local"], info["prefixlen"]
        found = unicast.get(local)
        check(found is not None, "%s: address %s missing" % (link["ifname"], local))
        if found is None:
            continue
        if info["family"] == "inet":
            mask = str(ipaddress.IPv4Network("0.0.0.0/%d" % length).netmask)
            check(found["type"] == "1", "%s: %s not IPv4" % (link["ifname"], local))
            check(found["mask"] == mask, "%s: %s mask %s, ip says %s" % (link["ifname"], local, found["mask"], mask))
        else:
            network_text = str(ipaddress.IPv6Interface("%s/%d" % (local, length)).network)
            if length == 128:
                network_text = "%s/128" % local
            check(found["type"] == "2", "%s: %s not IPv6 unicast" % (link["ifname"], local))
            check(found["mask"] is not None and ipaddress.IPv6Network(found["mask"], strict=False) ==
                  ipaddress.IPv6Network(network_text, strict=False),
                  "%s: %s prefix %s, ip says %s" % (link["ifname"], local, found["mask"], network_text))
    listed = {i["local"] for i in infos}
    for extra in set(unicast) - listed:
        check(False, "%s: address %s that ip does not list" % (link["ifname"], extra))

macs = {l.get("address", "").replace(":", "").upper() for l in links}
for card in cards:
    check(card["mac"] in macs or card["type"] == "Software Loopback", "adapter %s not on this machine" % card["mac"])
check(compared > 0, "nothing compared")

host = subprocess.run(["hostname"], capture_output=True, check=True, text=True).stdout.strip()
check(text(network, ".//hwIPHostName") == host, "host name %r, hostname says %r" % (text(network, ".//hwIPHostName"), host))
check((text(network, ".//hwLocalMachineID") or "").upper() == host.upper()[:15], "computer name %r" % text(network, ".//hwLocalMachineID"))
check(text(network, ".//hwTCPIPInstalled") == "Yes", "TCP/IP not installed")

log = open(base + ".log", encoding="latin-1").read()
check("Error in hardware detection" not in log, "a detection step failed")

if problems:
    print("\n".join(problems))
    print(json.dumps(cards, indent=1))
    sys.exit(1)
print("ok: %d addresses of %d adapters compared" % (compared, len(cards)))
