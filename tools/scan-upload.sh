#!/usr/bin/env bash
# scan-upload.sh BUILDDIR: one real scan under Wine that saves locally and
# uploads its scan file (HTTP PUT) to a loopback server started here and
# stopped afterwards. Outputs in out/: scan.xsf and scan.log from the
# scanner, upload/scan.xsf as the server received it.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/win64}" && pwd)
out="$here/out"
work="$out/upload-run"
mkdir -p "$out/upload" "$work"
rm -f "$out"/scan.* "$out"/upload/scan.xsf "$work"/*

# A PUT-only server: stores each body under its file name in out/upload.
cat > "$work/server.py" <<'EOF'
import http.server, os, sys
folder, portfile = sys.argv[1], sys.argv[2]
class Put(http.server.BaseHTTPRequestHandler):
    def do_PUT(self):
        name = os.path.basename(self.path.split("?")[0])
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if not name or name.startswith(".") or len(body) != length:
            self.send_response(400); self.end_headers(); return
        with open(os.path.join(folder, name), "wb") as f:
            f.write(body)
        self.send_response(201); self.send_header("Content-Length", "0"); self.end_headers()
    def log_message(self, fmt, *args):
        sys.stderr.write("upload server: " + fmt % args + "\n")
server = http.server.HTTPServer(("127.0.0.1", 0), Put)
with open(portfile + ".new", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(portfile + ".new", portfile)
server.serve_forever()
EOF
python3 "$work/server.py" "$out/upload" "$work/port" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port" 2>/dev/null) || { echo "upload server did not start" >&2; exit 97; }

# The shipped configuration, plus "Save Offsite" to the server; the offsite
# file name comes from the command line.
python3 - "$here/scanner/app/data/default-config.xml" "$work/upload.cxz" "$port" <<'EOF'
import gzip, sys
doc = open(sys.argv[1], encoding="utf-8").read()
doc = doc.replace('value="0x6A410080"', 'value="0x7A410080"', 1)
doc = doc.replace('<cfgPCSavePath type="string"></cfgPCSavePath>',
                  f'<cfgPCSavePath type="string">http://127.0.0.1:{sys.argv[3]}/</cfgPCSavePath>', 1)
doc = doc.replace('<cfgAssetNumberSource type="enum" value="0"', '<cfgAssetNumberSource type="enum" value="1"', 1)
with gzip.open(sys.argv[2], "wt", encoding="utf-8") as f:
    f.write(doc)
EOF

exe="$build/scanner/app/tallymond.exe"
win() { local p="Z:${1//\//\\}"; echo "$p"; }
"$here/tools/wine-session.sh" "$build" "$here/tools/wine-run.sh" "$exe" \
    -v "-cfg:$(win "$work/upload.cxz")" "-l:$(win "$out")\\scan" -o:scan.xsf
rc=$?
echo
echo "tallymond.exe exited with $rc; local scan and log in $out, upload in $out/upload:"
ls -l "$out/scan.xsf" "$out/scan.log" "$out/upload/" 2>/dev/null
if [ "$rc" -eq 0 ] && cmp -s "$out/scan.xsf" "$out/upload/scan.xsf"; then
    echo "the uploaded scan file is byte-identical to the local one"
else
    echo "the upload did not arrive intact" >&2
    [ "$rc" -eq 0 ] && rc=1
fi
exit $rc
