#pragma once

namespace pokoran::lab {

// `pokoran-lab verify RUN [--real-time-factor F] [--luck]`: the ranking service's checks of a
// run file; returns the exit status (0 when every segment holds).
int VerifyCommand(int argc, char** argv);

}  // namespace pokoran::lab
