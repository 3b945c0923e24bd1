// Drops on a page, given to it as a browser gives them: files in the drop
// event's dataTransfer, links and text as the engine hands them, and never
// a load of what was dropped.
//
// The engine takes drags itself and gives the page dragenter, dragover and
// drop with the text, HTML and links of the drop; it inserts text dropped
// into a field. Of files it gives none (WebKitGTK lists a file drop as an
// empty address list), and a drop that nothing on the page takes, a file's
// or a link's, it loads in the view, throwing the page away.
//
// A script in a world pages cannot reach therefore
//  - listens last to dragover and drop in every frame: one that the page
//    left alone, outside a field, is refused there, so that the engine
//    loads nothing and the drag's source hears that nothing took it;
//  - holds back, in the top frame, a trusted drop that carries files, and
//    asks this side for them. This side has read the drag's file list from
//    the toolkit as the drag entered the view, for a drag of another
//    program only: the page's own drags hold no files, as in a browser. It
//    hands the files to a file input that the script made, as a file
//    chooser would, and the script gives the page the drop event with that
//    input's files.
// The engine reads such files when the page reads them, as it does a
// chosen file's: the program holds none of their bytes, whatever their
// size. Each drop's files are handed once, to the page they were dropped
// on, and only to the script's own file input (what the script asked for,
// while it asked).
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"

namespace kv::gtk {

// The local paths of a toolkit file list (a GdkFileList value); a file
// without one (an address of another kind) is left out.
std::vector<std::string> local_paths(const GValue* value);

class DroppedFiles {
 public:
  // `window_takes_drags` says whether a file drag is the window's (its page
  // hears it as window events) rather than the page's.
  DroppedFiles(WebKitWebView* view, std::function<bool()> window_takes_drags);
  ~DroppedFiles();
  DroppedFiles(const DroppedFiles&) = delete;
  DroppedFiles& operator=(const DroppedFiles&) = delete;

  // A load the window never makes: a file's address, which only a drop
  // asks for (the service's pages cannot load one).
  static bool refuses_load(const char* uri);

 private:
  struct Read;
  struct Reply;

  static void on_drag_entered(GtkDropControllerMotion*, double, double, gpointer self);
  static void on_files_read(GObject* drop, GAsyncResult* result, gpointer read);
  static gboolean on_read_too_long(gpointer self);
  static gboolean on_drop(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static void on_picked(GObject* view, GAsyncResult* result, gpointer self);
  // Forgets the drag's files and answers a drop still waiting for them
  // with none.
  void forget();
  // Answers the waiting drop with the files read, and hands them over.
  void answer();
  void tell_script(const char* call);

  WebKitWebView* view_;
  std::function<bool()> window_takes_drags_;
  std::vector<SignalConnection> signals_;
  // The drag over the view (another program's) and its files, once read.
  GObjectPtr<GdkDrop> drop_;
  GObjectPtr<GCancellable> reading_;
  bool read_ = false;
  std::vector<std::string> paths_;
  bool script_expects_ = false;
  // The page's drop waiting for the files to be read.
  std::unique_ptr<Reply> waiting_;
  SourceId read_wait_;
  // The files the script's file input is being handed, while it asks.
  std::vector<std::string> picking_;
  bool pick_under_way_ = false;
  GObjectPtr<GCancellable> pick_;
};

}  // namespace kv::gtk
