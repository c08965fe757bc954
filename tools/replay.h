#pragma once

#include "replay/replay_run.h"

namespace pokoran::lab {

// `pokoran-lab replay SCRIPT [--trace] [--shot TICK FILE.png]... [--frames DIR]`; returns the
// exit status.
int ReplayCommand(int argc, char** argv);

}  // namespace pokoran::lab
