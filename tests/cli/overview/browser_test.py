#!/usr/bin/env python3
"""The overview page as a person sees it, in headless Chromium.

Usage: browser_test.py MAKE_OVERVIEW OUT_DIR

MAKE_OVERVIEW writes a page from its table of synthetic records and prints
the records; this test opens the page and checks the counts, every failed
input's name and reason, where the stream figures come from (the note and
the Scan column), that hostile names are text (no element of theirs
exists, no script of theirs ran), a sort by a click on a header, the text
filter, the stream problem filter (on a copy of the page whose rows are given
problems), the page with scripts off, no request for anything outside the page,
the widths of a desktop (1280 px) and a phone (360 px), the dark scheme, and
that a screenshot is not blank (OUT_DIR/overview-1280.png).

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
    expected_counts = {
        "count-inputs": len(records), "count-ok": len(ok), "count-failed": len(failed),
        "count-id3v1": sum(r["id3v1"] for r in ok), "count-no-id3v1": sum(not r["id3v1"] for r in ok),
        "count-id3v2": sum(r["id3v2"] for r in ok), "count-no-id3v2": sum(not r["id3v2"] for r in ok),
        "count-vbr": sum(r["mode"] == "VBR" for r in ok),
        "count-vbr-sampled": sum(r["vbr"] for r in ok),
        "count-problems": sum(bool(record_problems(r)) for r in records),
    }
    for word in PROBLEM_WORDS:
        expected_counts["count-problem-" + word] = sum(word in record_problems(r) for r in records)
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

            # Where the stream figures come from: the note, and each row's Scan cell.
            scans = [r["scan"] for r in records]
            full = scans.count("full")
            check(0 < full < len(scans) - scans.count(""), f"the table's scans: {scans}")
            note = browser.run("[...document.querySelectorAll('#counts .note')]"
                               ".map(p => p.textContent).join(' ')")
            said = (f"Their stream figures come from a full scan of every frame for {full}, "
                    f"the headers' counts for the rest (the Scan column says which).")
            check(said in note, f"the scans' note: {note}")
            header = browser.run("[...document.querySelectorAll('#table th')].findIndex(th => "
                                 "th.textContent === 'Scanstream')")
            check(header >= 0, "no header for the scan")
            check(column(browser, header) == scans, f"scans shown: {column(browser, header)}")

            # Hostile names and tags are text: no element of theirs, no script run.
            injected = browser.run("""[
                document.querySelectorAll('img, iframe, object, embed, b, #injected').length,
                document.querySelectorAll('script').length,
                document.querySelectorAll('style').length, typeof window.__pwned,
                getComputedStyle(document.body).display]""")
            check(injected == [0, 2, 1, "undefined", "block"], f"markup got in: {injected}")
            names = column(browser, 0)
            check(names == [shown(r["input"]) for r in records], f"the inputs shown: {names}")
            titles = browser.run("document.querySelector('#table').textContent")
            check("</script><script>window.__pwned=2</script>" in titles, "a title is lost")

            # A click on the stream bit rate's header sorts by it; again, the
            # other way; inputs without the figure stay last.
            header = browser.run("[...document.querySelectorAll('#table th')].findIndex(th => "
                                 "th.textContent === 'Bit ratestream, kbps')")
            check(header >= 0, "no header for the stream's bit rate")
            rates = sorted(r["streamBitrate"] for r in ok if r["streamBitrate"] is not None)
            empties = len(records) - len(rates)
            for direction, order in (("ascending", rates), ("descending", rates[::-1])):
                browser.click(f"#table th:nth-child({header + 1}) button")
                cells = column(browser, header)
                got = [float(c) for c in cells[:len(rates)]]
                check(got == order and cells[len(rates):] == [""] * empties,
                      f"sorted {direction}: {cells}")
                sort = browser.run(f"document.querySelectorAll('#table th')[{header}]"
                                   ".getAttribute('aria-sort')")
                check(sort == direction, f"aria-sort {sort}, not {direction}")

            # The filter, typed in.
            browser.click("#filter")
            browser.call("Input.insertText", {"text": "zebra QUARTET"})
            matching = [r for r in records
                        if "zebra quartet" in (shown(r["input"]) + "\n" + shown(r["artist"])).lower()]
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
            header = browser.run("[...document.querySelectorAll('#table th')].findIndex(th => "
                                 "th.textContent === 'Problemsstream')")
            check(header >= 0, "no header for the stream problems")
            check(column(browser, header) == given, f"problems shown: {column(browser, header)}")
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
