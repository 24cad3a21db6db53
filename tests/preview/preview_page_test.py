#!/usr/bin/python3
"""The page `tavo preview` writes, parsed and opened in headless Chromium.

Usage: preview_page_test.py TAVO_PROGRAM EXAMPLE_FOLDER [unittest options]
Runs under ctest as PreviewPageInBrowser (Debian's python3-selenium, python3-html5lib,
python3-pil, chromium and chromium-driver).
"""

import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import html5lib
from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

TAVO = os.path.abspath(sys.argv.pop(1)) if __name__ == "__main__" else None
EXAMPLE = os.path.abspath(sys.argv.pop(1)) if __name__ == "__main__" else None
SVG = "{http://www.w3.org/2000/svg}"


def make_story(folder):
    for name in ("scenario.json", "make-media.sh"):
        shutil.copy(os.path.join(EXAMPLE, name), folder)
    subprocess.run(["bash", os.path.join(folder, "make-media.sh")], check=True)
    return os.path.join(folder, "scenario.json")


def run_tavo(*args):
    return subprocess.run([TAVO, *args], capture_output=True, text=True)


def preview(story, page, *extra):
    run = run_tavo("preview", story, "-o", page, "--quiet", *extra)
    if run.returncode != 0:
        raise AssertionError("tavo preview failed: " + run.stderr)
    return run


