#!/usr/bin/python3
"""A player's road in a real browser: the COIN from a replayed password screen and the PASS the
game shows for it are entered in headless Chromium, found ranked; a wrong PASS and a <script>
name are tried too. Then the board on a phone (390 x 844: no sideways scrolling, comment and
date folded under the name) and in English for a browser that prefers it, with the link back;
and the widest names the form accepts, each within its column at 390 and at 1280 pixels.
Usage: browser_test.py RANKING LAB REPLAY SCREENSHOT-PREFIX (writes PREFIX.png, PREFIX-phone.png
and PREFIX-english.png)"""

import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

ranking, lab, replay, screenshot_prefix = sys.argv[1:5]
screenshot = screenshot_prefix + ".png"


def password_screen_pair():
    """COIN as the replay's password screen holds it, and PASS from the game's own function."""
    trace = subprocess.run([lab, "replay", replay, "--trace"], check=True,
                           capture_output=True, text=True).stdout
    shown = [line for line in trace.splitlines() if " gs=4 " in line]
    assert shown, "the replay never opens the password screen"
    coins = re.search(r" pw=(\d+) ", shown[0]).group(1)
    pass_number = subprocess.run([ranking, "pass", coins], check=True, capture_output=True,
                                 text=True).stdout.strip()
    return coins, pass_number


def start_server(directory):
    server = subprocess.Popen([ranking, "serve", "--listen", "127.0.0.1:0",
                               "--database", "sqlite:" + os.path.join(directory, "ranking.db"),
                               "--submissions-per-minute", "1000"],
                              stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    assert match, "server did not start: " + line
    return server, "http://127.0.0.1:%s/" % match.group(1)


def start_browser(directory):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-quic", "--no-proxy-server",
                 "--disable-dev-shm-usage", "--window-size=1000,800",
                 "--user-data-dir=" + os.path.join(directory, "profile")]:
        options.add_argument(flag)
    # A Japanese player's browser first; the English one is tried later.
    options.add_experimental_option("prefs", {"intl.accept_languages": "ja,en"})
    options.add_argument("--lang=ja")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def submit(browser, address, name, coins, pass_number, comment=""):
    browser.get(address)
    for field, value in (("name", name), ("coins", coins), ("pass", pass_number),
                         ("comment", comment)):
        box = browser.find_element(By.NAME, field)
        box.clear()
        box.send_keys(value)
    form = browser.find_element(By.TAG_NAME, "form")
    browser.find_element(By.CSS_SELECTOR, "form button[type=submit]").click()
    # The answer is a new page: wait until this one is gone before reading it.
    WebDriverWait(browser, 30).until(expected_conditions.staleness_of(form))


def pass_for(coins):
    return subprocess.run([ranking, "pass", str(coins)], check=True, capture_output=True,
                          text=True).stdout.strip()


