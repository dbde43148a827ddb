"""A small driver of headless Chromium through its DevTools protocol on a
pipe (--remote-debugging-pipe: JSON messages ended by a NUL byte, read
from descriptor 3 and written to descriptor 4), with the standard library
only. It opens pages, evaluates script (waiting for promises), collects
console errors, uncaught exceptions and every network request a page makes,
and takes screenshots."""
import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


def find_chromium():
    """The path of the browser, or None."""
    for name in (os.environ.get("BREM_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class Browser:
    """One headless browser process with one page."""

    def __init__(self, timeout=600):
        self.timeout = timeout  # seconds any single reply may take, however slow the machine
        self.profile = tempfile.mkdtemp(prefix="brem-chromium-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def place_pipes():
            # The browser reads commands on 3 and writes replies on 4.
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        args = [find_chromium(), "--headless", "--no-sandbox", "--disable-gpu",
                "--disable-dev-shm-usage", "--no-first-run", "--no-default-browser-check",
                "--remote-debugging-pipe", "--user-data-dir=" + self.profile, "about:blank"]
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, preexec_fn=place_pipes, pass_fds=(3, 4))
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Runtime", "Page", "Network", "Log"):
            self.call(domain + ".enable", session=True)

    def send(self, method, params=None, session=False):
        """Sends a command and returns its id."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.to_child, data):]
        return self.next_id

    def read_message(self):
        """The next message from the browser."""
        deadline = time.monotonic() + self.timeout
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no reply from the browser in %d s" % self.timeout)
            ready, _, _ = select.select([self.from_child], [], [], left)
            if ready:
                chunk = os.read(self.from_child, 1 << 20)
                if not chunk:
                    raise RuntimeError("the browser ended: " + self.process.stderr.read().decode(errors="replace")[-2000:])
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=False):
        """Sends a command and waits for its result; events on the way are kept."""
        wanted = self.send(method, params, session)
        while True:
            message = self.read_message()
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        """The value of the expression in the page, waiting for a promise."""
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, session=True)
        if "exceptionDetails" in result:
            raise RuntimeError("script error: %s" % json.dumps(result["exceptionDetails"])[:2000])
        return result["result"].get("value")

    def open(self, url, marker="window.bremReady"):
        """Opens url and waits until its script has set the marker (polled,
        however long the page takes), then waits for the marker's promise."""
        self.events = []
        self.call("Page.navigate", {"url": url}, session=True)
        while not self.evaluate("document.readyState === 'complete' && typeof %s !== 'undefined'" % marker):
            if self.evaluate("document.readyState") == "complete" and not self.evaluate("!!document.body"):
                raise RuntimeError("the page has no body")
            time.sleep(0.05)
        return self.evaluate(marker)

    def problems(self, page_url):
        """Console errors, uncaught exceptions and requests for anything but the page."""
        found = []
        for e in self.events:
            m, p = e["method"], e.get("params", {})
            if m == "Runtime.exceptionThrown":
                found.append("exception: " + json.dumps(p.get("exceptionDetails", {}))[:500])
            elif m == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
                found.append("console error: " + json.dumps(p.get("args", []))[:500])
            elif m == "Log.entryAdded" and p.get("entry", {}).get("level") == "error":
                found.append("log error: " + p["entry"].get("text", "")[:500])
            elif m == "Network.requestWillBeSent":
                url = p.get("request", {}).get("url", "")
                if url.split("#")[0] != page_url.split("#")[0] and not url.startswith(("data:", "blob:")):
                    found.append("request: " + url)
        return found

    def screenshot(self, path, width=1500, height=900):
        """Writes a PNG of the page as it is now."""
        self.call("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                          "deviceScaleFactor": 1, "mobile": False}, session=True)
        data = self.call("Page.captureScreenshot", {"format": "png"}, session=True)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        """Ends the browser and removes its profile."""
        try:
            self.send("Browser.close")
            self.process.wait(timeout=60)
        except Exception:
            self.process.kill()
            self.process.wait()
        os.close(self.to_child)
        os.close(self.from_child)
        shutil.rmtree(self.profile, ignore_errors=True)
