"""The HAR export of a large exchange store: how long the download of every exchange takes and the
manager's peak resident memory (VmHWM) while it runs, against its peak before the export.

    /usr/bin/python3 bench/har_export_memory.py [store MB, default 320]

Needs the build (build/vostek-proxy-manager, or the program VOSTEK_BINARY names); the store is
written in a temporary folder in the store's own format (100 kB text bodies), and everything runs
on 127.0.0.1."""
import os
import shutil
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
from conftest import Manager, write_exchange_store  # noqa: E402

BODY = 100_000


def main():
    mb = int(sys.argv[1]) if len(sys.argv) > 1 else 320
    home = tempfile.mkdtemp(prefix="vostek-bench-")
    m = Manager(home, data={"proxy_lists": []}, env={"VOSTEK_PRODUCT_SERVICE_URL": ""})
    try:
        m.logs_dir.mkdir(parents=True, exist_ok=True)
        count = mb * 1024 * 1024 // (BODY * 4 // 3 + 500)
        size = write_exchange_store(m.logs_dir / "http_exchanges.log", count, BODY, 10001,
                                    int(time.time() * 1000) - 3_600_000)
        m.wait_api()
        url = f"http://127.0.0.1:{m.api_port}/api/har/download"
        with urllib.request.urlopen(url + "?to=1", timeout=60) as r:  # reads the store's index once
            r.read()
        m.reset_peak_memory()
        before = m.peak_memory_mb()
        start = time.monotonic()
        got = 0
        with urllib.request.urlopen(url, timeout=3600) as r:
            while chunk := r.read(1 << 20):
                got += len(chunk)
        seconds = time.monotonic() - start
        peak = m.peak_memory_mb()
        print(f"store {size / 1e6:.0f} MB ({count} exchanges): HAR {got / 1e6:.0f} MB in {seconds:.1f} s; "
              f"peak {before:.0f} MB before the export, {peak:.0f} MB during it")
    finally:
        m.stop()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
