#!/usr/bin/env python3
"""Starts loopback upload servers, runs one command, stops the servers.

    upload_servers.py WORKDIR -- COMMAND...

Servers (127.0.0.1, free ports): nginx with WebDAV PUT and basic auth over
HTTP and HTTPS, a plain vsftpd and a vsftpd that requires TLS on the control
and data channels
(implicit TLS, as an ftps address means). A test CA and a second, unrelated CA are made with the
openssl tool; the secure addresses name the host "localhost" (Schannel
matches no IP address names). The command finds everything in WORKDIR/servers.txt
(key=value lines, named by the environment variable TM_UPLOAD_SERVERS).
Exit code: the command's, or 97 when a server does not come up.
"""
import os
import shutil
import socket
import subprocess
import sys
import time

USER, PASSWORD = "scan", "pa:ss@word"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(work, name):
    key, crt = f"{work}/{name}.key", f"{work}/{name}.pem"
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", crt,
        "-days", "2", "-subj", f"/CN=tallymond test {name}",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return key, crt


def make_server_cert(work, ca_key, ca_crt):
    key, csr, crt, ext = (f"{work}/server.{x}" for x in ("key", "csr", "pem", "ext"))
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
        "-subj", "/CN=localhost")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n"
                "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial",
        "-out", crt, "-days", "2", "-extfile", ext)
    return key, crt


def nginx_conf(work, http, https, key, crt):
    pw = subprocess.run(["openssl", "passwd", "-apr1", PASSWORD], check=True,
                        capture_output=True, text=True).stdout.strip()
    with open(f"{work}/htpasswd", "w") as f:
        f.write(f"{USER}:{pw}\n")
    os.makedirs(f"{work}/www/up", exist_ok=True)
    locations = f"""
        root {work}/www;
        client_max_body_size 100m;
        location /up/ {{
            dav_methods PUT;
            create_full_put_path on;
            auth_basic "upload";
            auth_basic_user_file {work}/htpasswd;
        }}
        location /forbidden/ {{ return 403; }}
        location /broken/ {{ return 500; }}
    """
    conf = f"""
daemon off;
master_process off;
user root;
error_log {work}/nginx-error.log;
pid {work}/nginx.pid;
events {{ worker_connections 64; }}
http {{
    access_log {work}/nginx-access.log;
    client_body_temp_path {work}/tmp-body;
    proxy_temp_path {work}/tmp-proxy;
    fastcgi_temp_path {work}/tmp-fcgi;
    uwsgi_temp_path {work}/tmp-uwsgi;
    scgi_temp_path {work}/tmp-scgi;
    server {{ listen 127.0.0.1:{http}; {locations} }}
    server {{
        listen 127.0.0.1:{https} ssl;
        ssl_certificate {crt};
        ssl_certificate_key {key};
        {locations}
    }}
}}
"""
    with open(f"{work}/nginx.conf", "w") as f:
        f.write(conf)
    return f"{work}/nginx.conf"


def vsftpd_conf(work, name, port, key, crt, tls):
    root = f"{work}/{name}"
    os.makedirs(f"{root}/up", exist_ok=True)
    os.chmod(root, 0o555)
    os.chmod(f"{root}/up", 0o777)
    lines = [
        "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1", f"listen_port={port}",
        "background=NO", "run_as_launching_user=YES", "seccomp_sandbox=NO",
        "anonymous_enable=YES", "no_anon_password=YES", "local_enable=NO", "write_enable=YES",
        "anon_upload_enable=YES", "anon_other_write_enable=YES", "anon_umask=022",
        f"anon_root={root}", "ftp_username=root", "pasv_enable=YES", "pasv_address=127.0.0.1",
        "connect_from_port_20=NO", "xferlog_enable=YES", "log_ftp_protocol=YES",
        f"vsftpd_log_file={work}/{name}.log",
        "idle_session_timeout=60", "data_connection_timeout=60",
    ]
    if tls:
        lines += ["ssl_enable=YES", f"rsa_cert_file={crt}", f"rsa_private_key_file={key}",
                  "allow_anon_ssl=YES", "force_anon_logins_ssl=YES", "force_anon_data_ssl=YES",
                  "require_ssl_reuse=NO", "ssl_ciphers=HIGH", "ssl_tlsv1=YES",
                  "implicit_ssl=YES"]
    path = f"{work}/{name}.conf"
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def no_ticket_openssl_conf(work):
    """An OpenSSL configuration for the FTPS server: no TLS 1.3 session tickets.

    A TLS 1.3 server sends its tickets after the handshake. libcurl (7.88)
    never reads the data connection of an upload and closes it as soon as the
    file is sent; a ticket that arrives after that close draws a reset from
    the client, and the server loses the part of the file it had not read yet
    (vsftpd answers 426, libcurl reports 18). A loaded machine makes that
    order likely. This server does not ask for session reuse, so it needs no
    tickets.
    """
    path = f"{work}/ftps-openssl.cnf"
    with open(path, "w") as f:
        f.write("openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = tls\n"
                "[tls]\nNumTickets = 0\n")
    return path


def wait_for(port, proc, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        if proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.1)
    return False


def print_server_logs(work, lines=40):
    """The servers' own account of a failed run, on stderr."""
    for name in ("ftp.log", "ftps.log", "nginx-error.log"):
        try:
            with open(f"{work}/{name}", errors="replace") as f:
                tail = f.readlines()[-lines:]
        except OSError:
            continue
        print(f"upload_servers: last lines of {name}:", file=sys.stderr)
        sys.stderr.writelines(tail)


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    work = os.path.abspath(sys.argv[1])
    command = sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    ca_key, ca_crt = make_ca(work, "ca")
    _, other_ca = make_ca(work, "otherca")
    key, crt = make_server_cert(work, ca_key, ca_crt)
    http, https, ftp, ftps = (free_port() for _ in range(4))
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    vsftpd = shutil.which("vsftpd") or "/usr/sbin/vsftpd"
    servers = [
        (subprocess.Popen([nginx, "-p", work, "-c", nginx_conf(work, http, https, key, crt)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), [http, https]),
        (subprocess.Popen([vsftpd, vsftpd_conf(work, "ftp", ftp, key, crt, False)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), [ftp]),
        (subprocess.Popen([vsftpd, vsftpd_conf(work, "ftps", ftps, key, crt, True)],
                          env=dict(os.environ, OPENSSL_CONF=no_ticket_openssl_conf(work)),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), [ftps]),
    ]
    try:
        if not all(wait_for(p, proc) for proc, ports in servers for p in ports):
            print("upload_servers: a server did not start", file=sys.stderr)
            return 97
        info = {
            "http": f"http://127.0.0.1:{http}", "https": f"https://localhost:{https}",
            "ftp": f"ftp://127.0.0.1:{ftp}", "ftps": f"ftps://localhost:{ftps}",
            "user": USER, "password": PASSWORD, "ca": ca_crt, "otherca": other_ca,
            "www": f"{work}/www", "ftproot": f"{work}/ftp", "ftpsroot": f"{work}/ftps",
        }
        with open(f"{work}/servers.txt", "w") as f:
            f.writelines(f"{k}={v}\n" for k, v in info.items())
        env = dict(os.environ, TM_UPLOAD_SERVERS=f"{work}/servers.txt")
        try:
            rc = subprocess.run(command, env=env, timeout=600).returncode
        except subprocess.TimeoutExpired:
            rc = 98
        if rc != 0:
            print_server_logs(work)
        return rc
    finally:
        for proc, _ in servers:
            proc.terminate()
        for proc, _ in servers:
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    sys.exit(main())
