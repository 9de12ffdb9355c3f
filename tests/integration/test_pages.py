"""Pages rendered through the templates of the shipped views folder, and a template that does not
parse. A site of its own is given to the program as its resource folder (VOSTEK_RESOURCE_DIR)."""
import shutil
import urllib.request

from conftest import REPO, Manager


def make_site(root, index, monitoring=None):
    shutil.copytree(REPO / "config", root / "config")
    (root / "views").mkdir()
    (root / "views" / "index.html").write_text(index)
    if monitoring is not None:
        (root / "views" / "monitoring.html").write_text(monitoring)
    return root


def get(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as r:
        return r.read().decode()


def test_pages_use_the_template_functions(start_manager, tmp_path):
    index = ('<p>{{ upper "ok" }} {{ add 2 3 }} {{ "<i>" }} {{ HtmlC "&lt;b&gt;" }}</p>'
             '{{ page 2 3 "/p/{}" }}<script>var v = {{ "a</script>" }};</script>')
    site = make_site(tmp_path / "site", index, "<html>{{ if isset \"\" }}x{{ else }}monitor{{ end }}</html>")
    m = start_manager(env={"VOSTEK_RESOURCE_DIR": str(site)})
    m.wait_api()
    page = get(m.api_port, "/Dashboard/Use")
    assert page == ('<p>OK 5 &lt;i&gt; <b></p>'
                    '<div class="pagination"><a  href="/p/1">上一页</a><a  href="/p/1" >1</a>'
                    '<a class="cur"  href="/p/2">2</a><a  href="/p/3" >3</a><a  href="/p/3">下一页</a></div>'
                    '<script>var v = "a\\u003c/script\\u003e";</script>')
    assert get(m.api_port, "/ws") == "<html>monitor</html>"


def test_the_shipped_pages_render_unchanged(start_manager):
    # The interface's pages are plain HTML and scripts: the engine must pass them through as they are.
    m = start_manager()
    m.wait_api()
    assert get(m.api_port, "/") == (REPO / "views" / "index.html").read_text()
    assert get(m.api_port, "/ws") == (REPO / "views" / "monitoring.html").read_text()


def test_a_template_that_does_not_parse_stops_startup(home, tmp_path):
    site = make_site(tmp_path / "site", "<p>\n{{ nosuch 1 }}</p>")
    m = Manager(home, env={"VOSTEK_RESOURCE_DIR": str(site)})
    try:
        assert m.proc.wait(timeout=30) == 1
    finally:
        m.stop()
    assert 'template: index.html:2: function "nosuch" not defined' in (home / "stderr.txt").read_text()
