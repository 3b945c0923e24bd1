// Variables the program sets for its own sake (a renderer choice for the
// toolkit and the web processes) must not reach the programs it starts for
// the user: a browser opened through xdg-open would run with the program's
// renderer instead of its own. Such variables are set here, which remembers
// the user's value, and programs are started with the user's environment.
#pragma once

#include <string>
#include <vector>

namespace kv {

// Sets `name` in this process's environment, remembering the value it had
// before the first such call (or that it had none). Call while the process
// has one thread: setenv is not safe against concurrent getenv.
void set_for_this_process(const std::string& name, const std::string& value);

// This process's environment ("NAME=value" entries) with every variable
// set through set_for_this_process() back at the user's value, or left out
// where the user had none. Build it before fork: a child of a threaded
// process may not allocate.
std::vector<std::string> environment_for_children();

// Pointers into `entries`, null-terminated, as exec takes them.
std::vector<char*> exec_environment(std::vector<std::string>& entries);

}  // namespace kv
