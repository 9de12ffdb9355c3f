"""Raw proxy clients for the engine tests: SOCKS5 and HTTP-proxy messages written byte by byte,
so that malformed and partial input can be sent as well as good input."""
import ipaddress
import socket
import struct

REFUSAL = (b"HTTP/1.1 401 Unauthorized\nContent-Type: text/plain; charset=utf-8\n"
           b"WWW-Authenticate: Basic realm=\"proxy\"\n\nerrorMsg: ")
SOCKS_OK = bytes([5, 0, 0, 1, 0, 0, 0, 0, 0, 0])


def refusal(reason):
    return REFUSAL + (reason.encode() if isinstance(reason, str) else reason)


HTTP_STATUS = {400: "Bad Request", 403: "Forbidden", 502: "Bad Gateway"}


def http_refusal(status, reason):
    """The answer that ends an HTTP-proxy client's connection: the status and the reason."""
    body = b"errorMsg: " + reason.encode()
    return (f"HTTP/1.1 {status} {HTTP_STATUS[status]}\r\nContent-Type: text/plain; charset=utf-8\r\n"
            f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body


def socks5_reply(code):
    """A SOCKS5 reply with the code and the bound address 0.0.0.0:0."""
    return bytes([5, code, 0, 1, 0, 0, 0, 0, 0, 0])


def connect(port, host="127.0.0.1"):
    s = socket.create_connection((host, port), timeout=15)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def recv_exact(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


def recv_all(s):
    """Everything until the peer closes."""
    data = b""
    while True:
        try:
            chunk = s.recv(65536)
        except ConnectionResetError:
            break
        if not chunk:
            break
        data += chunk
    return data


def socks5_request(host, port, cmd=1):
    """A SOCKS5 request: IP literals as IPv4/IPv6 addresses, anything else as a domain name."""
    try:
        ip = ipaddress.ip_address(host)
        addr = (b"\x01" if ip.version == 4 else b"\x04") + ip.packed
    except ValueError:
        name = host.encode()
        addr = b"\x03" + bytes([len(name)]) + name
    return bytes([5, cmd, 0]) + addr + struct.pack(">H", port)


def socks5_open(proxy_port, host, port, cmd=1, client_host="127.0.0.1"):
    """Greeting, then the request; returns (socket, the method answer)."""
    s = connect(proxy_port, client_host)
    s.sendall(b"\x05\x01\x00")
    answer = recv_exact(s, 2)
    if answer:  # a client refused on arrival sees the close instead
        s.sendall(socks5_request(host, port, cmd))
    return s, answer


def http_get(host, port, path="/", close=True):
    return (f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\n"
            + ("Connection: close\r\n" if close else "") + "\r\n").encode()


def split_response(data):
    head, _, body = data.partition(b"\r\n\r\n")
    return head, body


def read_response(s, buffered=b""):
    """One HTTP/1.1 response with a Content-Length from the socket; returns (head, body, the
    bytes read past it)."""
    data = buffered
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        assert chunk, data
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(rest) < length:
        chunk = s.recv(65536)
        assert chunk, rest
        rest += chunk
    return head, rest[:length], rest[length:]


def read_answer(s):
    """One answer with a Content-Length, read exactly and no further; returns (head, body)."""
    head, body, _ = read_response(s)
    return head, body


def read_head(conn, data=b""):
    """One HTTP head from a connection (a site's view of a request, or a client's of an answer);
    returns (head, the bytes read past it). Raises OSError when the connection ends first: a test
    site (conftest.SocketSite) then ends its handling quietly."""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            raise OSError("the connection ended before a head")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head, rest
