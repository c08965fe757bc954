#!/usr/bin/python3
"""The page on a phone, in headless Chromium emulating a touch screen: at 390 x 844 and 844 x 390
the picture fills the width it has and everything fits without scrolling (the portrait picture is
kept as SCREENSHOT); the touch buttons play the game as its keys do; the full-screen button
switches the page and writes the coins, as Alt+F2 does on the desktop.
Usage: touch_test.py SITE LAB SCREENSHOT"""

import re
import sys

from selenium.webdriver.common.by import By

from web_browser import browser, build_settings, coin_file_text, static_server, wait_ready

site, lab, screenshot = sys.argv[1:4]
settings = build_settings(lab)

LAYOUT = """
const box = (element) => element.getBoundingClientRect();
const visible = (element) => getComputedStyle(element).display !== 'none';
const canvas = box(document.getElementById('screen'));
const buttons = [...document.querySelectorAll('#pad button, #bar button')].map(box);
return {
    width: innerWidth, height: innerHeight,
    scrolls: document.documentElement.scrollHeight > innerHeight ||
             document.documentElement.scrollWidth > innerWidth,
    canvas: [canvas.left, canvas.top, canvas.width, canvas.height],
    pad: visible(document.getElementById('pad')),
    padHeights: [...document.querySelectorAll('#pad button')].map((b) => box(b).height),
    padTop: Math.min(...[...document.querySelectorAll('#pad button')].map((b) => box(b).top)),
    lowest: Math.max(...buttons.map((b) => b.bottom)),
    rightmost: Math.max(...buttons.map((b) => b.right)),
};
"""


def field(trace, name):
    return int(re.search(r" %s=(-?\d+)" % name, trace).group(1))


def check_layout(driver, width, height):
    layout = driver.execute_script(LAYOUT)
    assert (layout["width"], layout["height"]) == (width, height), layout
    assert not layout["scrolls"], layout
    assert layout["pad"], "no touch buttons at %dx%d" % (width, height)
    left, top, shown_width, shown_height = layout["canvas"]
    # The picture keeps its shape and takes all the width, or all the height the buttons leave.
    assert abs(shown_width * 3 - shown_height * 4) <= 4, layout
    assert shown_width >= width - 1 or layout["padTop"] - (top + shown_height) < 40, layout
    assert top + shown_height <= layout["padTop"], "the buttons are not under the picture"
    assert layout["lowest"] <= height and layout["rightmost"] <= width, layout
    assert min(layout["padHeights"]) >= 48, "touch buttons too small: %s" % layout["padHeights"]
    return layout


def touch(driver, key):
    driver.find_element(By.CSS_SELECTOR, "#pad button[data-key=%s]" % key).click()
    return driver.execute_script("return window.pokoran.trace()")


def main():
    with static_server(site) as address:
        with browser(390, 844, phone=True) as driver:
            driver.get(address + "?seed=13&manual=1&machine=1000,3,5")
            wait_ready(driver)
            driver.execute_script("window.pokoran.tick(3)")
            layout = check_layout(driver, 390, 844)
            assert layout["canvas"][2] == 390, "the picture does not fill the width: %s" % layout
            driver.save_screenshot(screenshot)

            trace = touch(driver, "space")
            assert (field(trace, "coins"), field(trace, "bet")) == (999, 1), trace
            for _ in range(3):
                touch(driver, "space")
            # The full-screen button in the place of Alt+F2: the page goes full screen and the
            # coins are written as they stand.
            driver.find_element(By.ID, "full-screen").click()
            assert driver.execute_script("return document.fullscreenElement !== null")
            stored = driver.execute_script("return localStorage.getItem('pokoran.Coin.dat')")
            assert stored == coin_file_text(settings, 996, 3, 5), stored
            driver.find_element(By.ID, "full-screen").click()
            assert driver.execute_script("return document.fullscreenElement === null")

            trace = touch(driver, "enter")
            assert field(trace, "sp") != 0 and field(trace, "coins") == 996, trace
            for _ in range(1000):
                driver.execute_script("window.pokoran.tick(10)")
                trace = driver.execute_script("return window.pokoran.trace()")
                if field(trace, "sp") == 0 and field(trace, "gs") == 2:
                    break
            trace = touch(driver, "f1")
            assert field(trace, "gs") == 3, trace
            assert field(touch(driver, "down"), "cur") == 1
            assert field(touch(driver, "up"), "cur") == 0
            coins = field(trace, "coins")
            touch(driver, "escape")
            assert driver.find_element(By.ID, "ended").is_displayed()
            stored = driver.execute_script("return localStorage.getItem('pokoran.Coin.dat')")
            whole, tenths = divmod(9 * coins, 10)
            kept = whole + (1 if tenths > 5 or (tenths == 5 and whole % 2 == 1) else 0)
            assert stored == coin_file_text(settings, kept, field(trace, "set"),
                                            field(trace, "mode")), (trace, stored)

        with browser(844, 390, phone=True) as driver:
            driver.get(address + "?seed=13&manual=1&machine=1000,3,5")
            wait_ready(driver)
            driver.execute_script("window.pokoran.tick(3)")
            check_layout(driver, 844, 390)
            driver.save_screenshot(screenshot.replace(".png", "-landscape.png"))
    print("web touch: phone layouts fit, touch and full-screen buttons work; screenshot",
          screenshot)


main()
