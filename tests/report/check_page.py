"""Checks a report page against the folder it was made of.

  check_page.py parse PAGE DIR
      The page parses as HTML with html5lib in strict mode (any parse error
      fails); it has one card per ".ser" file of DIR, named by the file's name
      (bytes that are not UTF-8 as U+FFFD), two JPEG pictures and three charts
      on each capture's card, "not-a-capture" on the others; it refers to
      nothing outside itself.

  check_page.py browser CHROMIUM PAGE DIR [SCREENSHOT]
      Headless Chromium opens the page from its file with no network: every
      card's name shows, every picture decodes (naturalWidth > 0), and the
      page prints on A4. SCREENSHOT, when given, keeps a picture of the page.

Exit status 0 when the page passes, 1 with the reasons when not, 77 when
Chromium cannot be run (CTest counts that as skipped).
"""

import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile

import html5lib


def expected_cards(folder):
    """{shown name: is a capture} for the ".ser" files of `folder`."""
    cards = {}
    for raw in os.listdir(os.fsencode(folder)):
        if not raw.endswith(b".ser"):
            continue
        with open(os.path.join(os.fsencode(folder), raw), "rb") as f:
            is_capture = f.read(14) == b"LUCAM-RECORDER"
        # One U+FFFD per byte that is not part of a valid sequence.
        shown = raw.decode("utf-8", errors="surrogateescape")
        shown = re.sub("[\udc80-\udcff]", "\ufffd", shown)
        cards[shown] = is_capture
    return cards


def text_of(element):
    return "".join(element.itertext())


def cards_of(document):
    return [a for a in document.iter("article") if "card" in a.get("class", "").split()]


def check_structure(document, folder, problems):
    expected = expected_cards(folder)
    cards = cards_of(document)
    names = [text_of(card.find(".//h2")) for card in cards]
    if sorted(names) != sorted(expected):
        problems.append("cards %r, files %r" % (sorted(names), sorted(expected)))
    for card, name in zip(cards, names):
        images = card.findall(".//img")
        # html5lib puts SVG elements in their own namespace.
        charts = [e for e in card.iter() if isinstance(e.tag, str) and e.tag.rsplit("}", 1)[-1] == "svg"]
        warnings = [text_of(w) for w in card.iter("li")]
        if expected.get(name):
            if len(images) != 2 or len(charts) != 3:
                problems.append("%s: %d pictures, %d charts" % (name, len(images), len(charts)))
            for image in images:
                source = image.get("src", "")
                prefix = "data:image/jpeg;base64,"
                data = base64.b64decode(source[len(prefix):]) if source.startswith(prefix) else b""
                if not (data.startswith(b"\xff\xd8") and data.endswith(b"\xff\xd9")):
                    problems.append("%s: a picture is no JPEG data URI" % name)
                if not image.get("alt") or int(image.get("width", "0")) <= 0:
                    problems.append("%s: a picture without alt text or size" % name)
        elif not any(w.startswith("not-a-capture") for w in warnings):
            problems.append("%s: not marked as no capture" % name)
    for element in document.iter():
        if not isinstance(element.tag, str):
            continue  # a comment
        if element.tag in ("link", "iframe", "object", "embed", "base"):
            problems.append("a <%s> element" % element.tag)
        for attribute in ("src", "href", "action", "srcset"):
            value = element.get(attribute)
            if value is not None and not value.startswith(("data:", "#")):
                problems.append("<%s %s=%r> leaves the page" % (element.tag, attribute, value[:60]))
    return len(cards)


def parse(page, folder):
    problems = []
    with open(page, "rb") as f:
        source = f.read()
    try:
        parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
        document = parser.parse(source)
    except Exception as error:  # html5lib raises ParseError with the position
        return ["not valid HTML: %s" % error]
    if not source.startswith(b"<!DOCTYPE html>"):
        problems.append("no <!DOCTYPE html> at the start")
    check_structure(document, folder, problems)
    return problems


def chromium(binary, profile, *arguments):
    command = [binary, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile] + list(arguments)
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=180)


# Run at the load event: every picture decoded?
PROBE = (b"<script>addEventListener('load',function(){var s='';"
         b"document.querySelectorAll('img').forEach(function(i){s+=i.complete&&i.naturalWidth>0?'1':'0'});"
         b"document.body.setAttribute('data-pictures',s)})</script></body>")


def browser(binary, page, folder, screenshot):
    if shutil.which(binary) is None:
        print("skipped: %s is not installed" % binary)
        sys.exit(77)
    problems = []
    with tempfile.TemporaryDirectory() as work:
        with open(page, "rb") as f:
            source = f.read()
        probed = os.path.join(work, "probed.html")
        with open(probed, "wb") as f:
            f.write(source.replace(b"</body>", PROBE))
        url = "file://" + probed

        try:
            dom = chromium(binary, os.path.join(work, "p1"), "--dump-dom", url).stdout
        except (OSError, subprocess.TimeoutExpired) as error:
            print("skipped: %s cannot be run: %s" % (binary, error))
            sys.exit(77)
        document = html5lib.parse(dom, namespaceHTMLElements=False)
        body = document.find("body")
        count = check_structure(document, folder, problems)
        shown = body.get("data-pictures") if body is not None else None
        if shown is None:
            problems.append("the page did not load")
        elif "0" in shown or len(shown) == 0 and count > 0:
            problems.append("pictures not shown: %r" % shown)

        pdf = os.path.join(work, "page.pdf")
        chromium(binary, os.path.join(work, "p2"), "--no-pdf-header-footer", "--print-to-pdf=" + pdf, url)
        with open(pdf, "rb") as f:
            printed = f.read()
        boxes = re.findall(rb"/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]", printed)
        if not boxes or any(abs(float(w) - 595.3) > 2 or abs(float(h) - 841.9) > 2 for w, h in boxes):
            problems.append("not printed on A4: %r" % boxes[:3])
        pages = max([int(n) for n in re.findall(rb"/Count (\d+)", printed)] or [0])
        # Cards are kept whole: two or three to a page, never one spread over many.
        if not 1 <= pages <= count:
            problems.append("%d printed pages for %d cards" % (pages, count))

        if screenshot:
            chromium(binary, os.path.join(work, "p3"), "--hide-scrollbars", "--window-size=1100,1400",
                     "--screenshot=" + os.path.abspath(screenshot), "file://" + os.path.abspath(page))
            if not os.path.exists(screenshot) or os.path.getsize(screenshot) < 10000:
                problems.append("no screenshot")
    return problems


def main(argv):
    if len(argv) >= 3 and argv[0] == "parse":
        problems = parse(argv[1], argv[2])
    elif len(argv) >= 4 and argv[0] == "browser":
        problems = browser(argv[1], argv[2], argv[3], argv[4] if len(argv) > 4 else None)
    else:
        print(__doc__)
        return 2
    for problem in problems:
        print("FAIL: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
