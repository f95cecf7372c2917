#!/usr/bin/env python3
"""The overview page as a person sees it, in headless Chromium.

Usage: browser_test.py MAKE_OVERVIEW OUT_DIR

MAKE_OVERVIEW writes a page from its table of synthetic records and prints
the records; this test opens the page and checks the counts (the tags' as a
player shows them among them), the genres' chart, every failed input's name
and reason, where the stream figures come from (the note and the Scan
column), that hostile names and tags are text (no element of theirs exists,
no script of theirs ran), the table at 1280 by 800 (no wider than the window
with the columns shown at first, each row one line, a long text cut short
and whole in its tooltip, a hidden column shown from Columns), a sort by a
click on a header, the text filter, the stream problem filter (on a copy of
the page whose rows are given problems), the failures' numbers whole from 10
on (on a page of MAKE_OVERVIEW's synthetic library), the page with scripts
off, no request for anything outside the page, the widths of a desktop
(1280 px) and a phone (360 px), the dark scheme, and that a screenshot is not
blank (OUT_DIR/overview-1280.png).

Chromium is driven with the DevTools protocol over a pipe, from the
standard library alone. Exit status 77 (skipped) without Chromium: set
TOLVANEX_CHROMIUM to its program, or put chromium on PATH.
"""

import base64
import codecs
import fcntl
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIPPED = 77
WAIT_SECONDS = 60  # for one answer of the browser: only a hung browser takes that long


def find_chromium():
    named = os.environ.get("TOLVANEX_CHROMIUM")
    if named:
        return named if os.access(named, os.X_OK) else None
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Browser:
    """Headless Chromium: commands on its fd 3, answers on its fd 4, each a
    JSON message ended by a NUL byte."""

    def __init__(self, program, profile, log):
        commands_read, commands_write = os.pipe()
        answers_read, answers_write = os.pipe()
        # Copies above the low numbers, so that the child can put them at 3
        # and 4 whatever the pipes' own numbers are.
        high_read = fcntl.fcntl(commands_read, fcntl.F_DUPFD_CLOEXEC, 10)
        high_write = fcntl.fcntl(answers_write, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(commands_read)
        os.close(answers_write)

        def in_child():
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)

        args = [
            program, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile, "--remote-debugging-pipe",
        ]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        args.append("about:blank")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        close_fds=False, preexec_fn=in_child)
        os.close(high_read)
        os.close(high_write)
        self.commands = commands_write
        self.answers = answers_read
        self.pending = b""
        self.events = []
        self.next_id = 0
        self.session = None

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except (Failure, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.commands)
        os.close(self.answers)

    def _message(self):
        deadline = time.monotonic() + WAIT_SECONDS
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            check(left > 0, "the browser did not answer")
            ready, _, _ = select.select([self.answers], [], [], left)
            if ready:
                chunk = os.read(self.answers, 1 << 20)
                check(chunk, "the browser closed its pipe")
                self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session is None:
            session = self.session
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._message()
            if answer.get("id") == self.next_id:
                check("error" not in answer, f"{method}: {answer.get('error')}")
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def wait_for(self, method):
        while True:
            for k, event in enumerate(self.events):
                if event["method"] == method:
                    del self.events[k]
                    return event.get("params", {})
            self.events.append(self._message())

    def run(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        check("exceptionDetails" not in result, f"{expression}: {result.get('exceptionDetails')}")
        return result["result"].get("value")

    def load(self, url):
        self.call("Page.navigate", {"url": url})
        self.wait_for("Page.loadEventFired")

    def click(self, selector):
        """A person's click: the mouse pressed and released at the element's middle."""
        box = self.run(f"""(() => {{
            const e = document.querySelector({json.dumps(selector)});
            e.scrollIntoView({{block: 'center', inline: 'center'}});
            const r = e.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        }})()""")
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1],
                                                   "button": "left", "clickCount": 1})

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"])

    def width(self, width, height, mobile):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})


