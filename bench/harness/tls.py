"""A throw-away certificate authority and a server certificate for the local HTTPS target,
made with the openssl command in the run's temporary folder."""
import os
import subprocess

HOST_SUFFIX = "bench.test"


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_ca_and_server(folder):
    """Returns paths: ca.pem, ca.key (PKCS#8), server.pem, server.key, and ca-bundle.pem
    (CA certificate followed by its key, the form mitmproxy reads)."""
    os.makedirs(folder, exist_ok=True)
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
             "-days", "2", "-subj", "/CN=bench test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
             "-subj", "/CN=127.0.0.1", cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                f"subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:*.{HOST_SUFFIX}\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
             "-out", "server.pem", "-days", "2", "-extfile", "server.ext", cwd=folder)
    paths = {k: os.path.join(folder, v) for k, v in
             {"ca": "ca.pem", "ca_key": "ca.key", "cert": "server.pem", "key": "server.key",
              "bundle": "ca-bundle.pem"}.items()}
    with open(paths["bundle"], "w") as out:
        out.write(open(paths["ca_key"]).read())
        out.write(open(paths["ca"]).read())
    return paths
