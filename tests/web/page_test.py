#!/usr/bin/python3
"""The live page in headless Chromium, played through its testing face and real keys: a first
visit (the message, then a new machine), a game, the menu and the password screen with its link
to the ranking form, pictures and traces as the lab's replay of the same keys, the coin text
after Escape as the desktop's Coin.dat, coins kept across a reload and a new game, a coin file
downloaded and loaded (a damaged one refused). Usage: page_test.py SITE LAB"""

import os
import re
import sys
import tempfile
import time
import urllib.parse

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from web_browser import (browser, build_settings, coin_file_text, console_problems,
                         native_replay, pass_number, same_picture, static_server, wait_ready)

site, lab = sys.argv[1:3]
settings = build_settings(lab)


class Session:
    """Keys pressed before given ticks, in the page and in a replay script of the same run."""

    def __init__(self, driver, seed, machine=None):
        self.driver = driver
        self.header = "seed %d\n" % seed + ("machine %d %d %d\n" % machine if machine else "")
        self.lines = []
        self.ticks = 0

    def key(self, name, real=None, held=()):
        """Presses `name` before the next tick: through window.pokoran.key, or as a real key
        press of the browser (Selenium's key `real`, with the modifiers `held`)."""
        self.lines.append("key %d %s" % (self.ticks + 1, name))
        if real is None:
            self.driver.execute_script("window.pokoran.key(arguments[0])", name)
            return
        actions = ActionChains(self.driver)
        for modifier in held:
            actions.key_down(modifier)
        actions.send_keys(real)
        for modifier in reversed(held):
            actions.key_up(modifier)
        actions.perform()

    def tick(self, count):
        self.driver.execute_script("window.pokoran.tick(arguments[0])", count)
        self.ticks += count

    def tick_until(self, done, limit=2000):
        """Ticks one at a time until `done(trace)` holds."""
        for _ in range(limit):
            if done(self.trace()):
                return
            self.tick(1)
        raise AssertionError("not reached within %d ticks: %s" % (limit, self.trace()))

    def script(self):
        return self.header + "".join(line + "\n" for line in self.lines) + "ticks %d\n" % self.ticks

    def compare(self, what):
        """The picture on screen and the last trace line, against the lab's replay so far."""
        trace, shots = native_replay(lab, self.script(), [self.ticks])
        lines = trace.splitlines()
        assert lines[-1].startswith("end ticks=%d " % self.ticks), (what, lines[-1])
        assert self.trace() == lines[-2], "%s: trace\n page %s\n lab  %s" % (
            what, self.trace(), lines[-2])
        frame = self.driver.execute_script("return window.pokoran.frame()")
        difference = same_picture(frame, shots[self.ticks])
        assert difference is None, "%s: %s" % (what, difference)
        return lines

    def trace(self):
        return self.driver.execute_script("return window.pokoran.trace()")


def field(trace, name):
    return int(re.search(r" %s=(-?\d+)" % name, trace).group(1))


def stored_coins(driver):
    return driver.execute_script("return localStorage.getItem('pokoran.Coin.dat')")


def message(driver):
    dialog = driver.find_element(By.ID, "message")
    if not dialog.get_attribute("open"):
        return None
    return driver.find_element(By.ID, "message-text").text


def close_message(driver):
    driver.find_element(By.CSS_SELECTOR, "#message button").click()
    assert message(driver) is None


