"""Opens the pages mosaro-collage --html writes in a real browser (headless Chromium), as a
390-pixel phone (touch) and a 1280-pixel desktop screen:
  - the forum's page: nothing scrolls sideways; a tap or click at the centre of five faces
    reaches that member's home page on the forum and names the member; a point between faces
    reaches none; a search for part of a Chinese name marks exactly the faces holding it;
  - the same page without script: the plain image map links the faces;
  - a folder of hostile names (quotes, markup, a javascript: address) under a title that closes
    the script: every name stays text, no script of theirs runs, every link stays a file's;
  - a mosaic whose faces repeat: every copy of a face is a link, and a search counts its member
    once.
The page lies in another folder than the picture, found only through the page's relative link.

usage: page_in_browser.py MOSARO_COLLAGE SAMPLE_FORUM
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium_page  # noqa: E402

program, forum_program = sys.argv[1], sys.argv[2]
if chromium_page.find_browser() is None:
    print("chromium is missing: skipped")
    sys.exit(77)

failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        failures.append(message)


def fold(text):
    return unicodedata.normalize("NFKC", text).lower()


# Records where each click went, and keeps the page from following it.
RECORD_CLICKS = """
window.clicks = [];
document.addEventListener('click', function (event) {
  var link = event.target.closest && event.target.closest('a');
  window.clicks.push(link ? link.getAttribute('href') : null);
  event.preventDefault();
}, true);
"""

# The point of the window at the centre of a face (in the picture's pixels), the face first
# scrolled to the middle of the window.
POINT_OF_FACE = """
(function (x, y) {
  var img = document.querySelector('#picture img');
  var box = img.getBoundingClientRect();
  window.scrollBy(0, box.top + y * box.height / img.naturalHeight - innerHeight / 2);
  box = img.getBoundingClientRect();
  return [box.left + x * box.width / img.naturalWidth, box.top + y * box.height / img.naturalHeight];
})(%d, %d)
"""


def press(browser, phone, x, y):
    if phone:
        browser.tap(x, y)
    else:
        browser.click(x, y)


def run_collage(args, env=None):
    run = subprocess.run([program] + args, env=env, capture_output=True, text=True, timeout=120)
    check(run.returncode == 0, "mosaro-collage " + " ".join(args[:2]) + " wrote the picture and "
          "the page: " + run.stderr[-500:])
    return run.returncode == 0


def forum_page(work, browser):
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
        if not run_collage(["--forum", "合影", "--pages", "1", "--style", "poster", "--per-row",
                            "5", "--size", "100", "--report", report, "--html", page,
                            "--output", picture], env):
            return
    finally:
        forum.terminate()
        forum.wait()

    members = [json.loads(line) for line in open(report, encoding="utf-8")]
    size = Image.open(picture).size
    chosen = [0, 3, 7, 12, len(members) - 1]
    first, second = members[0]["face"], members[1]["face"]
    gap = [(first["x"] + first["width"] + second["x"]) // 2, first["y"] + first["height"] // 2]
    # A part of a Chinese name that some faces hold and others do not.
    chinese = next(m["name"] for m in members if ord(m["name"][0]) > 0x3000)
    query = chinese[1:3]
    wanted = [i for i, m in enumerate(members) if fold(query) in fold(m["name"])]

    for width, phone in ((390, True), (1280, False)):
        where = "at %d px: " % width
        browser.open("file://" + page, width, phone=phone)
        state = browser.run("[document.documentElement.scrollWidth, innerWidth, "
                            "document.querySelector('#picture img').complete, "
                            "document.querySelector('#picture img').naturalWidth, "
                            "document.querySelector('#picture img').getBoundingClientRect().width]")
        check(state[0] <= state[1], where + "nothing scrolls sideways (%d of %d)" % tuple(state[:2]))
        check(state[2] and state[3] == size[0], where + "the picture is shown by its relative "
              "link: %s, %d px wide (the file is %d)" % (state[2], state[3], size[0]))
        check(state[4] <= width, where + "the picture fits the screen (%.0f px)" % state[4])
        browser.run(RECORD_CLICKS)
        for i in chosen:
            face = members[i]["face"]
            x, y = browser.run(POINT_OF_FACE % (face["x"] + face["width"] // 2,
                                                face["y"] + face["height"] // 2))
            press(browser, phone, x, y)
            went = browser.run("window.clicks[window.clicks.length - 1]")
            want = "http://%s/home/main?un=%s" % (host, members[i]["forum_name"])
            check(went == want, where + "face %d (%s) leads to %s: %s" % (i, members[i]["name"],
                                                                            want, went))
            named = browser.run("[document.getElementById('label').textContent, "
                                "document.getElementById('label').hidden]")
            check(named == [members[i]["name"], False],
                  where + "face %d is named: %s" % (i, named))
        # A pointer, not a finger: a browser moves a tap in a gap this narrow to the nearest link.
        x, y = browser.run(POINT_OF_FACE % tuple(gap))
        browser.click(x, y)
        clicks = browser.run("window.clicks")
        check(len(clicks) == len(chosen) + 1 and clicks[-1] is None,
              where + "the gap between faces leads nowhere: %s" % clicks[len(chosen):])

        browser.run("window.scrollTo(0, 0); document.getElementById('find').focus()")
        browser.type(query)
        found = browser.run("Array.from(document.querySelectorAll('#overlay a.found'))"
                            ".map(function (a) { return +a.getAttribute('data-face'); })")
        check(found == wanted, where + "a search for %s marks faces %s: %s" % (query, wanted, found))
        # The first of them is scrolled into view and named.
        seen = browser.run("""new Promise(function (done) {
          var tries = 0;
          (function look() {
            var box = document.querySelector('#overlay a.current').getBoundingClientRect();
            var inside = box.top >= 0 && box.bottom <= innerHeight;
            if (inside || ++tries > 40) done(inside); else setTimeout(look, 50);
          })();
        })""")
        check(seen, where + "the first face found is scrolled into view")
        check(browser.run("document.getElementById('label').textContent") == members[wanted[0]]["name"],
              where + "the first face found is named")


    # Without script the plain image map links the faces, over the picture at its own size.
    browser.call("Emulation.setScriptExecutionDisabled", value=True)
    browser.open("file://" + page, 390, phone=True)
    for i in chosen:
        face = members[i]["face"]
        found = browser.run("""(function (x, y) {
          var img = document.querySelector('#picture img');
          img.scrollIntoView();
          img.parentNode.scrollLeft = x - 100;
          var box = img.getBoundingClientRect();
          var e = document.elementFromPoint(box.left + x, box.top + y);
          return e ? e.tagName + ' ' + e.getAttribute('href') : 'none';
        })(%d, %d)""" % (face["x"] + face["width"] // 2, face["y"] + face["height"] // 2))
        want = "AREA http://%s/home/main?un=%s" % (host, members[i]["forum_name"])
        check(found == want, "without script: face %d is its member's area: %s" % (i, found))
    browser.call("Emulation.setScriptExecutionDisabled", value=False)


HOSTILE = ["\"'><img src=x onerror=window.pwned=1>", "javascript:window.pwned=1",
           "<svg onload=window.pwned=1>", "&amp;&lt;", "张三"]
HOSTILE_TITLE = "</script><script>window.pwned=1</script>"


def hostile_page(work, browser):
    folder = os.path.join(work, "hostile")
    os.makedirs(folder)
    for k, name in enumerate(HOSTILE):
        Image.new("RGB", (8, 8), (40 * k, 90, 200)).save(os.path.join(folder, name + ".png"))
    picture = os.path.join(work, "hostile.png")
    page = os.path.join(work, "hostile.html")
    if not run_collage(["--from-dir", folder, "--style", "poster", "--per-row", "3", "--size", "80",
                        "--title=" + HOSTILE_TITLE, "--html", page, "--output", picture]):
        return
    names = sorted(HOSTILE, key=lambda n: n.encode())
    for width, phone in ((390, True), (1280, False)):
        where = "at %d px: " % width
        browser.open("file://" + page, width, phone=phone)
        state = browser.run("[typeof window.pwned, document.title, "
                            "document.querySelector('h1').textContent, "
                            "Array.from(document.querySelectorAll('#overlay a')).map(function (a) {"
                            " return [a.getAttribute('aria-label'), new URL(a.getAttribute('href'), "
                            "location.href).protocol]; })]")
        check(state[0] == "undefined", where + "no script of a name or the title ran")
        check(state[1] == HOSTILE_TITLE and state[2] == HOSTILE_TITLE,
              where + "the title stays text: %r" % state[1])
        check([s[0] for s in state[3]] == names, where + "every name stays text: %r" % state[3])
        check(all(s[1] == "file:" for s in state[3]), where + "every link is a file's")
        browser.run("document.getElementById('find').focus()")
        browser.type("<svg")
        found = browser.run("Array.from(document.querySelectorAll('#overlay a.found'))"
                            ".map(function (a) { return a.getAttribute('aria-label'); })")
        check(found == ["<svg onload=window.pwned=1>"], where + "a search finds markup as text: %r"
              % found)
        check(browser.run("typeof window.pwned") == "undefined",
              where + "naming a face ran nothing of its name")


def repeat_page(work, browser):
    folder = os.path.join(work, "repeat")
    os.makedirs(folder)
    names = ["alpha", "bravo", "charlie", "delta", "echo"]
    for k, name in enumerate(names):
        Image.new("RGB", (8, 8), (50 * k, 200 - 40 * k, 90)).save(os.path.join(folder, name + ".png"))
    target = os.path.join(work, "target.png")
    Image.new("RGB", (40, 40), (120, 120, 120)).save(target)
    page = os.path.join(work, "repeat.html")
    # Five faces three times each: 15 copies in 4 x 4 cells.
    if not run_collage(["--from-dir", folder, "--mosaic", target, "--repeat", "3", "--distance",
                        "1", "--size", "20", "--html", page, "--output",
                        os.path.join(work, "repeat.png")]):
        return
    browser.open("file://" + page, 1280, phone=False)
    links = browser.run("Array.from(document.querySelectorAll('#overlay a'))"
                        ".map(function (a) { return a.getAttribute('aria-label'); })")
    check(sorted(links) == sorted(names * 3), "a repeated mosaic links every copy: %r" % links)
    browser.run("document.getElementById('find').focus()")
    browser.type("char")
    found = browser.run("[document.querySelectorAll('#overlay a.found').length, "
                        "document.getElementById('found').textContent]")
    check(found == [3, "找到 1 位"], "a search marks the copies and counts the member once: %r"
          % found)


with tempfile.TemporaryDirectory() as work:
    with chromium_page.Browser(os.path.join(work, "profile")) as browser:
        forum_page(work, browser)
        hostile_page(work, browser)
        repeat_page(work, browser)

sys.exit(1 if failures else 0)
