#!/usr/bin/python3
"""A player's road in a real browser: the COIN from a replayed password screen and the PASS the
game shows for it are entered in headless Chromium, found ranked; a wrong PASS and a <script>
name are tried too. Usage: browser_test.py RANKING LAB REPLAY SCREENSHOT"""

import os
import re
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

ranking, lab, replay, screenshot = sys.argv[1:5]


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
                               "--database", "sqlite:" + os.path.join(directory, "ranking.db")],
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
        finally:
            if browser is not None:
                browser.quit()
            server.terminate()
            server.wait(timeout=10)
    print("browser test passed; screenshot", screenshot)


main()
