"""Checks that Chromium decodes a GIF to the frames giflib decodes.

  check_gif_browser.py CHROMIUM GIF GIFLIB_FRAMES

Headless Chromium opens a page holding the GIF, with no network, and
decodes every frame through the page's ImageDecoder into a canvas; each
frame's pixels must be the ones giflib gave (GIFLIB_FRAMES, as
gif_browser_helper dump writes them), every one of them, and opaque.

Exit status 0 when they are, 1 with the reasons when not, 77 when Chromium
cannot be run (CTest counts that as skipped) unless the environment sets
QUORVALE_BROWSER_REQUIRED=1, as scripts/test.sh does.
"""

import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Decodes every frame at the page's load and leaves its RGBA pixels, in
# base64, in a <pre> each; the body says when it is done or what failed.
PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><script>
(async () => {
  const body = document.body;
  try {
    const bytes = Uint8Array.from(atob('%s'), c => c.charCodeAt(0));
    const decoder = new ImageDecoder({data: bytes, type: 'image/gif'});
    await decoder.tracks.ready;
    const count = decoder.tracks.selectedTrack.frameCount;
    for (let i = 0; i < count; ++i) {
      const {image} = await decoder.decode({frameIndex: i});
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      image.close();
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let k = 0; k < data.length; k += 8192) text += String.fromCharCode.apply(null, data.subarray(k, k + 8192));
      const pre = document.createElement('pre');
      pre.setAttribute('data-size', canvas.width + ' ' + canvas.height);
      pre.textContent = btoa(text);
      body.appendChild(pre);
    }
    body.setAttribute('data-done', String(count));
  } catch (error) {
    body.setAttribute('data-error', String(error));
  }
})();
</script></body></html>"""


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
        command = [binary, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + os.path.join(work, "profile"),
                   # the decoding is asynchronous: the page's virtual clock runs until it is done
                   "--virtual-time-budget=60000", "--dump-dom", "file://" + page]
        try:
            dom = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=180).stdout
        except (OSError, subprocess.TimeoutExpired) as error:
            print("%s: %s cannot be run: %s" % ("FAIL" if required else "skipped", binary, error))
            return 1 if required else 77
    dom = dom.decode("utf-8", "replace")
    failure = re.search(r'data-error="([^"]*)"', dom)
    if failure:
        problems.append("Chromium could not decode the GIF: " + failure.group(1))
    elif not re.search(r'data-done="%d"' % len(expected), dom):
        problems.append("Chromium did not decode %d frames" % len(expected))
    frames = re.findall(r'<pre data-size="(\d+) (\d+)">([^<]*)</pre>', dom)
    for i, (w, h, data) in enumerate(frames[:len(expected)]):
        if (int(w), int(h)) != (width, height):
            problems.append("frame %d: %s x %s in Chromium, %d x %d in giflib" % (i, w, h, width, height))
            continue
        rgba = base64.b64decode(data)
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
