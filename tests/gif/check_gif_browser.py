"""Checks that Chromium decodes a GIF to the frames giflib decodes.

  check_gif_browser.py CHROMIUM GIF GIFLIB_FRAMES

Headless Chromium opens a page holding the GIF, with no network, and
decodes every frame through the page's ImageDecoder into a canvas, driven
over its DevTools pipe, which waits for the decoding to end however busy the
machine is; each frame's pixels must be the ones giflib gave (GIFLIB_FRAMES,
as gif_browser_helper dump writes them), every one of them, and opaque.

Exit status 0 when they are, 1 with the reasons when not, 77 when Chromium
cannot be run (CTest counts that as skipped) unless the environment sets
QUORVALE_BROWSER_REQUIRED=1, as scripts/test.sh does.
"""

import base64
import json
import os
import shutil
import sys
import tempfile

# Decodes every frame through the page's ImageDecoder into a canvas, and
# gives their RGBA pixels in base64 with their sizes, or what failed.
DECODE = """(async () => {
  const bytes = Uint8Array.from(atob(document.getElementById('gif').textContent), c => c.charCodeAt(0));
  const decoder = new ImageDecoder({data: bytes, type: 'image/gif'});
  await decoder.tracks.ready;
  const frames = [];
  for (let i = 0; i < decoder.tracks.selectedTrack.frameCount; ++i) {
    const {image} = await decoder.decode({frameIndex: i});
    const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    image.close();
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let k = 0; k < data.length; k += 8192) text += String.fromCharCode.apply(null, data.subarray(k, k + 8192));
    frames.push({width: canvas.width, height: canvas.height, rgba: btoa(text)});
  }
  return frames;
})()"""

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script type="text/plain" id="gif">%s</script></body></html>"""


class DevTools:
    """Chromium's DevTools protocol over --remote-debugging-pipe: JSON
    messages, each ended by a NUL byte, written to the browser's descriptor
    3 and read from its descriptor 4. Each call waits for its own answer,
    however long the browser takes."""

    def __init__(self, command):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        quiet = os.open(os.devnull, os.O_RDWR)
        actions = [(os.POSIX_SPAWN_DUP2, quiet, 0), (os.POSIX_SPAWN_DUP2, quiet, 1), (os.POSIX_SPAWN_DUP2, quiet, 2),
                   (os.POSIX_SPAWN_DUP2, to_browser_r, 3), (os.POSIX_SPAWN_DUP2, from_browser_w, 4)]
        try:
            self.pid = os.posix_spawnp(command[0], command + ["--remote-debugging-pipe"], os.environ,
                                       file_actions=actions)
        finally:
            for fd in (quiet, to_browser_r, from_browser_w):
                os.close(fd)
        self.pending = b""
        self.next_id = 0

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.pending:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise OSError("the browser closed its end of the pipe")
                self.pending += chunk
            text, self.pending = self.pending.split(b"\0", 1)
            answer = json.loads(text)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise OSError("%s: %s" % (method, answer["error"].get("message")))
                return answer.get("result", {})

    def close(self):
        try:
            self.call("Browser.close")
        except OSError:
            pass
        os.close(self.to_browser)
        os.close(self.from_browser)
        os.waitpid(self.pid, 0)


def decode_in_chromium(binary, page, profile):
    """The frames as Chromium decodes them, once the page has loaded."""
    command = [binary, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium will not start as root with its sandbox
    browser = DevTools(command)
    try:
        target = browser.call("Target.createTarget", url="about:blank")["targetId"]
        session = browser.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        browser.call("Page.enable", session=session)
        browser.call("Page.navigate", session=session, url="file://" + page)
        loaded = "new Promise(r => document.readyState === 'complete' ? r() : addEventListener('load', r))"
        browser.call("Runtime.evaluate", session=session, expression=loaded, awaitPromise=True)
        result = browser.call("Runtime.evaluate", session=session, expression=DECODE, awaitPromise=True,
                              returnByValue=True)
    finally:
        browser.close()
    if "exceptionDetails" in result:
        details = result["exceptionDetails"]
        raise ValueError(details.get("exception", {}).get("description", details.get("text", "an error")))
    return result["result"]["value"]


def giflib_frames(path):
    with open(path, "rb") as f:
        header = f.readline().split()
        width, height, count = (int(v) for v in header)
        data = f.read()
    size = width * height * 3
    return width, height, [data[i * size:(i + 1) * size] for i in range(count)]


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    binary, gif, dump = argv
    required = os.environ.get("QUORVALE_BROWSER_REQUIRED") == "1"
    if shutil.which(binary) is None:
        print("%s: %s is not installed" % ("FAIL" if required else "skipped", binary))
        return 1 if required else 77
    width, height, expected = giflib_frames(dump)
    with open(gif, "rb") as f:
        encoded = base64.b64encode(f.read()).decode("ascii")
    problems = []
    with tempfile.TemporaryDirectory() as work:
        page = os.path.join(work, "gif.html")
        with open(page, "w") as f:
            f.write(PAGE % encoded)
        try:
            frames = decode_in_chromium(binary, page, os.path.join(work, "profile"))
        except ValueError as error:
            frames = []
            problems.append("Chromium could not decode the GIF: %s" % error)
        except OSError as error:
            print("%s: %s cannot be run: %s" % ("FAIL" if required else "skipped", binary, error))
            return 1 if required else 77
    if not problems and len(frames) != len(expected):
        problems.append("Chromium decoded %d frames, giflib %d" % (len(frames), len(expected)))
    for i, frame in enumerate(frames[:len(expected)]):
        if (frame["width"], frame["height"]) != (width, height):
            problems.append("frame %d: %d x %d in Chromium, %d x %d in giflib" %
                            (i, frame["width"], frame["height"], width, height))
            continue
        rgba = base64.b64decode(frame["rgba"])
        if any(rgba[k] != 255 for k in range(3, len(rgba), 4)):
            problems.append("frame %d: pixels not opaque in Chromium" % i)
        rgb = bytes(b for k, b in enumerate(rgba) if k % 4 != 3)
        if rgb != expected[i]:
            differing = sum(1 for k in range(0, len(rgb), 3) if rgb[k:k + 3] != expected[i][k:k + 3])
            problems.append("frame %d: %d of %d pixels differ from giflib's" % (i, differing, width * height))
    for problem in problems:
        print("FAIL: " + problem)
    if not problems:
        print("Chromium and giflib agree on %d frames of %d x %d" % (len(expected), width, height))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