def first_visit_and_a_game(driver, address):
    driver.get(address + "?seed=13&manual=1")
    wait_ready(driver)
    # No coin file yet: the desktop's box, and nothing ticks until it is closed.
    assert message(driver) == "ファイルが見つかりません.", message(driver)
    refused = driver.execute_script(
        "try { window.pokoran.tick(1); return 'ticked'; } catch (e) { return e.message; }")
    assert refused == "a message is open", refused
    close_message(driver)

    play = Session(driver, 13)
    play.tick(4)
    assert field(play.trace(), "coins") == 50 and field(play.trace(), "gs") == 2, play.trace()
    for _ in range(5):
        play.key("space")
    play.tick(100)
    play.compare("a game under way")
    play.tick_until(lambda trace: field(trace, "sp") == 0 and field(trace, "gs") == 2)
    play.compare("after the game")

    # The menu and the password screen, by real keys: the page answers them, the browser
    # neither scrolls nor opens its help.
    play.key("f1", Keys.F1)
    play.tick(1)
    assert field(play.trace(), "gs") == 3, play.trace()
    for _ in range(3):
        play.key("down", Keys.ARROW_DOWN)
        play.tick(1)
    play.compare("the menu on its password row")
    link = driver.find_element(By.ID, "ranking")
    assert not link.is_displayed()
    play.key("space", Keys.SPACE)
    play.tick(5)
    play.compare("the password screen")
    coins = field(play.trace(), "pw")
    wanted = urllib.parse.urlsplit(settings["RankingPageAddress"])
    shown = urllib.parse.urlsplit(link.get_attribute("href"))
    assert link.is_displayed()
    assert (shown.scheme, shown.netloc, shown.path) == (wanted.scheme, wanted.netloc, wanted.path)
    assert urllib.parse.parse_qs(shown.query) == {
        "coin": [str(coins)], "pass": [str(pass_number(settings, coins))]}, shown.query
    assert shown.fragment == "entry"
    assert driver.execute_script("return window.scrollY") == 0

    play.key("right+ctrl+shift", Keys.ARROW_RIGHT, (Keys.CONTROL, Keys.SHIFT))
    play.key("space", Keys.SPACE)
    play.tick(2)
    play.compare("back on the menu, the diagnostics overlay on")
    assert not link.is_displayed()

    # Escape: 90 % kept, written as the desktop writes Coin.dat, and the end panel.
    play.key("escape", Keys.ESCAPE)
    trace, _ = native_replay(lab, play.script())
    end = re.search(r"^end ticks=\d+ reason=escape coins=(-?\d+) set=(-?\d+) mode=(-?\d+)"
                    r"(?: password_coins=-?\d+)?$",
                    trace, re.M)
    assert end, trace.splitlines()[-1]
    expected = coin_file_text(settings, *map(int, end.groups()))
    assert stored_coins(driver) == expected, (stored_coins(driver), expected)
    panel = driver.find_element(By.ID, "ended")
    assert panel.is_displayed() and end.group(1) in panel.text, panel.text

    # Play again: a new run reads the coins kept, with no message.
    driver.find_element(By.ID, "again").click()
    assert not panel.is_displayed()
    assert message(driver) is None
    driver.execute_script("window.pokoran.tick(1)")
    trace = driver.execute_script("return window.pokoran.trace()")
    # A machine of 50 coins or fewer is replaced by a new one of 50 in the first tick.
    assert field(trace, "coins") == max(int(end.group(1)), 50), trace


def reload_keeps_the_coins(driver, address):
    driver.get(address + "?seed=5&manual=1&machine=1000,3,5")
    wait_ready(driver)
    assert message(driver) is None
    assert stored_coins(driver) == coin_file_text(settings, 1000, 3, 5)
    driver.execute_script("window.pokoran.tick(3); window.pokoran.key('escape')")
    assert stored_coins(driver) == coin_file_text(settings, 900, 3, 5)

    driver.get(address + "?seed=5&manual=1")
    wait_ready(driver)
    assert message(driver) is None
    driver.execute_script("window.pokoran.tick(1)")
    trace = driver.execute_script("return window.pokoran.trace()")
    assert (field(trace, "coins"), field(trace, "set"), field(trace, "mode")) == (900, 3, 5), trace


