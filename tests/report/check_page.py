"""Checks a report page against the folder it was made of.

  check_page.py parse PAGE DIR
      The page parses as HTML with html5lib in strict mode (any parse error
      fails); it has one card per ".ser" file of DIR, named by the file's name
      (bytes that are not UTF-8, controls, bidirectional controls and
      non-characters as U+FFFD), the same name in its data-name attribute,
      its warnings counted in data-warnings, two JPEG pictures whose alt text
      is their caption and three charts on each capture's card, the header's
      camera, telescope and observer as the file holds them, "not-a-capture"
      on the others; it refers to nothing outside itself.

  check_page.py browser CHROMIUM PAGE DIR [SCREENSHOT]
      Headless Chromium opens the page from its file with no network, once
      with scripts on and once with them blocked: every card's name shows,
      every picture is drawn, the page prints on A4 with its cards whole; with
      scripts on the sort buttons show and sort, with scripts off they stay
      hidden. SCREENSHOT, when given, keeps a picture of the page.

Exit status 0 when the page passes, 1 with the reasons when not, 77 when
Chromium cannot be run (CTest counts that as skipped) unless the environment
sets QUORVALE_BROWSER_REQUIRED=1, as scripts/test.sh does.
"""

import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import html5lib


def unfit(character):
    """Whether a page shows `character` as U+FFFD: a byte that is not UTF-8
    (decoded as a lone surrogate), a C0 or C1 control or DEL, a
    bidirectional control, a non-character."""
    c = ord(character)
    return (0xDC80 <= c <= 0xDCFF or c < 0x20 or 0x7F <= c <= 0x9F or c in (0x061C, 0x200E, 0x200F)
            or 0x202A <= c <= 0x202E or 0x2066 <= c <= 0x2069 or 0xFDD0 <= c <= 0xFDEF or c & 0xFFFE == 0xFFFE)


def shown(raw):
    """The bytes `raw` as the page shows them: each byte that is not part of
    a valid sequence becomes one U+FFFD, as each unfit character does."""
    return "".join("\ufffd" if unfit(c) else c for c in raw.decode("utf-8", errors="surrogateescape"))


def expected_cards(folder):
    """{shown name: None for a file that is no capture, else the header's
    {label: shown text} of its non-empty camera, telescope and observer}
    for the ".ser" files of `folder`."""
    cards = {}
    for raw in os.listdir(os.fsencode(folder)):
        if not raw.endswith(b".ser"):
            continue
        with open(os.path.join(os.fsencode(folder), raw), "rb") as f:
            header = f.read(178)
        texts = None
        if header.startswith(b"LUCAM-RECORDER"):
            # Observer, instrument and telescope: 40 bytes each from 42, padded
            # with spaces or NULs.
            fields = {"Observer": header[42:82], "Camera": header[82:122], "Telescope": header[122:162]}
            texts = {label: shown(field.rstrip(b" \0")) for label, field in fields.items() if field.rstrip(b" \0")}
        cards[shown(raw)] = texts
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
        # The sort script reads the name and the count of warnings back from
        # the attributes: they must hold what the card shows.
        if card.get("data-name") != name:
            problems.append("%s: data-name %r" % (name, card.get("data-name")))
        if card.get("data-warnings") != str(len(warnings)):
            problems.append("%s: data-warnings %r for %d warnings" % (name, card.get("data-warnings"), len(warnings)))
        for figure in card.iter("figure"):
            image = figure.find("img")
            if image is not None and image.get("alt") != text_of(figure.find("figcaption")):
                problems.append("%s: alt %r, caption %r" % (name, image.get("alt"), text_of(figure.find("figcaption"))))
        facts = {text_of(dt): text_of(dd) for div in card.iter("div") for dt, dd in [(div.find("dt"), div.find("dd"))]
                 if dt is not None and dd is not None}
        header_texts = expected.get(name)
        for label in ("Camera", "Telescope", "Observer"):
            if header_texts is not None and facts.get(label) != header_texts.get(label):
                problems.append("%s: %s %r, the header holds %r" % (name, label, facts.get(label),
                                                                    header_texts.get(label)))
        if header_texts is not None:
            if len(images) != 2 or len(charts) != 3:
                problems.append("%s: %d pictures, %d charts" % (name, len(images), len(charts)))
            for image in images:
                source = image.get("src", "")
                prefix = "data:image/jpeg;base64,"
                try:
                    data = base64.b64decode(source[len(prefix):]) if source.startswith(prefix) else b""
                except ValueError:
                    data = b""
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
    command = [binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile] + list(arguments)
    if os.geteuid() == 0:
        command.insert(2, "--no-sandbox")  # Chromium will not start as root with its sandbox
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=180)


