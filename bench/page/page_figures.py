"""The page's figures, measured by headless Chromium itself: for posters of 1,000 and 10,000
avatars, the bytes the page loads until its first view is whole and the times to the first
contentful paint, to the largest contentful paint (the picture, on a page that shows it whole)
and to the first view whole (on a tile page: every tile of the first view drawn), as a 390-pixel
phone and a 1280-pixel screen, served over HTTP from 127.0.0.1, unthrottled and over a
phone-like connection (150 ms, 12 Mbit/s). Then the time the 10,000-avatar poster takes with and
without its tile page, written as JPEG and as PNG (wall, CPU and peak RSS, median of RUNS, the two
kinds of run taking turns); with --cost only that.

    bench/page/page_figures.py BUILD_DIR [RUNS] [WORK_DIR] [--cost]
"""
import functools
import http.server
import json
import os
import statistics
import subprocess
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "cli"))
import chromium_page  # noqa: E402

cost_only = "--cost" in sys.argv
arguments = [a for a in sys.argv[1:] if a != "--cost"]
build = os.path.abspath(arguments[0] if arguments else os.path.join(here, "../../build"))
runs = int(arguments[1]) if len(arguments) > 1 else 3
work = arguments[2] if len(arguments) > 2 else "/tmp/mosaro-page-bench"
collage = os.path.join(build, "bin", "mosaro-collage")
os.makedirs(work, exist_ok=True)


def fixture(count):
    folder = os.path.join(work, "avatars-%d" % count)
    if not os.path.exists(os.path.join(folder, "%05d.jpg" % count)):
        subprocess.run([os.path.join(build, "bin", "make_avatar_fixtures"), folder, str(count)],
                       check=True, capture_output=True)
    return folder


def poster(count, per_row, fmt, html):
    out = os.path.join(work, "site-%d" % count)
    os.makedirs(out, exist_ok=True)
    args = [collage, "--from-dir", fixture(count), "--style", "poster", "--per-row", str(per_row),
            "--names", "--output", os.path.join(out, "poster." + fmt), "-q"]
    if html:
        args += ["--html", os.path.join(out, "index.html")]
    start = time.monotonic()
    child = subprocess.Popen(args)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, args)
    # ru_maxrss is in KiB on Linux.
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


# Every tile of the first view drawn, or the picture decoded, in the page's own clock.
WHOLE = """new Promise(function (done) {
  (function look() {
    var v = window.mosaroViewer, item = v && v.world.getItemAt(0);
    var img = document.querySelector('#picture img');
    if (item ? item.getFullyLoaded() : img && img.complete) done(performance.now());
    else setTimeout(look, 10);
  })();
})"""

PAINTS = """new Promise(function (done) {
  var lcp = null;
  new PerformanceObserver(function (list) {
    list.getEntries().forEach(function (e) { lcp = e.startTime; });
  }).observe({type: 'largest-contentful-paint', buffered: true});
  setTimeout(function () {
    var fcp = performance.getEntriesByName('first-contentful-paint')[0];
    done([fcp ? fcp.startTime : null, lcp]);
  }, 300);
})"""


def measure_page(browser, url, width, phone, slow):
    browser.call("Network.setCacheDisabled", cacheDisabled=True)
    browser.call("Network.emulateNetworkConditions", offline=False,
                 latency=150 if slow else 0,
                 downloadThroughput=1.5e6 if slow else -1, uploadThroughput=-1)
    browser.open(url, width, phone=phone)
    whole = browser.run(WHOLE)
    fcp, lcp = browser.run(PAINTS)
    loaded = sum(e["params"]["encodedDataLength"] for e in browser.events
                 if e.get("method") == "Network.loadingFinished")
    files = sum(1 for e in browser.events if e.get("method") == "Network.loadingFinished")
    return loaded, files, fcp, lcp, whole


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def page_figures():
    """The page's weight and times in Chromium, for both posters."""
    cases = [(1000, 32, "png"), (10000, 100, "jpg")]
    for count, per_row, fmt in cases:
        poster(count, per_row, fmt, True)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Quiet, directory=work))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]

    print("%-8s %-6s %-5s %10s %6s %9s %9s %11s" % ("members", "width", "link", "KiB loaded",
                                                     "files", "FCP ms", "LCP ms", "whole ms"))
    with chromium_page.Browser(os.path.join(work, "profile")) as browser:
        for count, _, _ in cases:
            url = "http://127.0.0.1:%d/site-%d/index.html" % (port, count)
            for width, phone in ((390, True), (1280, False)):
                for slow in (False, True):
                    samples = [measure_page(browser, url, width, phone, slow) for _ in range(runs)]
                    loaded, files = samples[0][0], samples[0][1]
                    # A paint not yet reported when asked for (a busy machine) is left out.
                    fcp = [s[2] for s in samples if s[2] is not None]
                    lcp = [s[3] for s in samples if s[3] is not None]
                    whole = statistics.median(s[4] for s in samples)
                    print("%-8d %-6d %-5s %10.0f %6d %9s %9s %11.0f" % (
                        count, width, "4G" if slow else "local", loaded / 1024, files,
                        "%.0f" % statistics.median(fcp) if fcp else "-",
                        "%.0f" % statistics.median(lcp) if lcp else "-", whole))
    server.shutdown()


if not cost_only:
    page_figures()

# The tiles' share of the 10,000-avatar poster's time, written as JPEG and as PNG.
for fmt, name in (("jpg", "JPEG"), ("png", "PNG")):
    plain, paged = [], []
    load = os.getloadavg()[0]
    for _ in range(runs):
        plain.append(poster(10000, 100, fmt, False))
        paged.append(poster(10000, 100, fmt, True))
    wall, cpu, peak = ((statistics.median(p[i] for p in plain),
                        statistics.median(p[i] for p in paged)) for i in range(3))
    print("10,000-avatar poster to %s: %.2f s wall, %.2f s CPU, %.0f MiB peak; with its tile page "
          "%.2f s wall, %.2f s CPU, %.0f MiB peak: the page adds %.0f%% wall, %.0f%% CPU "
          "(median of %d; load %.1f before, %.1f after)" % (
              name, wall[0], cpu[0], peak[0], wall[1], cpu[1], peak[1],
              100 * (wall[1] / wall[0] - 1), 100 * (cpu[1] / cpu[0] - 1), runs, load,
              os.getloadavg()[0]))
