/* An X clipboard owner that the paste test steers: it offers one target and
 * sends its value whole or in pieces (INCR) of a size it is told, or hangs,
 * or never stops sending.
 *
 *   kv-clipboard-owner [--primary] [--piece BYTES] [--silent | --mute | --endless] TARGET FILE
 *
 * --piece: values larger than BYTES go in pieces of BYTES (default: whole).
 * --silent: names its target when asked (TARGETS), refuses others, and never
 * sends it.
 * --mute: answers no request at all, not even TARGETS, as a program that
 * hangs while it holds the selection.
 * --endless: sends FILE's bytes as pieces, over and over, never the last one.
 * Prints "owned" once the selection is its own and "sent N" on standard error
 * each time a transfer ends, and with KV_OWNER_LOG set each request (target,
 * requestor window, property); exits when another owner takes the selection. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_TRANSFERS 16

struct transfer {
  Window requestor;
  Atom property;
  Atom type;
  size_t offset;
  int active;
};

static struct transfer transfers[MAX_TRANSFERS];
static unsigned char* value;
static size_t value_size;
static size_t piece;
static int endless;

/* A requestor that went away mid-transfer: its transfer is dropped. */
static int on_error(Display* display, XErrorEvent* error) {
  (void)display;
  for (int i = 0; i < MAX_TRANSFERS; ++i) {
    if (transfers[i].active && transfers[i].requestor == error->resourceid) transfers[i].active = 0;
  }
  return 0;
}

static void read_file(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    perror(path);
    exit(2);
  }
  size_t capacity = 1 << 16;
  value = malloc(capacity);
  for (;;) {
    if (value_size == capacity) value = realloc(value, capacity *= 2);
    size_t got = fread(value + value_size, 1, capacity - value_size, file);
    if (got == 0) break;
    value_size += got;
  }
  fclose(file);
}

static void send_piece(Display* display, struct transfer* t) {
  size_t size = piece;
  const unsigned char* data = value;
  if (endless) {
    if (size > value_size) size = value_size;
  } else {
    if (t->offset >= value_size) {
      size = 0;
      t->active = 0;
      fprintf(stderr, "sent %zu\n", value_size);
    } else if (size > value_size - t->offset) {
      size = value_size - t->offset;
    }
    data = value + t->offset;
    t->offset += size;
  }
  XChangeProperty(display, t->requestor, t->property, t->type, 8, PropModeReplace, data, (int)size);
  XFlush(display);
}

static void answer(Display* display, const XSelectionRequestEvent* request, Atom target) {
  Atom targets_atom = XInternAtom(display, "TARGETS", False);
  Atom incr = XInternAtom(display, "INCR", False);
  Atom property = request->property != None ? request->property : request->target;
  /* TEXT is answered in the encoding used, as ICCCM has it. */
  Atom type = target == XInternAtom(display, "TEXT", False) ? XA_STRING : target;
  XSelectionEvent reply = {.type = SelectionNotify,
                           .display = display,
                           .requestor = request->requestor,
                           .selection = request->selection,
                           .target = request->target,
                           .property = property,
                           .time = request->time};
  if (request->target == targets_atom) {
    Atom offered[] = {targets_atom, target};
    XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                    (unsigned char*)offered, 2);
  } else if (request->target != target) {
    reply.property = None;
  } else if (!endless && (piece == 0 || value_size <= piece)) {
    XChangeProperty(display, request->requestor, property, type, 8, PropModeReplace, value,
                    (int)value_size);
    fprintf(stderr, "sent %zu\n", value_size);
  } else {
    struct transfer* t = NULL;
    for (int i = 0; i < MAX_TRANSFERS && !t; ++i) {
      if (!transfers[i].active) t = &transfers[i];
    }
    if (!t) {
      reply.property = None;
    } else {
      *t = (struct transfer){request->requestor, property, type, 0, 1};
      XSelectInput(display, request->requestor, PropertyChangeMask);
      long announced = (long)value_size; /* a lower bound when endless */
      XChangeProperty(display, request->requestor, property, incr, 32, PropModeReplace,
                      (unsigned char*)&announced, 1);
    }
  }
  XSendEvent(display, request->requestor, False, NoEventMask, (XEvent*)&reply);
  XFlush(display);
}

int main(int argc, char** argv) {
  int primary = 0, silent = 0, mute = 0, i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    if (strcmp(argv[i], "--primary") == 0) {
      primary = 1;
    } else if (strcmp(argv[i], "--silent") == 0) {
      silent = 1;
    } else if (strcmp(argv[i], "--mute") == 0) {
      mute = 1;
    } else if (strcmp(argv[i], "--endless") == 0) {
      endless = 1;
    } else if (strcmp(argv[i], "--piece") == 0 && i + 1 < argc) {
      piece = strtoul(argv[++i], NULL, 10);
    } else {
      i = argc;
    }
  }
  if (argc - i != 2) {
    fprintf(stderr,
            "usage: %s [--primary] [--piece BYTES] [--silent | --mute | --endless] TARGET FILE\n",
            argv[0]);
    return 2;
  }
  read_file(argv[i + 1]);
  if (endless && piece == 0) piece = 65536;

  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  XSetErrorHandler(on_error);
  Atom selection = primary ? XA_PRIMARY : XInternAtom(display, "CLIPBOARD", False);
  Atom target = XInternAtom(display, argv[i], False);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, selection, window, CurrentTime);
  if (XGetSelectionOwner(display, selection) != window) return 1;
  printf("owned\n");
  fflush(stdout);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) return 0;
    if (event.type == SelectionRequest && getenv("KV_OWNER_LOG")) {
      const XSelectionRequestEvent* request = &event.xselectionrequest;
      char* name = XGetAtomName(display, request->target);
      char* property = request->property != None ? XGetAtomName(display, request->property) : NULL;
      fprintf(stderr, "request %s requestor 0x%lx property %s\n", name, request->requestor,
              property ? property : "None");
      XFree(name);
      if (property) XFree(property);
    }
    if (event.type == SelectionRequest && !mute &&
        (!silent || event.xselectionrequest.target != target)) {
      answer(display, &event.xselectionrequest, target);
    }
    if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
      for (int t = 0; t < MAX_TRANSFERS; ++t) {
        if (transfers[t].active && transfers[t].requestor == event.xproperty.window &&
            transfers[t].property == event.xproperty.atom) {
          send_piece(display, &transfers[t]);
        }
      }
    }
  }
}