def png_pixels(data):
    """The pixels of an 8-bit RGB or RGBA PNG, as Chromium writes them."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "the screenshot is no PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    check(depth == 8 and colour in (2, 6), "the screenshot is no 8-bit RGB(A) PNG")
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = previous[x]
            c = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return [row[x:x + 3] for row in rows for x in range(0, stride, step)]


def not_blank(png, what):
    pixels = png_pixels(png)
    counts = {}
    for pixel in pixels:
        counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts.values())
    check(len(counts) > 1, f"{what}: the screenshot is a single colour")
    check(background < 0.99 * len(pixels), f"{what}: the screenshot is nearly blank")


# How the page shows a name's bytes: each byte that is no part of UTF-8 as
# U+FFFD, a control character as its picture, a direction mark as its number.
codecs.register_error("per_byte", lambda e: ("\ufffd" * (e.end - e.start), e.end))
DIRECTION_MARKS = {0x061C, 0x200E, 0x200F, *range(0x202A, 0x202F), *range(0x2066, 0x206A)}


def shown(hex_bytes):
    text = bytes.fromhex(hex_bytes).decode("utf-8", "per_byte")
    out = []
    for ch in text:
        code = ord(ch)
        if code < 0x20:
            out.append(chr(0x2400 + code))
        elif code == 0x7F:
            out.append("\u2421")
        elif code in DIRECTION_MARKS:
            out.append(f"[U+{code:04X}]")
        else:
            out.append(ch)
    return "".join(out)


PROBLEM_WORDS = ("noStream", "leadingJunk", "concatenated", "truncated", "trailingData", "gaps")
# Problems given to rows of the copied page, by the row's place in the table.
GIVEN_PROBLEMS = {1: "concatenated", 4: "truncated trailingData", 5: "noStream",
                  7: "leadingJunk gaps", 12: "noStream"}


def record_problems(record):
    return record.get("problems", "").split()


# The tags as a player shows them, as a record tells them; none read where
# it tells none.
NO_TAGS = {"read": False, "title": "", "artist": "", "album": "", "genre": "", "coverArt": False,
           "versions": ""}
TAG_VERSIONS = ("ID3v2.2", "ID3v2.3", "ID3v2.4", "ID3v2.4-appended", "ID3v1", "ID3v1.1")


def tags(record):
    return {**NO_TAGS, **record.get("tags", {})}


def genres(record):
    """A record's genres as the page counts them: each of several once."""
    names = []
    for name in shown(tags(record)["genre"]).split("; "):
        if name and name not in names:
            names.append(name)
    return names


def with_problems(html, given):
    """The page with the rows' stream problems as `given`, the rest none: its
    rows made again as the page makes them, safe in a script element."""
    start = '<script type="application/json" id="rows">'
    at = html.index(start) + len(start)
    end = html.index("</script>", at)
    named = html.index("var COLUMNS = ") + len("var COLUMNS = ")
    columns = json.loads(html[named:html.index(";", named)])
    rows = json.loads(html[at:end])
    cell = columns.index("streamProblems")
    for k, row in enumerate(rows):
        row[cell] = given.get(k, "")
    text = json.dumps(rows, ensure_ascii=False, separators=(",", ":"))
    for character in "<>&\u2028\u2029":
        text = text.replace(character, f"\\u{ord(character):04x}")
    return html[:at] + text + html[end:]


def choose_problem(browser, value):
    browser.run(f"(() => {{ const p = document.getElementById('problem'); "
                f"p.value = {json.dumps(value)}; p.dispatchEvent(new Event('change')); }})()")


def column(browser, index):
    return browser.run(f"[...document.querySelectorAll('#table tbody tr')]"
                       f".map(r => r.cells[{index}].textContent)")


def header(browser, text):
    """The place of the table's column whose header reads `text`; -1 for none."""
    return browser.run("[...document.querySelectorAll('#table th')].findIndex(th => "
                       f"th.textContent === {json.dumps(text)})")


