#!/usr/bin/env bash
# Serves build/web/ on this machine only and prints its address. PORT picks
# the port: a given one that is taken is refused in one line; without PORT
# the first free one from 8320 on is taken; 0 lets the system choose. Build
# the page first with scripts/build-web.sh.
set -euo pipefail
folder=$(cd "$(dirname "$0")/.." && pwd)/build/web
[ -f "$folder/index.html" ] || { echo "serve-web: no page in $folder: run scripts/build-web.sh first" >&2; exit 1; }
"$(dirname "$0")/ensure-packages.sh" python3
exec python3 -u - "$folder" "${PORT-}" <<'PY'
import errno, functools, http.server, sys

folder, asked = sys.argv[1], sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
handler.func.extensions_map[".wasm"] = "application/wasm"
handler.func.log_message = lambda *args: None


def serve_on(port):
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def refuse(line):
    print(f"serve-web: {line}", file=sys.stderr)
    sys.exit(1)


if asked:
    if not asked.isdigit() or int(asked) > 65535:
        refuse(f"PORT must be a port number from 0 to 65535, not {asked!r}")
    candidates = [int(asked)]
else:
    candidates = range(8320, 8340)
server = None
for port in candidates:
    try:
        server = serve_on(port)
        break
    except OSError as error:
        if error.errno == errno.EADDRINUSE and not asked:
            continue
        if error.errno == errno.EADDRINUSE:
            refuse(f"port {port} is taken; give another with PORT=N, or PORT=0 for any free one")
        refuse(f"cannot serve on port {port}: {error.strerror}")
if server is None:
    refuse("ports 8320 to 8339 are all taken; give one with PORT=N, or PORT=0 for any free one")
print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
