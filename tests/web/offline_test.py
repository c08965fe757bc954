#!/usr/bin/python3
"""The installable page and its offline copy, in headless Chromium on a copy of the site: the
manifest makes it installable (no installability errors); once loaded it is controlled by its
worker; a rebuilt site's worker waits and the page says "新しい版があります", whose button reloads
into the new build; a server that accepts and then stalls gets the copy within seconds.
Usage: offline_test.py SITE"""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from selenium.webdriver.common.by import By

from web_browser import WEB_SERVE, browser, console_problems, free_port, wait_ready, \
    wait_until_serving

site = sys.argv[1]
PAGE = "?seed=3&manual=1&machine=1000,3,5"


def serve(directory, port):
    server = subprocess.Popen(["/usr/bin/python3", WEB_SERVE, directory, str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until_serving("http://127.0.0.1:%d/" % port, server, 20,
                       lambda: "web-serve did not start")
    return server


def wait_for(condition, failure, seconds=15):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, failure
        time.sleep(0.1)


def controlled(driver):
    return driver.execute_script("return navigator.serviceWorker.controller !== null")


def cache_names(driver):
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; caches.keys().then(done);")


class Staller:
    """A server on `port` that accepts connections and never answers."""

    def __init__(self, port):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(16)
        self.held = []
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def accept(self):
        try:
            while True:
                connection, _ = self.listener.accept()
                self.held.append(connection)
        except OSError:
            pass

    def close(self):
        self.listener.close()
        for connection in self.held:
            connection.close()


def main():
    with tempfile.TemporaryDirectory() as copy:
        shutil.copytree(site, copy, dirs_exist_ok=True)
        port = free_port()
        address = "http://127.0.0.1:%d/" % port
        server = serve(copy, port)
        try:
            with browser() as driver:
                driver.get(address + PAGE)
                wait_ready(driver)
                wait_for(lambda: controlled(driver), "the worker does not control the page")
                errors = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})
                assert errors["installabilityErrors"] == [], errors
                manifest = driver.execute_cdp_cmd("Page.getAppManifest", {})
                assert not manifest.get("errors"), manifest
                first = cache_names(driver)
                assert len(first) == 1, first

                # A rebuilt site: its worker waits for the page's word.
                worker = os.path.join(copy, "sw.js")
                with open(worker, encoding="utf-8") as text:
                    source = text.read()
                source = re.sub(r"const CacheName = 'pokoran-([0-9a-f]+)';",
                                r"const CacheName = 'pokoran-\g<1>0';", source)
                with open(worker, "w", encoding="utf-8") as text:
                    text.write(source)
                for ending in (".gz", ".br"):
                    if os.path.exists(worker + ending):
                        os.remove(worker + ending)
                driver.get(address + PAGE)
                wait_ready(driver)
                notice = driver.find_element(By.ID, "new-version")
                wait_for(notice.is_displayed, "no word of the new version")
                assert "新しい版があります" in notice.text, notice.text
                assert cache_names(driver) != [] and first[0] in cache_names(driver)
                driver.find_element(By.ID, "reload").click()
                wait_for(lambda: first[0] not in cache_names(driver), "the old copy stays")
                wait_ready(driver)
                assert not driver.find_element(By.ID, "new-version").is_displayed()

                # A network that accepts and stalls: the copy within the deadline.
                server.terminate()
                server.wait(timeout=10)
                staller = Staller(port)
                try:
                    started = time.monotonic()
                    driver.get(address + PAGE)
                    wait_ready(driver)
                    seconds = time.monotonic() - started
                    assert seconds < 10, "the copy took %.1f s" % seconds
                    driver.execute_script("window.pokoran.tick(5)")
                finally:
                    staller.close()
                problems = [p for p in console_problems(driver)
                            if "ERR_" not in p and "Failed to fetch" not in p]
                assert not problems, problems
        finally:
            if server.poll() is None:
                server.terminate()
                server.wait(timeout=10)
    print("web offline: installable, controlled by its worker, a new build announced and "
          "taken on the word, a stalled network answered from the copy in %.1f s" % seconds)


main()
