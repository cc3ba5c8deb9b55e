#!/usr/bin/env python3
"""Runs a command while a loopback HTTP server answers every request with a
body that trickles a few bytes a second and never ends, then stops it.

Usage: trickle_server.py -- COMMAND...
The command finds the server's address in the environment variable
TM_TRICKLE_URL.
"""
import os
import socket
import subprocess
import sys
import threading
import time

stopping = threading.Event()


def serve(client):
    with client:
        client.settimeout(1)
        try:
            client.recv(65536)  # the request's head; the upload is left unread
            client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n")
            while not stopping.is_set():
                client.sendall(b"x")
                time.sleep(0.2)
        except OSError:
            pass


def accept_loop(listener):
    while not stopping.is_set():
        try:
            client, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=serve, args=(client,), daemon=True).start()


def main():
    if len(sys.argv) < 3 or sys.argv[1] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    port = listener.getsockname()[1]
    threading.Thread(target=accept_loop, args=(listener,), daemon=True).start()
    env = dict(os.environ, TM_TRICKLE_URL=f"http://127.0.0.1:{port}")
    try:
        return subprocess.run(sys.argv[2:], env=env, timeout=600).returncode
    except subprocess.TimeoutExpired:
        return 98
    finally:
        stopping.set()
        listener.close()


if __name__ == "__main__":
    sys.exit(main())
