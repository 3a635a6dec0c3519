#!/usr/bin/env python3
"""Names the functions behind the offsets the fault tests print ("asked for
at offset 0x..."): name-fault-site.py <Korvid.vkx> <offset> [...]."""
import bisect
import re
import subprocess
import sys

dll = sys.argv[1]
headers = subprocess.run(["i686-w64-mingw32-objdump", "-p", dll], capture_output=True, text=True).stdout
base = int(re.search(r"ImageBase\s+([0-9a-fA-F]+)", headers).group(1), 16)
symbols = []
for line in subprocess.run(["i686-w64-mingw32-nm", "-C", "-n", dll], capture_output=True, text=True).stdout.splitlines():
    parts = line.split(None, 2)
    if len(parts) == 3 and parts[1] in "tT":
        symbols.append((int(parts[0], 16), parts[2]))
symbols.sort()
addresses = [s[0] for s in symbols]
for offset in sys.argv[2:]:
    address = base + int(offset, 16)
    i = bisect.bisect_right(addresses, address) - 1
    print(f"{offset}: {symbols[i][1]} +0x{address - symbols[i][0]:x}" if i >= 0 else f"{offset}: ?")
