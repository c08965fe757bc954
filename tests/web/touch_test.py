#!/usr/bin/python3
"""The page on a phone, in headless Chromium emulating a touch screen: at 390 x 844 and 844 x 390
everything fits without scrolling, the buttons under the picture, or beside it on its side (the
portrait picture is kept as SCREENSHOT); over seventeen screens of phones, tablets and laptops
at their pixel ratios, each game pixel a whole square of device pixels, the canvas as many
pixels as it shows, placed on whole device pixels; the touch buttons play the game as its keys
do, named for what they do on the screen showing, 終了 asking once; the full-screen button
switches the page and writes the coins, as Alt+F2 does on the desktop.
Usage: touch_test.py SITE LAB SCREENSHOT"""

import re
import sys
import time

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
    backing: [document.getElementById('screen').width, document.getElementById('screen').height],
    ratio: devicePixelRatio,
    pad: visible(document.getElementById('pad')),
    padHeights: [...document.querySelectorAll('#pad button')].map((b) => box(b).height),
    padTop: Math.min(...[...document.querySelectorAll('#pad button')].map((b) => box(b).top)),
    padLeft: Math.min(...[...document.querySelectorAll('#pad button')].map((b) => box(b).left)),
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
    factor = whole_factor(layout)
    if width > height:
        assert left + shown_width <= layout["padLeft"], "the buttons are not beside the picture"
        # The largest whole factor within the height.
        assert (factor + 1) * 240 > height * layout["ratio"], layout
    else:
        assert top + shown_height <= layout["padTop"], "the buttons are not under the picture"
        assert (factor + 1) * 320 > width * layout["ratio"], layout
    assert layout["lowest"] <= height and layout["rightmost"] <= width, layout
    assert min(layout["padHeights"]) >= 48, "touch buttons too small: %s" % layout["padHeights"]
    return layout


def whole_factor(layout):
    """Device pixels a game pixel: a whole number, the canvas as many pixels as it shows, its
    corner on a whole device pixel."""
    ratio = layout["ratio"]
    left, top, width, height = (value * ratio for value in layout["canvas"])
    factor = round(width / 320)
    assert factor >= 1, layout
    for value, wanted in ((width, 320 * factor), (height, 240 * factor), (left, round(left)),
                          (top, round(top))):
        # Layout keeps sizes in 64ths of a CSS pixel: within that, the box is on the grid.
        assert abs(value - wanted) <= ratio / 64 + 0.001, (value, wanted, layout)
    assert layout["backing"] == [320 * factor, 240 * factor], layout
    return factor


# Phones upright and on their side, tablets and laptops (one at 125 % scaling): CSS size and
# pixel ratio.
SCREENS = [(390, 844, 3), (844, 390, 3), (360, 800, 3), (800, 360, 3), (412, 915, 2.625),
           (915, 412, 2.625), (375, 667, 2), (667, 375, 2), (414, 896, 2), (393, 873, 2.75),
           (768, 1024, 2), (1024, 768, 2), (820, 1180, 2), (1536, 864, 1.25), (1280, 720, 1.5),
           (1366, 768, 1), (1920, 1080, 1)]


def crisp_everywhere(driver, address):
    for width, height, ratio in SCREENS:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": ratio,
            "mobile": width < 1000 or height < 1000})
        driver.get(address + "?seed=13&manual=1&machine=1000,3,5")
        wait_ready(driver)
        driver.execute_script("window.pokoran.tick(3)")
        layout = driver.execute_script(LAYOUT)
        assert not layout["scrolls"], (width, height, ratio, layout)
        whole_factor(layout)
        # A frame of 320 x 240 still comes out of the testing face whatever the enlargement.
        assert driver.execute_script(
            "return window.pokoran.frame().length") > 1000, (width, height)


def touch(driver, key):
    driver.find_element(By.CSS_SELECTOR, "#pad button[data-key=%s]" % key).click()
    return driver.execute_script("return window.pokoran.trace()")


def pad_labels(driver):
    """Each pad button's label and whether its key does anything on the screen showing."""
    return {button.get_attribute("data-key"): (
                button.find_element(By.TAG_NAME, "span").text,
                button.get_attribute("aria-disabled") != "true")
            for button in driver.find_elements(By.CSS_SELECTOR, "#pad button")}


def wait_for_message(driver, seconds=10):
    deadline = time.monotonic() + seconds
    while not driver.find_element(By.ID, "message").get_attribute("open"):
        assert time.monotonic() < deadline, "no message"
        time.sleep(0.05)


def main():
    with static_server(site) as address:
        with browser(390, 844, phone=True) as driver:
            driver.get(address + "?seed=13&manual=1&machine=1000,3,5")
            wait_ready(driver)
            driver.execute_script("window.pokoran.tick(3)")
            check_layout(driver, 390, 844)
            driver.save_screenshot(screenshot)

            trace = touch(driver, "space")
            assert (field(trace, "coins"), field(trace, "bet")) == (999, 1), trace
            for _ in range(3):
                touch(driver, "space")
            # The full-screen button in the place of Alt+F2: the page goes full screen and the
            # coins are written as they stand.
            driver.find_element(By.ID, "full-screen").click()
            assert driver.execute_script("return document.fullscreenElement !== null")
            stored = driver.execute_script("return localStorage.getItem('pokoran.testing.Coin.dat')")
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
            assert pad_labels(driver)["space"] == ("ベット", True), pad_labels(driver)
            trace = touch(driver, "f1")
            assert field(trace, "gs") == 3, trace
            driver.execute_script("window.pokoran.tick(1)")
            # On the menu the pad says what its keys do there; those that do nothing are dimmed.
            labels = pad_labels(driver)
            assert labels["space"] == ("実行", True) and labels["enter"][1] is False, labels
            assert field(touch(driver, "down"), "cur") == 1
            assert field(touch(driver, "up"), "cur") == 0
            coins = field(trace, "coins")
            # 終了 asks once; "続ける" keeps playing.
            touch(driver, "escape")
            wait_for_message(driver)
            driver.find_element(By.CSS_SELECTOR, "#message button[value=play]").click()
            assert not driver.find_element(By.ID, "ended").is_displayed()
            touch(driver, "escape")
            wait_for_message(driver)
            driver.find_element(By.CSS_SELECTOR, "#message button[value=quit]").click()
            assert driver.find_element(By.ID, "ended").is_displayed()
            stored = driver.execute_script("return localStorage.getItem('pokoran.testing.Coin.dat')")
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
        with browser(800, 600) as driver:
            crisp_everywhere(driver, address)
    print("web touch: phone layouts fit, touch and full-screen buttons work; screenshot",
          screenshot)


main()
