// A drag source for the GUI tests, as a file manager offers a file: a small window whose drag
// carries text/uri-list of the one path it was given. It tells on stdout what became of the drag,
// one line each, for the test to wait on.
//
// Usage: file_drag_source PATH
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>

namespace {

const char* uri = nullptr;

void Tell(const char* what) {
  printf("%s\n", what);
  fflush(stdout);
}

void OnAction(GdkDragContext* context, GdkDragAction, gpointer) {
  // The window under the pointer said it takes the drop.
  if (gdk_drag_context_get_selected_action(context) != 0) Tell("drop accepted");
}

// The window under the pointer answers each position the drag sends with an XdndStatus message;
// one without its accept bit refuses the drop there. GDK takes those answers before any filter of
// ours, so the source reads them as Xlib converts them.
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent plain_client_message = nullptr;
Atom xdnd_status = None;

Bool OnClientMessage(Display* display, XEvent* event, xEvent* wire) {
  const Bool kept = plain_client_message(display, event, wire);
  if (kept && event->xclient.message_type == xdnd_status && (event->xclient.data.l[1] & 1) == 0)
    Tell("drop refused");
  return kept;
}

void OnBegin(GtkWidget*, GdkDragContext* context, gpointer) {
  g_signal_connect(context, "action-changed", G_CALLBACK(OnAction), nullptr);
  Tell("drag begun");
}

void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const gchar* uris[] = {uri, nullptr};
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
  Tell("data given");
}

// Released where no window took the drop.
gboolean OnFailed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
  Tell("drag failed");
  return FALSE;
}

void OnEnd(GtkWidget*, GdkDragContext*, gpointer) { Tell("drag ended"); }

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer) {
  Tell("ready");
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !g_path_is_absolute(argv[1])) {
    fprintf(stderr, "usage: file_drag_source ABSOLUTE-PATH\n");
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "file_drag_source: no X display\n");
    return 1;
  }
  // The path need not exist: a refused drop (too long a path) is a case of its own.
  uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (!uri) {
    fprintf(stderr, "file_drag_source: no URI for %s\n", argv[1]);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "file drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 80, 80);
  gtk_window_move(GTK_WINDOW(window), 10, 10);
  GtkWidget* source = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), source);
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(source);
  g_signal_connect(source, "drag-begin", G_CALLBACK(OnBegin), nullptr);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(OnDataGet), nullptr);
  g_signal_connect(source, "drag-failed", G_CALLBACK(OnFailed), nullptr);
  g_signal_connect(source, "drag-end", G_CALLBACK(OnEnd), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  Display* x_display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  xdnd_status = XInternAtom(x_display, "XdndStatus", False);
  plain_client_message = XESetWireToEvent(x_display, ClientMessage, OnClientMessage);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