# Run at the load event, with scripts on: every picture decoded? the sort bar
# shown? Then the cards' order as loaded, sorted by name, and back by time.
PROBE = b"""<script>addEventListener('load',function(){
var b=document.body,s='',order=function(){var n=[];
document.querySelectorAll('article.card').forEach(function(c){n.push(c.dataset.name)});return JSON.stringify(n)};
document.querySelectorAll('img').forEach(function(i){s+=i.complete&&i.naturalWidth>0?'1':'0'});
b.setAttribute('data-pictures',s);b.setAttribute('data-sort-shown',String(!document.getElementById('sort').hidden));
b.setAttribute('data-loaded',order());document.querySelector('button[data-sort=name]').click();
b.setAttribute('data-by-name',order());document.querySelector('button[data-sort=time]').click();
b.setAttribute('data-by-time',order())})</script></body>"""

# With scripts off, as a reader who blocks them: the page's own script and
# the probe are refused.
NO_SCRIPTS = b"<head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">"


def check_print(binary, profile, url, count, pictures, what, problems):
    """The page prints on A4, its cards kept whole, every picture drawn."""
    pdf = os.path.join(profile + ".pdf")
    chromium(binary, profile, "--no-pdf-header-footer", "--print-to-pdf=" + pdf, url)
    if not os.path.exists(pdf):
        problems.append("%s: not printed" % what)
        return
    with open(pdf, "rb") as f:
        printed = f.read()
    boxes = re.findall(rb"/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]", printed)
    if not boxes or any(abs(float(w) - 595.3) > 2 or abs(float(h) - 841.9) > 2 for w, h in boxes):
        problems.append("%s: not printed on A4: %r" % (what, boxes[:3]))
    pages = max([int(n) for n in re.findall(rb"/Count (\d+)", printed)] or [0])
    # Cards are kept whole: two or three to a page, never one spread over many.
    if not 1 <= pages <= count:
        problems.append("%s: %d printed pages for %d cards" % (what, pages, count))
    # The printer keeps one image for pictures that are the same bytes.
    drawn = len(re.findall(rb"/Subtype\s*/Image", printed))
    if not len(set(pictures)) <= drawn <= len(pictures):
        problems.append("%s: %d pictures printed of %d" % (what, drawn, len(pictures)))


def browser(binary, page, folder, screenshot):
    # Where the browser is part of the set-up (CI), its absence fails the test.
    required = os.environ.get("QUORVALE_BROWSER_REQUIRED") == "1"
    if shutil.which(binary) is None:
        print("%s: %s is not installed" % ("FAIL" if required else "skipped", binary))
        sys.exit(1 if required else 77)
    problems = []
    with tempfile.TemporaryDirectory() as work:
        with open(page, "rb") as f:
            source = f.read()
        pictures = re.findall(rb'<img[^>]* src="([^"]*)"', source)
        for scripts in ("on", "off"):
            what = "scripts " + scripts
            loaded = source.replace(b"</body>", PROBE) if scripts == "on" else source.replace(b"<head>", NO_SCRIPTS, 1)
            probed = os.path.join(work, "page-scripts-%s.html" % scripts)
            with open(probed, "wb") as f:
                f.write(loaded)
            url = "file://" + probed
            try:
                dom = chromium(binary, os.path.join(work, "dom-" + scripts), "--dump-dom", url).stdout
            except (OSError, subprocess.TimeoutExpired) as error:
                print("%s: %s cannot be run: %s" % ("FAIL" if required else "skipped", binary, error))
                sys.exit(1 if required else 77)
            document = html5lib.parse(dom, namespaceHTMLElements=False)
            body = document.find("body")
            if body is None:
                problems.append("%s: the page did not load" % what)
                continue
            found = []
            count = check_structure(document, folder, found)
            problems.extend("%s: %s" % (what, problem) for problem in found)
            sort_bar = document.find(".//nav[@id='sort']")
            if scripts == "on":
                shown = body.get("data-pictures")
                if shown is None:
                    problems.append("%s: the probe did not run" % what)
                    continue
                if len(shown) != len(pictures) or "0" in shown:
                    problems.append("%s: pictures not shown: %r" % (what, shown))
                if body.get("data-sort-shown") != "true":
                    problems.append("%s: no sort bar" % what)
                loaded_order = json.loads(body.get("data-loaded"))
                if json.loads(body.get("data-by-name")) != sorted(loaded_order):
                    problems.append("%s: not sorted by name: %s" % (what, body.get("data-by-name")))
                if json.loads(body.get("data-by-time")) != loaded_order:
                    problems.append("%s: not back in time order: %s" % (what, body.get("data-by-time")))
            elif sort_bar is None or sort_bar.get("hidden") is None:
                problems.append("%s: a sort bar that cannot work is shown" % what)
            check_print(binary, os.path.join(work, "print-" + scripts), url, count, pictures, what, problems)

        if screenshot:
            chromium(binary, os.path.join(work, "shot"), "--hide-scrollbars", "--window-size=1100,1400",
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