def read_page(page):
    """The page's text, after a strict HTML5 parse, and its chart as parsed XML."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    tree = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(text)
    chart = re.search(r'<svg id="chart".*?</svg>', text, re.S)
    return text, tree, ET.fromstring(chart.group(0))


def bars(chart):
    return [g for g in chart.iter(SVG + "g") if "bar" in g.get("class", "").split()]


class PageStructure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tavo-preview-test-")
        cls.story = make_story(cls.folder)
        cls.page = os.path.join(cls.folder, "page.html")
        preview(cls.story, cls.page)
        cls.text, cls.tree, cls.chart = read_page(cls.page)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_every_checked_item_has_its_bar_at_its_start_and_end(self):
        listing = json.loads(run_tavo("check", "--json", self.story).stdout)
        origin = float(self.chart.get("data-origin-x"))
        per_ms = float(self.chart.get("data-units-per-ms"))
        found = {}
        for g in bars(self.chart):
            found[(g.get("data-kind"), int(g.get("data-start")), int(g.get("data-end")))] = g
        expected = [(i["kind"], i["start"], i["end"]) for i in listing["timeline_items"]]
        expected += [(t["kind"], t["start"], t["start"] + t["duration"]) for t in listing["sound_tracks"]]
        self.assertEqual(len(bars(self.chart)), len(expected))
        for kind, start, end in expected:
            with self.subTest(kind=kind, start=start):
                rect = found[(kind, start, end)].find(SVG + "rect")
                self.assertAlmostEqual(float(rect.get("x")), origin + start * per_ms, delta=0.01)
                self.assertAlmostEqual(float(rect.get("width")), max((end - start) * per_ms, 1.0), delta=0.02)
        end_rule = next(line for line in self.chart.iter(SVG + "line") if line.get("class") == "rule-end")
        self.assertAlmostEqual(float(end_rule.get("x1")), origin + listing["duration"] * per_ms, delta=0.01)

    def test_page_is_self_contained(self):
        for element in self.tree.iter():
            for attribute in ("src", "href"):
                value = element.get(attribute)
                if value is not None:
                    self.assertTrue(value.startswith("data:") or value.startswith("#"), value)
        self.assertEqual(len(self.tree.findall(".//script")), 1)
        self.assertIsNone(re.search(r"https?://(?!www\.w3\.org/2000/svg)", self.text))


class MissingPicture(unittest.TestCase):
    def test_warning_stands_beside_the_bar_and_in_the_list(self):
        folder = tempfile.mkdtemp(prefix="tavo-preview-test-")
        try:
            story = make_story(folder)
            with open(story, encoding="utf-8") as f:
                document = f.read().replace("media/burrow.png", "media/lost.png")
            with open(story, "w", encoding="utf-8") as f:
                f.write(document)
            page = os.path.join(folder, "page.html")
            run = preview(story, page)
            self.assertIn("lost.png does not exist", run.stderr)
            text, tree, chart = read_page(page)
        finally:
            shutil.rmtree(folder)

        bar = next(g for g in bars(chart) if g.get("data-kind") == "picture" and g.get("data-id") == "41")
        self.assertIn("flagged", bar.get("class"))
        rect = bar.find(SVG + "rect")
        notes = [t for t in chart.iter(SVG + "text") if t.get("data-item") == bar.get("id")]
        self.assertEqual(len(notes), 1)
        self.assertIn("source missing", notes[0].text)
        bar_end = float(rect.get("x")) + float(rect.get("width"))
        self.assertTrue(bar_end <= float(notes[0].get("x")) <= bar_end + 8)
        self.assertTrue(float(rect.get("y")) <= float(notes[0].get("y")) <= float(rect.get("y")) + float(rect.get("height")))
        # The other pictures carry no warning.
        self.assertEqual([g.get("data-id") for g in bars(chart) if "flagged" in g.get("class")], ["41"])
        entries = [li for li in tree.iter("li") if any(a.get("href") == "#" + bar.get("id") for a in li.iter("a"))]
        self.assertEqual(len(entries), 1)
        self.assertIn("lost.png does not exist", "".join(entries[0].itertext()))


def rgb_of(css):
    return tuple(int(v) for v in re.findall(r"\d+", css)[:3])


class InBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tavo-preview-test-")
        story = make_story(cls.folder)
        # The page only links the film; any MP4 does (playing it is not the point).
        shutil.copy(os.path.join(cls.folder, "media", "clip.mp4"), os.path.join(cls.folder, "film.mp4"))
        cls.page = os.path.join(cls.folder, "page.html")
        preview(story, cls.page, "--film", os.path.join(cls.folder, "film.mp4"))

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,900",
                    "--user-data-dir=" + os.path.join(cls.folder, "profile")):
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.driver.get("file://" + cls.page)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.folder)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def set_scheme(self, scheme):
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": scheme}]})

    def test_1_chart_is_drawn_in_the_lanes_colours_without_console_errors(self):
        self.set_scheme("light")
        self.driver.set_window_size(1280, 900)
        self.assertEqual(self.js("return window.innerWidth"), 1280)
        shot = Image.open(io.BytesIO(self.driver.get_screenshot_as_png())).convert("RGB")
        box = self.js("var r = document.getElementById('chart').getBoundingClientRect();"
                      "return [r.left, r.top, r.right, Math.min(r.bottom, window.innerHeight)];")
        chart = shot.crop(tuple(int(v) for v in box))
        background = rgb_of(self.js("return getComputedStyle(document.querySelector('.scroll')).backgroundColor"))
        pixels = list(chart.getdata())
        drawn = sum(1 for p in pixels if max(abs(a - b) for a, b in zip(p, background)) > 24)
        self.assertGreater(drawn / len(pixels), 0.05)
        for lane in ("scene", "video", "pictures", "text", "sounds"):
            with self.subTest(lane=lane):
                fill = rgb_of(self.js("return getComputedStyle(document.querySelector('.lane-' + arguments[0] + ' rect')).fill",
                                      lane))
                self.assertNotEqual(fill, background)
                near = sum(1 for p in pixels if max(abs(a - b) for a, b in zip(p, fill)) <= 3)
                self.assertGreater(near, 150, fill)
        severe = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(severe, [])
        requests = self.js("return performance.getEntriesByType('resource').map(function (e) { return e.name; })")
        self.assertEqual([r for r in requests if not r.startswith(("file:", "data:"))], [])

    def test_2_time_function_moves_the_cursor(self):
        cursor_x = "return document.getElementById('cursor').getBoundingClientRect().left"
        chart = self.js("var c = document.getElementById('chart'); var r = c.getBoundingClientRect();"
                        "return [r.left, r.width / c.viewBox.baseVal.width, Number(c.getAttribute('data-origin-x')),"
                        " Number(c.getAttribute('data-units-per-ms'))];")
        left, scale, origin, per_ms = chart
        before = self.js(cursor_x)
        self.js("window.tavoPreviewTime(9000)")
        after = self.js(cursor_x)
        self.assertGreater(after - before, 100)
        self.assertAlmostEqual(after, left + (origin + 9000 * per_ms) * scale, delta=2.5)
        self.assertEqual(self.js("return document.getElementById('readout').textContent"), "9.00 s")
        # The film's clock drives the same function.
        self.assertTrue(self.js("return document.getElementById('film').getAttribute('src') === 'film.mp4'"))

    def test_3_colour_scheme_follows_the_system(self):
        def body_brightness():
            return sum(rgb_of(self.js("return getComputedStyle(document.body).backgroundColor"))) / 3

        self.set_scheme("dark")
        dark = body_brightness()
        dark_bar = self.js("return getComputedStyle(document.querySelector('.lane-pictures rect')).fill")
        self.set_scheme("light")
        self.assertLess(dark, 60)
        self.assertGreater(body_brightness(), 200)
        self.assertNotEqual(dark_bar, self.js("return getComputedStyle(document.querySelector('.lane-pictures rect')).fill"))

    def test_4_phone_width_scrolls_the_chart_not_the_page(self):
        self.driver.set_window_size(390, 844)
        try:
            width = self.js("return window.innerWidth")
            self.assertLessEqual(width, 400)
            self.assertLessEqual(self.js("return document.documentElement.scrollWidth"), width)
            self.assertTrue(self.js("var s = document.querySelector('.scroll'); return s.scrollWidth > s.clientWidth"))
            thumbnail = self.js("return document.querySelector('img.thumbnail').getBoundingClientRect().width")
            self.assertLessEqual(thumbnail, width)
        finally:
            self.driver.set_window_size(1280, 900)


if __name__ == "__main__":
    unittest.main(verbosity=2)