def coin_file_moves(driver, address, downloads):
    """Download writes the coins as they stand; a damaged file is refused with the desktop's
    message and changes nothing; a valid one becomes the machine."""
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    driver.get(address + "?seed=5&manual=1&machine=700,2,6")
    wait_ready(driver)
    driver.execute_script("window.pokoran.tick(3); window.pokoran.key('space')")
    driver.find_element(By.ID, "download").click()
    path = os.path.join(downloads, "Coin.dat")
    deadline = time.monotonic() + 20
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.1)
    with open(path, "rb") as downloaded:
        assert downloaded.read() == coin_file_text(settings, 699, 2, 6).encode()

    chooser = driver.find_element(By.ID, "load-file")
    damaged = os.path.join(downloads, "damaged.dat")
    with open(damaged, "wb") as out:
        out.write(b"12x4\r\n3\r\n5\r\n1234\r\n")
    chooser.send_keys(damaged)
    deadline = time.monotonic() + 10
    while message(driver) is None and time.monotonic() < deadline:
        time.sleep(0.05)
    assert message(driver) == "入力値が数値ではありません.", message(driver)
    close_message(driver)
    assert stored_coins(driver) == coin_file_text(settings, 699, 2, 6)
    assert field(driver.execute_script("return window.pokoran.trace()"), "coins") == 699

    foreign = os.path.join(downloads, "foreign.dat")
    with open(foreign, "wb") as out:
        out.write(coin_file_text(settings, 5000, 4, 4).replace("5000", "5001", 1).encode())
    chooser.send_keys(foreign)
    deadline = time.monotonic() + 10
    while message(driver) is None and time.monotonic() < deadline:
        time.sleep(0.05)
    assert message(driver) == "このファイルのコインは使えません", message(driver)
    close_message(driver)
    assert stored_coins(driver) == coin_file_text(settings, 699, 2, 6)

    valid = os.path.join(downloads, "valid.dat")
    with open(valid, "wb") as out:
        out.write(coin_file_text(settings, 4321, 7, 1).encode() + b"a note after the fourth line\r\n")
    chooser.send_keys(valid)
    deadline = time.monotonic() + 10
    while (message(driver) or "").find("4321") < 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    assert "4321" in (message(driver) or ""), message(driver)
    close_message(driver)
    assert stored_coins(driver) == coin_file_text(settings, 4321, 7, 1)
    driver.execute_script("window.pokoran.tick(1)")
    trace = driver.execute_script("return window.pokoran.trace()")
    assert (field(trace, "coins"), field(trace, "set"), field(trace, "mode")) == (4321, 7, 1), trace


def live_page(driver, address):
    """Ticking by itself: frozen without focus; the coins written when the page goes; the
    clips decoded and the first key starting the sound; the sound's switch kept."""
    driver.get(address + "?seed=5&machine=1000,3,5")
    wait_ready(driver)
    stats = lambda: driver.execute_script("return window.pokoran.stats()")
    wait_for(lambda: stats()["ticks"] > 10, "the page does not tick by itself")
    assert stats()["clipsDecoded"] == 11, stats()
    driver.execute_script("window.dispatchEvent(new Event('blur'))")
    frozen = stats()["ticks"]
    time.sleep(0.5)
    assert stats()["ticks"] == frozen, "the page ticks without focus"
    driver.execute_script("window.dispatchEvent(new Event('focus'))")
    wait_for(lambda: stats()["ticks"] > frozen, "the page does not tick again with focus")

    ActionChains(driver).send_keys(Keys.SPACE).perform()
    wait_for(lambda: stats()["clipsStarted"] >= 1, "no clip started: %s" % stats())
    coins = field(driver.execute_script("return window.pokoran.trace()"), "coins")
    assert coins == 999, coins
    driver.find_element(By.ID, "mute").click()
    assert driver.find_element(By.ID, "mute").get_attribute("aria-pressed") == "true"

    # Leaving the page writes the coins as they stand, as closing the desktop's window does.
    driver.get(address + "?seed=5&manual=1")
    wait_ready(driver)
    assert stored_coins(driver) == coin_file_text(settings, 999, 3, 5), stored_coins(driver)
    assert driver.find_element(By.ID, "mute").get_attribute("aria-pressed") == "true"
    problems = console_problems(driver)
    assert not problems, problems


def wait_for(condition, failure, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, failure
        time.sleep(0.05)


def main():
    with static_server(site) as address:
        with browser() as driver:
            first_visit_and_a_game(driver, address)
            problems = console_problems(driver)
            assert not problems, problems
        with browser() as driver:
            live_page(driver, address)
        with browser() as driver:
            reload_keeps_the_coins(driver, address)
        with browser() as driver, tempfile.TemporaryDirectory() as downloads:
            coin_file_moves(driver, address, downloads)
    print("web page: first visit, a game, menu, password, quit, reload and coin files as the "
          "desktop's")


main()
