"""The monitoring WebSocket with a real client: handshake rules, echo, pages that replace each
other, closed pages and a taken port."""
import socket
import subprocess

from conftest import BINARY, REPO, Manager, wait_port


def started(start_manager):
    m = start_manager(data={"proxy_lists": []})
    m.wait_stdout("Host Name:")
    wait_port(m.monitor_port)
    return m


def test_handshake_subprotocol_and_origin_rules(start_manager, ws_pages):
    m = started(start_manager)
    cases = [
        # (extra headers, expected status, expected subprotocol in the answer)
        ({}, 101, None),
        ({"Sec-WebSocket-Protocol": "chat, Sec-WebSocket-Protocol"}, 101, "Sec-WebSocket-Protocol"),
        ({"Sec-WebSocket-Protocol": "chat"}, 101, None),
        ({"Origin": "http://127.0.0.1:9966"}, 101, None),
        ({"Origin": "http://localhost:3000"}, 101, None),
        ({"Origin": "http://[::1]:9966"}, 101, None),
        ({"Origin": "http://example.com"}, 403, None),
        ({"Origin": "http://127.0.0.1.example.com"}, 403, None),
        ({"Origin": "null"}, 403, None),
    ]
    for headers, status, proto in cases:
        page = ws_pages(m.monitor_port, headers=headers)
        assert page.status == status, headers
        assert page.headers.get("sec-websocket-protocol") == proto, headers
        if status == 101:
            # Every accepted page is a working WebSocket: it gets its own text back.
            page.send_text("ping")
            assert page.recv() == (0x1, b"ping")
        page.close()
    m.wait_stdout("origin not allowed: null")
    assert m.stdout().count("websocket connect error: ") == 3


def test_other_paths_and_plain_requests_are_refused(start_manager, ws_pages):
    m = started(start_manager)
    page = ws_pages(m.monitor_port, path="/other")
    assert page.status == 404
    assert page.body() == b"404 page not found\n"
    # A plain GET on the path is no upgrade: refused, and the console tells why.
    with socket.create_connection(("127.0.0.1", m.monitor_port), timeout=10) as s:
        s.sendall(b"GET /monitoring HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        reply = b""
        while chunk := s.recv(4096):
            reply += chunk
    assert reply.startswith(b"HTTP/1.1 400")
    m.wait_stdout("websocket connect error: ")


def test_echo_keeps_order_and_close_ends_the_page(start_manager, ws_pages):
    m = started(start_manager)
    page = ws_pages(m.monitor_port)
    for text in ["ping", "", "a" * 70000, "ünïcode"]:
        page.send_text(text)
    assert [page.recv_text() for _ in range(4)] == ["ping", "", "a" * 70000, "ünïcode"]
    page.send_close()
    op, _ = page.recv()
    assert op == 0x8
    assert page.sock.recv(1) == b""  # the server closed the connection


def test_taken_port_ends_the_process_with_status_1(home):
    held = socket.socket()
    held.bind(("127.0.0.1", 0))
    held.listen()
    try:
        m = Manager(home, data={"proxy_lists": []},
                    env={"VOSTEK_MONITOR_PORT": str(held.getsockname()[1])})
        try:
            assert m.proc.wait(timeout=20) == 1
        finally:
            m.stop()
        assert "ListenAndServe:" in m.stderr_path.read_text()
    finally:
        held.close()
