#pragma once
// The commands of pokoran-ranking, each with its own options and usage text.

namespace pokoran::ranking {

int ServeCommand(int argc, char** argv);    // the ranking page
int ListCommand(int argc, char** argv);     // every entry
int RemoveCommand(int argc, char** argv);   // one entry, or a verified run, removed
int ApproveCommand(int argc, char** argv);  // a held verified run shown
int ExportCommand(int argc, char** argv);   // every entry as CSV
int PassCommand(int argc, char** argv);     // the PASS for a coin count

}  // namespace pokoran::ranking
