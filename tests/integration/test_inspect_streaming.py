"""Bodies larger than the capture limit pass through the inspection port whole, in both
directions, with and without an announced length; what the capture keeps of them is cut and says
so. Large transfers: left out of the sanitizer runs, whose builds are too slow for them."""
import hashlib
import http.server
import subprocess
import threading
import urllib.parse

import pytest

from conftest import TIME_FACTOR, free_port_pair, port_record, read_json_lines, target_bytes, wait_port
from test_inspect_proxy import records, start, wait_for

pytestmark = pytest.mark.skipif(TIME_FACTOR > 1, reason="large transfers are left out of the sanitizer runs")

SIZE = 24 * 1024 * 1024 + 7
LIMIT = 100000


class _StreamHandler(http.server.BaseHTTPRequestHandler):
    """GET /stream/N[/chunked]: N known bytes, with Content-Length or chunked. POST: reads the
    body (Content-Length or chunked) and answers its length and SHA-256."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        # A request in absolute form names its site too (servers take both forms).
        parts = urllib.parse.urlsplit(self.path).path.split("/")
        n = int(parts[2])
        chunked = parts[-1] == "chunked"
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(n))
        self.end_headers()
        block = target_bytes(251 * 4096)
        sent = 0
        while sent < n:
            piece = block[:min(len(block), n - sent)]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
            sent += len(piece)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")

    def do_POST(self):
        digest, length = hashlib.sha256(), 0
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    break
                data = self.rfile.read(size)
                digest.update(data)
                length += len(data)
                self.rfile.readline()
        else:
            left = int(self.headers.get("Content-Length", "0"))
            while left:
                data = self.rfile.read(min(left, 1 << 20))
                digest.update(data)
                length += len(data)
                left -= len(data)
        body = f"{length} {digest.hexdigest()}".encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


@pytest.fixture
def stream_site():
    srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _StreamHandler)
    srv.daemon_threads = True
    t = threading.Thread(target=srv.serve_forever, daemon=True)
    t.start()
    yield srv.server_address[1]
    srv.shutdown()
    srv.server_close()


def curl(*args):
    r = subprocess.run(["curl", "-sS", "--max-time", "120", *args], capture_output=True, timeout=180)
    return r.returncode, r.stdout, r.stderr.decode(errors="replace")


def test_large_downloads_and_uploads_arrive_whole(start_manager, test_ca, upstream, stream_site, tls_target,
                                                  tmp_path):
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, upstream)], VOSTEK_INSPECT_MAX_BODY_BYTES=str(LIMIT))
    proxy = f"http://127.0.0.1:{port + 2000}"
    wait_port(port + 2000)
    expected = target_bytes(SIZE)

    for form in ("", "/chunked"):
        url = f"http://127.0.0.1:{stream_site}/stream/{SIZE}{form}"
        out = tmp_path / "download"
        code, _, err = curl("-x", proxy, "-o", str(out), url)
        assert code == 0, err
        assert out.read_bytes() == expected, form
        rec = wait_for(lambda: records(m, url=url), "the download's record")[0]
        assert rec["code"] == 200 and rec["detail"]["response_body_cut"] is True and rec["flows"] >= SIZE

    # HTTPS: opened on both sides, streamed between them.
    out = tmp_path / "download"
    code, _, err = curl("-x", proxy, "--cacert", str(m.ca), "-o", str(out), tls_target.url(f"/bytes/{SIZE}"))
    assert code == 0 and out.read_bytes() == expected, err

    upload = tmp_path / "upload"
    upload.write_bytes(b"u" * SIZE)
    want = f"{SIZE} {hashlib.sha256(upload.read_bytes()).hexdigest()}".encode()
    for extra in ([], ["-H", "Transfer-Encoding: chunked"]):
        url = f"http://127.0.0.1:{stream_site}/upload{len(extra)}"
        code, body, err = curl("-x", proxy, "-H", "Expect:", *extra, "--data-binary", f"@{upload}", url)
        assert code == 0 and body == want, (body, err)
        line = wait_for(lambda: [l for l in read_json_lines(m.logs_dir / "http_logs.log") if l["url"] == url],
                        "the upload's capture line")[0]
        assert line["request_body"] == "u" * LIMIT
        assert (line["request_body_cut"], line["request_body_length"]) == (True, SIZE)
    m.wait_stdout(f" [cut: the first {LIMIT} of {SIZE} bytes]\n")
    assert (m.logs_dir / "http_logs.log").stat().st_mode & 0o777 == 0o600


def test_an_early_answer_to_a_large_upload_reaches_the_client(start_manager, test_ca, tmp_path):
    from test_inspect_proxy import ExpectSite, rule
    # The site answers 413 after the head and closes without reading the body; it is reached
    # straight (a rule's URL), so the answer's way back is the inspection port's alone.
    site = ExpectSite()
    port = free_port_pair()
    m = start(start_manager, test_ca, [port_record(port, username="u", password="p", server="127.0.0.1:1",
                                                   rules={"direct": rule("refuse")})])
    wait_port(port + 2000)
    upload = tmp_path / "upload"
    upload.write_bytes(b"u" * (20 * 1024 * 1024))
    try:
        url = f"http://127.0.0.1:{site.port}/refuse"
        code, body, err = curl("-x", f"http://127.0.0.1:{port + 2000}", "-H", "Expect:", "--data-binary",
                               f"@{upload}", "-w", " %{http_code}", url)
        assert body == b"too large 413", (code, body, err)
        rec = wait_for(lambda: records(m, url=url), "the refusal's record")[0]
        assert rec["code"] == 413
    finally:
        site.stop()
