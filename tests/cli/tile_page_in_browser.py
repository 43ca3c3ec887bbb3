"""The page of a picture too large for a phone (a poster of 10,000 avatars, about 145
megapixels) in headless Chromium as a 390-pixel phone and a 1280-pixel screen: it shows the
picture as zoomable tiles written beside the page, loads nothing but the files of its folder,
zooms in, and a tap or click on a face then names that face's member; a search for a name marks
that face and zooms to it.

usage: tile_page_in_browser.py MOSARO_COLLAGE MAKE_AVATAR_FIXTURES
"""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium_page  # noqa: E402

program, fixtures = sys.argv[1], sys.argv[2]
if chromium_page.find_browser() is None:
    print("chromium is missing: skipped")
    sys.exit(77)

failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        failures.append(message)


# Resolves once the viewer has opened the tiles and drawn every tile the view needs.
SETTLED = """new Promise(function (done) {
  var tries = 0;
  (function look() {
    var v = window.mosaroViewer, item = v && v.world.getItemAt(0);
    if ((item && item.getFullyLoaded()) || ++tries > 400) done(!!(item && item.getFullyLoaded()));
    else setTimeout(look, 50);
  })();
})"""

# Zooms straight to the face (x, y, w, h in the picture's pixels) and gives the point of the
# window at its centre.
ZOOM_TO = """(function (x, y, w, h) {
  var v = window.mosaroViewer;
  v.element.scrollIntoView({block: 'start'});
  v.viewport.fitBounds(v.viewport.imageToViewportRectangle(x - 2 * w, y - 2 * h, 5 * w, 5 * h), true);
  v.viewport.applyConstraints(true);
  v.forceRedraw();
  return v.viewport.getZoom(true) / v.viewport.getHomeZoom();
})(%d, %d, %d, %d)"""

POINT_OF = """(function (x, y) {
  var v = window.mosaroViewer;
  var p = v.viewport.imageToViewerElementCoordinates(new OpenSeadragon.Point(x, y));
  var box = v.element.getBoundingClientRect();
  return [box.left + p.x, box.top + p.y];
})(%d, %d)"""

with tempfile.TemporaryDirectory() as work:
    avatars = os.path.join(work, "avatars")
    subprocess.run([fixtures, avatars, "10000"], check=True, capture_output=True, timeout=240)
    os.makedirs(os.path.join(work, "site"))
    os.makedirs(os.path.join(work, "pictures"))
    page = os.path.join(work, "site", "poster.html")
    report = os.path.join(work, "report.jsonl")
    run = subprocess.run([program, "--from-dir", avatars, "--style", "poster", "--per-row", "100",
                          "--report", report, "--html", page,
                          "--output", os.path.join(work, "pictures", "poster.jpg")],
                         capture_output=True, text=True, timeout=240,
                         env=dict(os.environ, LC_ALL="C"))  # its messages in English
    if "shows the picture whole" in run.stderr:
        print("no tiles can be written here: skipped (" + run.stderr.strip()[-200:] + ")")
        sys.exit(77)
    check(run.returncode == 0, "mosaro-collage wrote the poster, its tiles and its page: " +
          run.stderr[-300:])
    if failures:
        sys.exit(1)
    folder = os.path.join(work, "site", "poster_files")
    check(all(os.path.isfile(os.path.join(folder, name)) for name in
              ("tiles.dzi", "openseadragon.min.js", "openseadragon-LICENSE.txt")),
          "the tiles, the viewer and its licence lie beside the page")
    text = open(page, encoding="utf-8").read()
    check(re.search(r'(src|href)="(https?:)?//', text) is None,
          "the page names nothing to load from elsewhere")

    members = [json.loads(line) for line in open(report, encoding="utf-8")]
    chosen = [0, 4321, 9999]
    with chromium_page.Browser(os.path.join(work, "profile")) as browser:
        for width, phone in ((390, True), (1280, False)):
            where = "at %d px: " % width
            browser.open("file://" + page, width, phone=phone)
            check(browser.run(SETTLED), where + "the viewer opened the tiles")
            check(browser.run("document.documentElement.scrollWidth <= innerWidth"),
                  where + "nothing scrolls sideways")
            for i in chosen:
                face = members[i]["face"]
                zoom = browser.run(ZOOM_TO % (face["x"], face["y"], face["width"], face["height"]))
                browser.run(SETTLED)
                x, y = browser.run(POINT_OF % (face["x"] + face["width"] // 2,
                                               face["y"] + face["height"] // 2))
                if phone:
                    browser.tap(x, y)
                else:
                    browser.click(x, y)
                named = browser.run("[document.getElementById('label').textContent, "
                                    "document.getElementById('label').getAttribute('data-face'), "
                                    "document.getElementById('label').hidden]")
                check(zoom > 10 and named == [members[i]["name"], str(i), False],
                      where + "zoomed %.0fx, a tap on face %d names %s: %s" % (
                          zoom, i, members[i]["name"], named))
            # The zoomed views' tiles too.
            loaded = browser.requested()
            check(len(loaded) > 2 and all(url.startswith("file://" + work + "/site/")
                                          for url in loaded),
                  where + "everything loaded lies in the page's folder (%d files): %s" % (
                      len(loaded), [u for u in loaded if "/site/" not in u][:3]))
            browser.run("document.getElementById('find').focus()")
            browser.type(members[4321]["name"])
            marked = browser.run("Array.from(document.querySelectorAll('.mark')).map(function (m)"
                                 " { return +m.getAttribute('data-face'); })")
            check(marked == [4321], where + "a search for %s marks its face: %s" % (
                members[4321]["name"], marked))

sys.exit(1 if failures else 0)
