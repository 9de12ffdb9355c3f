"""The monitoring WebSocket with a real client: handshake rules, echo, pages that replace each
other, closed pages and a taken port."""
import socket
import time

from conftest import Manager, free_port_pair, port_record, proxy_data, refused_session, scaled, wait_port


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
        # The monitoring page comes from the management web service, at the API port.
        ({"Origin": f"http://127.0.0.1:{m.api_port}"}, 101, None),
        ({"Origin": f"http://localhost:{m.api_port}"}, 101, None),
        ({"Origin": f"http://[::1]:{m.api_port}"}, 101, None),
        ({"Origin": "http://example.com"}, 403, None),
        ({"Origin": "http://127.0.0.1.example.com"}, 403, None),
        ({"Origin": "null"}, 403, None),
        # Pages of other local programs, and this server's own port, are not the interface.
        ({"Origin": "http://localhost:3000"}, 403, None),
        ({"Origin": f"http://127.0.0.1:{m.monitor_port}"}, 403, None),
        ({"Origin": f"https://127.0.0.1:{m.api_port}"}, 403, None),
    ]
    refused = [h["Origin"] for h, status, _ in cases if status == 403]
    for headers, status, proto in cases:
        page = ws_pages(m.monitor_port, headers=headers)
        assert page.status == status, headers
        assert page.headers.get("sec-websocket-protocol") == proto, headers
        if status == 101:
            # Every accepted page is a working WebSocket: it gets its own text back.
            page.send_text("ping")
            assert page.recv() == (0x1, b"ping")
        page.close()
    # Pages are served on several threads, so the refusals may be told in any order.
    for origin in refused:
        m.wait_stdout("origin not allowed: " + origin)
    end = time.time() + scaled(10)
    while m.stdout().count("websocket connect error: ") < len(refused) and time.time() < end:
        time.sleep(0.05)
    assert m.stdout().count("websocket connect error: ") == len(refused)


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
        err = m.stderr_path.read_text()
        assert "ListenAndServe:" in err
        # Named on standard error before the tray, the ports or the banner.
        assert f"The monitoring port {held.getsockname()[1]} cannot be opened" in err
        assert "Started Run" not in m.stdout()
    finally:
        held.close()


def with_port(start_manager):
    port = free_port_pair()
    m = start_manager(data=proxy_data([port_record(port)]))
    m.wait_stdout("Host Name:")
    m.wait_ports([port])
    wait_port(m.monitor_port)
    return m, port


def test_records_push_the_whole_log_to_the_page(start_manager, ws_pages):
    m, port = with_port(start_manager)
    refused_session(port)  # before any page: the file only
    m.wait_stdout("no client")
    page = ws_pages(m.monitor_port)
    page.sync()
    # A refused handshake leaves the current client as it was.
    assert ws_pages(m.monitor_port, headers={"Origin": "http://example.com"}).status == 403
    for n in (2, 3):
        refused_session(port)
        lst = page.recv_list()
        assert [(r["rowIndex"], r["key"]) for r in lst] == [(n - 1 - k, k) for k in range(n)]
        assert all(r["result"] == "Unsupported protocol" and r["code"] == -1 for r in lst)
        assert list(lst[0].keys()) == sorted(lst[0].keys())
    assert m.stdout().count("no client") == 1
    # The page's own messages come back between the lists, in order.
    page.send_text("ping")
    assert page.recv_text() == "ping"


def test_clearing_with_a_page_then_the_next_record_starts_over(start_manager, ws_pages):
    m, port = with_port(start_manager)
    page = ws_pages(m.monitor_port)
    page.sync()
    refused_session(port)
    assert len(page.recv_list()) == 1
    assert m.api("/api/log/clear") == {"code": 0, "data": {}, "msg": "OK"}
    assert "no client" not in m.stdout()
    refused_session(port)
    # Nothing was pushed for the clearing: the next message is the new log of one record.
    lst = page.recv_list()
    assert [(r["rowIndex"], r["key"]) for r in lst] == [(0, 0)]


def test_only_the_newest_page_receives_records(start_manager, ws_pages):
    m, port = with_port(start_manager)
    # Each page is the current client once its sync returns, so the second comes after the first
    # (pages served on different threads could otherwise be installed in either order).
    first = ws_pages(m.monitor_port)
    first.sync()                        # both pages work ...
    second = ws_pages(m.monitor_port)
    second.sync()
    refused_session(port)
    assert len(second.recv_list()) == 1  # ... but only the second is the current client
    first.send_text("ping")
    assert first.recv_text() == "ping"   # no list was queued before the echo


def test_a_closed_page_makes_the_next_record_end_its_writer(start_manager, ws_pages):
    m, port = with_port(start_manager)
    page = ws_pages(m.monitor_port)
    page.sync()
    page.send_close()
    assert page.recv()[0] == 0x8
    assert page.sock.recv(1) == b""  # the server ends its side first, then the page closes
    page.close()
    # The reading task ended and closed the connection; the next record fails to be sent.
    refused_session(port)
    m.wait_stdout("client [m_proxy] write message err: ")
    refused_session(port)  # the writer has ended; records still go to the file
    assert len(m.wait_use_log(2)) == 2


def test_a_burst_on_a_large_log_ends_with_the_whole_log_on_the_page(start_manager, ws_pages, home):
    # Lists of a large log go out in several frames, and records that come while one is held
    # back join it: every message is still the whole log, and the last one holds every record.
    old = 20000
    logs = home / "Documents" / "VeldaManageProxy" / "logs"
    logs.mkdir(parents=True)
    line = '{"uuid":"u%d","code":200,"url":"http://h%d.test/","host":"h.test","port":1,"detail":{},"pad":"%s"}\n'
    (logs / "use.log").write_text("".join(line % (i, i, "x" * 200) for i in range(old)))
    m, port = with_port(start_manager)
    page = ws_pages(m.monitor_port)
    page.sync()
    burst = 25
    for _ in range(burst):
        refused_session(port)
    total, lists = old + burst, 0
    while True:
        lst = page.recv_list()
        lists += 1
        n = len(lst)
        assert [(r["key"], r["rowIndex"]) for r in lst] == [(k, n - 1 - k) for k in range(n)]
        assert lst[-1]["uuid"] == "u0" and lst[n - old]["uuid"] == f"u{old - 1}"
        assert all(r["code"] == -1 for r in lst[:n - old])
        if n == total:
            break
        assert old < n < total
    assert lists <= burst
