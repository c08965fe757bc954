#!/usr/bin/python3
"""Every replay script under tests/data run by the page's own module (window.pokoran.replay) in
headless Chromium: the trace byte for byte and every shot pixel for pixel what `pokoran-lab
replay SCRIPT --trace --shot T FILE...` gives. A script that does not read gets the lab's
message. Usage: replay_test.py SITE LAB DATA_DIR"""

import glob
import os
import re
import sys

from web_browser import (browser, call_async, native_replay, same_picture, static_server,
                         wait_ready)

site, lab, data = sys.argv[1:4]

# Pictures asked of each script: spread over the run, around each key, and the last tick.
SHOTS_PER_SCRIPT = 10


def shot_ticks(script, ticks):
    keys = sorted({int(tick) for tick in re.findall(r"^key (\d+) ", script, re.M)})
    asked = {ticks}
    asked.update(min(key + 1, ticks) for key in keys)
    step = max(1, ticks // SHOTS_PER_SCRIPT)
    asked.update(range(step, ticks, step))
    return sorted(tick for tick in asked if tick <= ticks)


def main():
    scripts = sorted(glob.glob(os.path.join(data, "*.replay")))
    assert scripts, "no replay scripts in " + data
    with static_server(site) as address, browser() as driver:
        driver.get(address + "?seed=1&manual=1")
        wait_ready(driver)
        compared = 0
        for path in scripts:
            name = os.path.basename(path)
            with open(path, encoding="utf-8") as text:
                script = text.read()
            # Pictures up to the tick the run ends after (an Escape may end it early).
            ticks_run = int(re.search(r"^end ticks=(\d+) ", native_replay(lab, script)[0],
                                      re.M).group(1))
            ticks = shot_ticks(script, ticks_run)
            native_trace, native_shots = native_replay(lab, script, ticks)
            web = call_async(driver, "window.pokoran.replay(args[0], args[1])", script, ticks)
            assert "error" not in web, (name, web)
            assert web["trace"] == native_trace, name + ": the traces differ"
            assert web["warnings"] == "", (name, web["warnings"])
            for tick, picture in zip(ticks, web["shots"]):
                assert picture is not None, "%s: no shot at tick %d" % (name, tick)
                difference = same_picture(picture, native_shots[tick])
                assert difference is None, "%s, tick %d: %s" % (name, tick, difference)
                compared += 1

        # A tick the run never reaches has no shot and is reported as the lab reports it.
        short = call_async(driver, "window.pokoran.replay(args[0], [3, 9])",
                           "seed 1\nticks 5\nkey 7 space\n")
        assert short["shots"][0] is not None and short["shots"][1] is None, short["shots"]
        assert "line 3: key for tick 7 comes after the last tick" in short["warnings"], short
        assert "--shot 9: the run ended after tick 5" in short["warnings"], short

        # A script that does not read: the lab's message, and the page goes on.
        bad = call_async(driver, "window.pokoran.replay(args[0], [])", "seed 1\nkey 2 jump\nticks 4\n")
        assert bad == {"error": "line 2: unknown key 'jump' (space, enter, f1, f2, up, down, "
                                "right, escape)"}, bad
        again = call_async(driver, "window.pokoran.replay(args[0], [])", "seed 1\nticks 2\n")
        assert again["trace"] == native_replay(lab, "seed 1\nticks 2\n")[0]
    print("web replays: %d scripts, %d shots, traces and pictures as the lab's" %
          (len(scripts), compared))


main()
