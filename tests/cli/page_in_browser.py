"""Opens the page mosaro-collage --html writes in a real browser (headless Chromium) and checks
that the point at the centre of several faces belongs to that member's area, which links to the
member's panel on the forum; and that a point between faces belongs to none.

The forum is the sample forum, run for the test; the page lies in another folder than the
picture, so the picture is found only through the page's relative link.

usage: page_in_browser.py MOSARO_COLLAGE SAMPLE_FORUM
"""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

program, forum_program = sys.argv[1], sys.argv[2]
browser = shutil.which("chromium") or shutil.which("chromium-browser")
if browser is None:
    print("chromium is missing: skipped")
    sys.exit(77)

failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        failures.append(message)


PROBE = """<script>
window.addEventListener('load', function () {
  var img = document.querySelector('img');
  var lines = ['image ' + img.complete + ' ' + img.naturalWidth + 'x' + img.naturalHeight];
  POINTS.forEach(function (p) {
    var e = document.elementFromPoint(p[0], p[1]);
    lines.push(p[0] + ',' + p[1] + ' ' + (e ? e.tagName + ' ' + (e.getAttribute('href') || '') : 'none'));
  });
  var pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = lines.join('\\n');
  document.body.appendChild(pre);
});
</script>
"""

with tempfile.TemporaryDirectory() as work:
    forum = subprocess.Popen([forum_program, "--port", "0", "--lifetime", "120"],
                             stdout=subprocess.PIPE, text=True)
    try:
        host = re.search(r"listening on (\S+)", forum.stdout.readline()).group(1)
        site = os.path.join(work, "site")
        os.makedirs(os.path.join(site, "pictures"))
        picture = os.path.join(site, "pictures", "group.png")
        page = os.path.join(site, "page.html")
        report = os.path.join(work, "report.jsonl")
        env = dict(os.environ, MOSARO_FORUM_HOST=host, XDG_CACHE_HOME=os.path.join(work, "c"))
        run = subprocess.run([program, "--forum", "合影", "--pages", "1", "--style", "poster",
                              "--per-row", "5", "--size", "60", "--report", report,
                              "--html", page, "--output", picture],
                             env=env, capture_output=True, text=True, timeout=60)
        check(run.returncode == 0, "mosaro-collage wrote the picture and the page: " + run.stderr)
    finally:
        forum.terminate()
        forum.wait()
    if failures:
        sys.exit(1)

    members = [json.loads(line) for line in open(report, encoding="utf-8")]
    chosen = [0, 3, 7, 12, len(members) - 1]
    points = []
    for i in chosen:
        face = members[i]["face"]
        points.append([face["x"] + face["width"] // 2, face["y"] + face["height"] // 2])
    # Between the first two faces of the first row: the gap, no member's.
    first, second = members[0]["face"], members[1]["face"]
    gap = [(first["x"] + first["width"] + second["x"]) // 2, first["y"] + first["height"] // 2]
    points.append(gap)

    probe = os.path.join(site, "probe.html")
    text = open(page, encoding="utf-8").read()
    script = PROBE.replace("POINTS", json.dumps(points))
    with open(probe, "w", encoding="utf-8") as out:
        out.write(text.replace("</body>", script + "</body>"))

    dom = subprocess.run([browser, "--headless=new", "--disable-gpu", "--no-sandbox",
                          "--user-data-dir=" + os.path.join(work, "profile"),
                          "--window-size=1200,1200", "--virtual-time-budget=10000",
                          "--dump-dom", "file://" + probe],
                         capture_output=True, text=True, timeout=90)
    found = re.search(r'<pre id="probe">(.*?)</pre>', dom.stdout, re.S)
    check(found is not None,
          "the browser ran the probe" + ("" if found else ": " + dom.stderr[-500:]))
    if found is None:
        sys.exit(1)
    lines = html.unescape(found.group(1)).split("\n")
    size = subprocess.run(["python3", "-c", "import struct,sys; d=open(sys.argv[1],'rb').read(24);"
                           "print('%dx%d' % struct.unpack('>II', d[16:24]))", picture],
                          capture_output=True, text=True).stdout.strip()
    check(lines[0] == "image true " + size, "the page shows the picture by its relative link: " +
          lines[0] + " (the file is " + size + ")")
    for i, line in zip(chosen, lines[1:]):
        want = "AREA http://" + host + "/i/data/panel?un=" + members[i]["forum_name"]
        check(line.split(" ", 1)[1] == want,
              "the centre of face %d (%s) is its member's area: %s" % (i, members[i]["name"], line))
    check(lines[-1].split(" ", 1)[1].startswith("IMG"),
          "the gap between faces is no member's: " + lines[-1])

sys.exit(1 if failures else 0)