def fill_board(address):
    """A board that looks lived in: long names and comments, wide digits, ties."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    for name, coins, comment in [
            ("ポコランの達人ポコランの達人ポコ", 2147483647, "ボーナスが止まらない！ずっと回していたい気分です。まだまだ続けます"),
            ("slot_lover", 98765, "one more spin, then bed"),
            ("花子", 98765, ""),
            ("Ｍａｘ", 1234, "ｆｕｌｌ－ｗｉｄｔｈ　ｌｅｔｔｅｒｓ　ｔａｋｅ　ｍｏｒｅ　ｒｏｏｍ"),
            ("x" * 16, 7, "w" * 40)]:
        body = json.dumps({"name": name, "coins": coins, "pass": pass_for(coins),
                           "comment": comment}).encode()
        request = urllib.request.Request(address + "api/entries", body,
                                         {"Content-Type": "application/json"})
        try:
            opener.open(request)
        except urllib.error.HTTPError as error:
            raise AssertionError("%s: %s" % (name, error.read().decode())) from error


def post_entry(address, name, coins, comment=""):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    body = json.dumps({"name": name, "coins": coins, "pass": pass_for(coins),
                       "comment": comment}, ensure_ascii=False).encode()
    request = urllib.request.Request(address + "api/entries", body,
                                     {"Content-Type": "application/json"})
    try:
        return opener.open(request).status
    except urllib.error.HTTPError as error:
        return error.code


# The widest text the checks let through: sixteen characters of five code points each (the most
# one may hold) that are not marks, and glyphs that are wide on their own.
WIDEST_NAMES = [
    ("\u1100" * 4 + "\u1161") * 16,          # Hangul jamo, four leading and a vowel
    ("\U0001F44D" + "\U0001F3FD" * 4) * 16,  # a thumb with four skin tones
    ("\uFF76" + "\uFF9E" * 4) * 16,          # half-width ka with four voicing marks
    "\uFDFD" * 16,                            # the widest ligature
    "\U0001242B" * 16,                        # a wide cuneiform sign
    "Ｗ" * 16,
]
# What the checks refuse: one character that would be wider than a board.
REFUSED_NAMES = [
    "\u1100" * 1300,
    "\U0001F44D" + "\U0001F3FD" * 900,
    "\uFF76" + "\uFF9E" * 1300,
    "x\u0301\u0323\u0308",
]


def check_widest_names(browser, address):
    for name in REFUSED_NAMES:
        assert post_entry(address, name, 5) == 400, name[:8]
    for number, name in enumerate(WIDEST_NAMES):
        status = post_entry(address, name, 100 + number, "\uFDFD" * 40)
        assert status in (200, 201), "refused (%d): %r" % (status, name[:8])
    for width, height in ((390, 844), (1280, 800)):
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": width, "height": height, "deviceScaleFactor": 1,
                                 "mobile": width < 600})
        browser.get(address)
        page = browser.execute_script("return document.documentElement.scrollWidth")
        assert page <= width, "the page is %d pixels wide in a %d-pixel window" % (page, width)
        for row in browser.find_elements(By.CSS_SELECTOR, "tbody tr"):
            for cell in row.find_elements(By.TAG_NAME, "td"):
                rect = cell.rect
                assert rect["x"] >= 0 and rect["x"] + rect["width"] <= width, (
                    width, cell.get_attribute("class"), rect)
                inside = browser.execute_script(
                    "return arguments[0].scrollWidth - arguments[0].clientWidth", cell)
                assert inside <= 1, (width, cell.get_attribute("class"), inside)
    browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def check_phone(browser, address, path):
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
    browser.get(address)
    width = browser.execute_script("return document.documentElement.scrollWidth")
    assert width <= 390, "the page is %d pixels wide on a 390-pixel phone" % width
    logo = browser.find_element(By.CSS_SELECTOR, "header img").rect
    assert logo["x"] + logo["width"] <= 390, logo
    for row in browser.find_elements(By.CSS_SELECTOR, "tbody tr"):
        cells = {cell.get_attribute("class"): cell.rect
                 for cell in row.find_elements(By.TAG_NAME, "td")}
        rank, name, coins = cells["rank"], cells["name"], cells["coins"]
        # Rank, name and coins on one line, in that order, all on the screen.
        assert rank["x"] < name["x"] < coins["x"], cells
        assert coins["x"] + coins["width"] <= 390, cells
        assert abs(rank["y"] - name["y"]) < 4 and abs(name["y"] - coins["y"]) < 4, cells
        # The date below the name, starting where the name starts.
        date = cells["date"]
        assert date["y"] >= name["y"] + name["height"] - 1, cells
        assert abs(date["x"] - name["x"]) < 2, cells
    browser.save_screenshot(path)
    browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def check_english(browser, address, path):
    browser.execute_cdp_cmd("Network.enable", {})
    browser.execute_cdp_cmd("Network.setExtraHTTPHeaders",
                            {"headers": {"Accept-Language": "en-US,en;q=0.9,ja;q=0.5"}})
    browser.get(address)
    assert browser.find_element(By.TAG_NAME, "html").get_attribute("lang") == "en"
    assert browser.find_element(By.TAG_NAME, "h1").text == "Ranking"
    browser.save_screenshot(path)
    # The link to the other language, kept for the pages after it.
    browser.find_element(By.LINK_TEXT, "日本語").click()
    WebDriverWait(browser, 30).until(
        lambda b: b.find_element(By.TAG_NAME, "html").get_attribute("lang") == "ja")
    browser.get(address)
    assert browser.find_element(By.TAG_NAME, "h1").text == "ランキング"
    browser.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": {}})


def main():
    coins, pass_number = password_screen_pair()
    with tempfile.TemporaryDirectory() as directory:
        server, address = start_server(directory)
        browser = None
        try:
            browser = start_browser(directory)

            submit(browser, address, "ブラウザ太郎", coins, pass_number, "リプレイから")
            mine = browser.find_element(By.CSS_SELECTOR, "tr.mine")
            cells = [cell.text for cell in mine.find_elements(By.TAG_NAME, "td")]
            assert cells[:4] == ["1", "ブラウザ太郎", coins, "リプレイから"], cells
            assert "登録しました" in browser.find_element(By.CLASS_NAME, "notice").text
            browser.save_screenshot(screenshot)

            wrong = str(int(pass_number) + 1)
            submit(browser, address, "まちがい", coins, wrong)
            assert "PASSがCOINと合いません" in browser.find_element(By.CLASS_NAME, "error").text
            kept = {field: browser.find_element(By.NAME, field).get_attribute("value")
                    for field in ("name", "coins", "pass")}
            assert kept == {"name": "まちがい", "coins": coins, "pass": wrong}, kept

            submit(browser, address, "<script>", "0", subprocess.run(
                [ranking, "pass", "0"], check=True, capture_output=True, text=True).stdout.strip(),
                "<b>太字</b>")
            row = browser.find_element(By.CSS_SELECTOR, "tr.mine")
            cells = [cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
            assert cells[1:4] == ["<script>", "0", "<b>太字</b>"], cells
            assert not browser.find_elements(By.CSS_SELECTOR, "td script, td b")
            try:
                browser.switch_to.alert
                raise AssertionError("a script ran")
            except NoAlertPresentException:
                pass
            names = [cell.text for cell in browser.find_elements(By.CSS_SELECTOR, "td:nth-child(2)")]
            assert names == ["ブラウザ太郎", "<script>"], names

            # From the game: COIN and PASS in the link fill the form, which the player sends.
            browser.get(address + "?coin=%s&pass=%s#entry" % (coins, pass_number))
            assert browser.find_element(By.NAME, "coins").get_attribute("value") == coins
            assert browser.find_element(By.NAME, "pass").get_attribute("value") == pass_number

            fill_board(address)
            check_phone(browser, address, screenshot_prefix + "-phone.png")
            check_english(browser, address, screenshot_prefix + "-english.png")
            check_widest_names(browser, address)
        finally:
            if browser is not None:
                browser.quit()
            server.terminate()
            server.wait(timeout=10)
    print("browser test passed; screenshots", screenshot_prefix + "*.png")


main()
