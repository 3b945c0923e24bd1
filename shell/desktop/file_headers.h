// The first line of each file the desktop features keep in the program's
// data folder: a word for the program that wrote it and the format's
// version. The program names itself (app/); the files on users' disks carry
// these lines, so a program keeps its own for good.
#pragma once

#include <string>

namespace kv {

struct FileHeaders {
  std::string notification_decisions;  // the answers to "show notifications?"
  std::string spelling_choice;         // the choice made in Edit ▸ Spelling
};

}  // namespace kv