def show_column(browser, key):
    """A person's ticks of a column's box under Columns, the list opened and closed."""
    browser.click("#columns summary")
    check(browser.run("document.getElementById('columns').open"), "Columns does not open")
    browser.click(f"#columns input[value={key}]")
    browser.click("#columns summary")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    make_overview, out_dir = sys.argv[1], sys.argv[2]
    program = find_chromium()
    if program is None:
        print("skipped: no Chromium (install Debian's chromium, or set TOLVANEX_CHROMIUM)")
        return SKIPPED
    os.makedirs(out_dir, exist_ok=True)
    page = os.path.join(out_dir, "overview.html")
    records = json.loads(subprocess.run([make_overview, page], check=True,
                                        capture_output=True).stdout)
    url = "file://" + os.path.abspath(page)
    started = time.monotonic()

    ok = [r for r in records if r["ok"]]
    failed = [r for r in records if not r["ok"]]
    read = [tags(r) for r in records if tags(r)["read"]]
    expected_counts = {
        "count-inputs": len(records), "count-ok": len(ok), "count-failed": len(failed),
        "count-tagged": sum(bool(t["versions"]) for t in read),
        "count-no-cover": sum(not t["coverArt"] for t in read),
        "count-vbr": sum(r["mode"] == "VBR" for r in ok),
        "count-vbr-sampled": sum(r["vbr"] for r in ok),
        "count-problems": sum(bool(record_problems(r)) for r in records),
    }
    for word in PROBLEM_WORDS:
        expected_counts["count-problem-" + word] = sum(word in record_problems(r) for r in records)
    for field in ("title", "artist", "album", "genre"):
        expected_counts["count-no-" + field] = sum(not t[field] for t in read)
    for word in TAG_VERSIONS:
        expected_counts["count-tag-" + word] = sum(word in t["versions"].split() for t in read)
    expected_genres = {}
    for r in records:
        if tags(r)["read"]:
            for name in genres(r):
                expected_genres[name] = expected_genres.get(name, 0) + 1
    read_counts = ("Object.fromEntries([...document.querySelectorAll('[id^=count-]')]"
                   ".map(e => [e.id, +e.textContent.replace(/,/g, '')]))")

    with tempfile.TemporaryDirectory(prefix="tolvanex-chromium-") as profile, \
            open(os.path.join(out_dir, "chromium.log"), "wb") as log:
        browser = Browser(program, profile, log)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            browser.session = browser.call("Target.attachToTarget",
                                           {"targetId": target, "flatten": True})["sessionId"]
            for domain in ("Page", "Runtime", "Network"):
                browser.call(domain + ".enable")
            browser.width(1280, 1000, False)
            browser.load(url)

            # A desktop's width: a screenshot with something on it.
            shot = browser.screenshot()
            with open(os.path.join(out_dir, "overview-1280.png"), "wb") as f:
                f.write(shot)
            not_blank(shot, "1280 px")

            # What a person reads first: the counts and the failures.
            check(browser.run(read_counts) == expected_counts,
                  f"counts: {browser.run(read_counts)}, not {expected_counts}")
            failures = browser.run("[...document.querySelectorAll('#failures li')].map(li => "
                                   "[li.querySelector('.name').textContent, "
                                   "li.querySelector('.why').textContent])")
            want = [[shown(r["input"]), shown(r["error"])] for r in failed]
            check(failures == want, f"failures: {failures}, not {want}")
            tips = browser.run("[...document.querySelectorAll('#failures .name[title]')]"
                               ".map(e => e.title)")
            check(any("\\xe9" in tip for tip in tips), f"no name's bytes in a tooltip: {tips}")

            # The kind of tag fields counted, and the genres' chart: each name
            # with its count, numbers of no genre never among them.
            kind = browser.run("document.getElementById('tags-kind').textContent")
            check(kind.startswith("Tags as a player shows them") and
                  f"among the {len(read)} inputs whose tags were read" in kind and
                  "the report's own tag fields are in the index" in kind, f"the tags' line: {kind}")
            bars = browser.run("""(() => {
                const chart = [...document.querySelectorAll('#charts figure')]
                    .find(f => f.querySelector('figcaption').textContent === 'Genre (tags)');
                return [...chart.querySelectorAll('g > title')].map(t => t.textContent);
            })()""")
            check(len(expected_genres) <= 12, "more genres than the chart shows: fix the records")
            want = sorted(f"{name}: {count}" for name, count in expected_genres.items())
            check(sorted(bars) == want, f"genres charted: {bars}, not {want}")
            check(not any(b.split(":")[0].strip().isdigit() for b in bars), f"a number as a genre: {bars}")

            # The table at 1280 by 800, its columns as at first: no wider than
            # the window, nothing scrolled aside; every row one line, a failed
            # one too, its reason cut short and whole in its tooltip.
            browser.width(1280, 800, False)
            fit = browser.run("""(() => {
                const wrap = document.querySelector('.wrap'), table = document.getElementById('table');
                return [document.documentElement.clientWidth, document.documentElement.scrollWidth,
                        table.getBoundingClientRect().right, wrap.scrollWidth, wrap.clientWidth,
                        document.querySelectorAll('#table th').length];
            })()""")
            check(fit[1] <= fit[0] and fit[2] <= fit[0] and fit[3] <= fit[4],
                  f"at 1280 px the table is wider than the window: {fit}")
            check(fit[5] >= 8, f"only {fit[5]} columns shown at first")
            lines = browser.run("""[...document.querySelectorAll('#table tbody tr')].map(tr => {
                const td = tr.cells[0], style = getComputedStyle(td);
                const line = parseFloat(style.lineHeight) + parseFloat(style.paddingTop) +
                             parseFloat(style.paddingBottom) + parseFloat(style.borderBottomWidth);
                return [tr.className, tr.getBoundingClientRect().height, line];
            })""")
            tall = [k for k, (_, height, line) in enumerate(lines) if height > line + 1]
            check(not tall and any(kind == "fail" for kind, _, _ in lines),
                  f"rows taller than one line: {[lines[k] for k in tall]}")
            result = header(browser, "Result")
            reasons = browser.run(f"""[...document.querySelectorAll('#table tr.fail')].map(tr => {{
                const td = tr.cells[{result}];
                return [td.textContent, td.title, td.scrollWidth > td.clientWidth];
            }})""")
            want = [["failed: " + shown(r["error"]), shown(r["error"])] for r in failed]
            check([r[:2] for r in reasons] == want, f"failed results: {reasons}, not {want}")
            check(any(cut for _, _, cut in reasons), f"no reason is cut short: {reasons}")
            browser.width(1280, 1000, False)

            # Where the stream figures come from: the note, and each row's Scan cell.
            scans = [r["scan"] for r in records]
            full = scans.count("full")
            check(0 < full < len(scans) - scans.count(""), f"the table's scans: {scans}")
            note = browser.run("[...document.querySelectorAll('#counts .note')]"
                               ".map(p => p.textContent).join(' ')")
            said = (f"Their stream figures come from a full scan of every frame for {full}, "
                    f"the headers' counts for the rest (the table's Scan column, under Columns, "
                    f"says which).")
            check(said in note, f"the scans' note: {note}")
            check(header(browser, "Scanstream") < 0, "the Scan column is shown at first")
            show_column(browser, "scan")
            at = header(browser, "Scanstream")
            check(at >= 0, "Columns does not show the Scan column")
            check(column(browser, at) == scans, f"scans shown: {column(browser, at)}")

            # Hostile names and tags are text: no element of theirs, no script run.
            injected = browser.run("""[
                document.querySelectorAll('img, iframe, object, embed, b, #injected').length,
                document.querySelectorAll('script').length,
                document.querySelectorAll('style').length, typeof window.__pwned,
                getComputedStyle(document.body).display]""")
            check(injected == [0, 2, 1, "undefined", "block"], f"markup got in: {injected}")
            names = column(browser, 0)
            check(names == [shown(r["input"]) for r in records], f"the inputs shown: {names}")
            for name, text in (("title", "Title"), ("artist", "Artist"), ("album", "Album"),
                               ("genre", "Genre")):
                cells = column(browser, header(browser, text))
                want = [shown(tags(r)[name]) for r in records]
                check(cells == want, f"the {name} shown: {cells}, not {want}")

            # A click on the stream bit rate's header sorts by it; again, the
            # other way; inputs without the figure stay last.
            at = header(browser, "Bit ratestream, kbps")
            check(at >= 0, "no header for the stream's bit rate")
            rates = sorted(r["streamBitrate"] for r in ok if r["streamBitrate"] is not None)
            empties = len(records) - len(rates)
            for direction, order in (("ascending", rates), ("descending", rates[::-1])):
                browser.click(f"#table th:nth-child({at + 1}) button")
                cells = column(browser, at)
                got = [float(c) for c in cells[:len(rates)]]
                check(got == order and cells[len(rates):] == [""] * empties,
                      f"sorted {direction}: {cells}")
                sort = browser.run(f"document.querySelectorAll('#table th')[{at}]"
                                   ".getAttribute('aria-sort')")
                check(sort == direction, f"aria-sort {sort}, not {direction}")

            # The filter, typed in.
            browser.click("#filter")
            browser.call("Input.insertText", {"text": "zebra QUARTET"})
            matching = [r for r in records
                        if "zebra quartet" in
                        (shown(r["input"]) + "\n" + shown(tags(r)["artist"])).lower()]
            check(len(matching) == 3, "the table of records changed: fix the expected filter")
            names = column(browser, 0)
            check(sorted(names) == sorted(shown(r["input"]) for r in matching),
                  f"filtered: {names}")
            status = browser.run("document.getElementById('status').textContent")
            check(status == f"3 of {len(records)} inputs match", f"status: {status}")
            browser.run("const f = document.getElementById('filter'); f.value = '';"
                        "f.dispatchEvent(new Event('input'))")
            check(len(column(browser, 0)) == len(records), "the cleared filter hides rows")

            # A phone's width: nothing wider than the screen but the table's
            # own scrolling box.
            browser.width(360, 740, True)
            overflow = browser.run("[innerWidth, document.documentElement.scrollWidth, "
                                   "document.body.scrollWidth]")
            check(overflow[0] == 360 and max(overflow[1:]) <= 360,
                  f"at 360 px the page is wider: {overflow}")
            not_blank(browser.screenshot(), "360 px")

            # The dark scheme.
            background = "getComputedStyle(document.body).backgroundColor"
            light = browser.run(background)
            browser.call("Emulation.setEmulatedMedia",
                         {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
            dark = browser.run(background)
            check(light != dark, f"the dark scheme keeps the background {light}")
            luminance = lambda c: sum(int(v) for v in c[c.index("(") + 1:-1].split(",")[:3])
            check(luminance(dark) < luminance(light), f"dark {dark} is not darker than {light}")
            browser.call("Emulation.setEmulatedMedia", {"features": []})
            browser.width(1280, 1000, False)

            # Nothing but the page itself was asked for.
            asked = [e["params"]["request"]["url"] for e in browser.events
                     if e["method"] == "Network.requestWillBeSent"]
            outside = [u for u in asked if u != url and not u.startswith("data:")]
            check(url in asked and not outside, f"requests for other resources: {outside}")
            resources = browser.run("performance.getEntriesByType('resource').map(e => e.name)")
            check(resources == [], f"resources loaded: {resources}")

            # The stream problem filter, on a copy whose rows have problems:
            # each choice shows the rows with that problem, failures too.
            problems_page = os.path.join(out_dir, "overview-problems.html")
            with open(page, encoding="utf-8") as f:
                copied = with_problems(f.read(), GIVEN_PROBLEMS)
            with open(problems_page, "w", encoding="utf-8") as f:
                f.write(copied)
            browser.load("file://" + os.path.abspath(problems_page))
            given = [GIVEN_PROBLEMS.get(k, "") for k in range(len(records))]
            at = header(browser, "Problemsstream")
            check(at >= 0, "no header for the stream problems")
            check(column(browser, at) == given, f"problems shown: {column(browser, at)}")
            options = browser.run("[...document.querySelectorAll('#problem option')]"
                                  ".map(o => [o.value, o.textContent])")
            want = [["", "all inputs"],
                    ["*", f"any problem ({sum(bool(g) for g in given)})"]]
            want += [[w, f"{w} ({sum(w in g.split() for g in given)})"] for w in PROBLEM_WORDS]
            check(options == want, f"problem options: {options}, not {want}")
            for value in ["*", *PROBLEM_WORDS, ""]:
                choose_problem(browser, value)
                matching = [shown(r["input"]) for r, g in zip(records, given)
                            if not value or (g and (value == "*" or value in g.split()))]
                names = column(browser, 0)
                check(names == matching, f"problem {value or 'all'}: {names}, not {matching}")
                status = browser.run("document.getElementById('status').textContent")
                want = (f"{len(records)} inputs" if len(matching) == len(records)
                        else f"{len(matching)} of {len(records)} inputs match")
                check(status == want, f"problem {value or 'all'}: status {status}")
            failed_with = [shown(r["input"]) for r, g in zip(records, given) if g and not r["ok"]]
            check(failed_with, "the copied page gives no failure a problem")
            # With the text filter: both must match.
            choose_problem(browser, "concatenated")
            browser.click("#filter")
            browser.call("Input.insertText", {"text": "zebra quartet"})
            names = column(browser, 0)
            check(names == [shown(records[1]["input"])], f"zebra quartet, concatenated: {names}")
            choose_problem(browser, "")
            check(len(column(browser, 0)) == 3, "zebra quartet alone: not its three rows")

            # A library's page with ten failures and more: each number of the
            # failures' list whole, within the list's box.
            library_page = os.path.join(out_dir, "overview-library.html")
            subprocess.run([make_overview, "--synthetic", "400", library_page], check=True,
                           capture_output=True)
            browser.load("file://" + os.path.abspath(library_page))
            numbers = browser.run("""(() => {
                const ol = document.querySelector('#failures ol'), last = ol.lastElementChild;
                const mark = document.createElement('span');
                mark.style.cssText = 'position:absolute;white-space:pre;font-variant-numeric:tabular-nums';
                mark.textContent = ol.children.length + '. ';
                last.appendChild(mark);
                const wide = mark.getBoundingClientRect().width;
                mark.remove();
                return [ol.children.length, parseFloat(getComputedStyle(ol).paddingLeft), wide];
            })()""")
            check(numbers[0] >= 10, f"the library's page lists {numbers[0]} failures, not 10 or more")
            check(numbers[1] >= numbers[2], f"the failures' numbers are cut: {numbers}")

            # Scripts off: the counts, the failures and the charts are there,
            # and the page says the table needs scripts.
            browser.call("Emulation.setScriptExecutionDisabled", {"value": True})
            browser.load(url)
            check(browser.run(read_counts) == expected_counts, "counts without scripts")
            without = browser.run("""[document.querySelectorAll('#failures li').length,
                document.querySelectorAll('#charts svg').length,
                !!document.getElementById('table'),
                document.querySelector('noscript') === null
                    ? '' : document.getElementById('inputs').innerText]""")
            check(without[0] == len(failed) and without[1] >= 7 and not without[2],
                  f"without scripts: {without[:3]}")
            check("needs scripts" in without[3], f"no word of the table's script: {without[3]}")
        finally:
            browser.close()
    print(f"overview in Chromium: {len(records)} records checked in "
          f"{time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
