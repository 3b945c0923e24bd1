// The Linux backend: GtkApplication, its windows and their web views.
#pragma once

#include <memory>

#include "shell/backend.h"

namespace kv::gtk {

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace kv::gtk
