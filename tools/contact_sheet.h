#pragma once

namespace pokoran::lab {

// `pokoran-lab contact-sheet FILE.png`: two play frames (normal and flashing board) drawn by
// the game's own screens, and every pattern of the three pictures enlarged, in one PNG for
// reviewing the art. Returns the exit status.
int ContactSheetCommand(int argc, char** argv);

}  // namespace pokoran::lab
