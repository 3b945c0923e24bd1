// The Linux backend: GtkApplication, its windows and their web views.
#pragma once

#include <memory>

#include "shell/backend.h"
#include "shell/desktop/file_headers.h"

namespace kv::gtk {

// `headers`: the first lines of the files the program keeps in its data
// folder, in its own name.
std::unique_ptr<Backend> make_gtk_backend(FileHeaders headers);

}  // namespace kv::gtk
