// GTK 3 window backend (X11): native windows, input turned into messages, menus, boxes and file choosers.
//
// Sections, in order:
//   Native record          the GTK widgets behind one window
//   Input translation      GDK key and button states, virtual keys, menu labels
//   Signal handlers        drawing, mouse, keys, closing, window state, menus, child controls,
//                          the desktop, the wake-up descriptor and timeouts
//   GtkPlatform            the backend: waiting, native windows and their placement, titles,
//                          menus, controls and fonts, the desktop and monitors, message boxes,
//                          file choosers, pop-up menus, frame margins
//   X errors and start-up  the X error trap and NewGtkPlatform
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "WinGuiInternal.h"

namespace wingui {

namespace {

struct Native {
  GtkWidget* toplevel = nullptr;  // top-level windows
  GtkWidget* box = nullptr;
  GtkWidget* menubar = nullptr;
  GtkWidget* overlay = nullptr;
  GtkWidget* fixed = nullptr;  // holds child windows
  GtkWidget* area = nullptr;   // client area drawn from the surface
  GtkWidget* widget = nullptr; // child windows: the widget placed in the parent
  GtkWidget* label = nullptr;  // static controls
  bool updating = false;       // program changes do not notify
  size_t rows_shown = 0;       // drop-down lists: rows given to GTK so far
  GtkCssProvider* colors = nullptr;  // static controls: the colours their parent gave them
  std::string colors_css;
};

Native* N(Window* w) { return (Native*)w->native; }

HWND HandleOf(GtkWidget* widget) {
  return (HWND)g_object_get_data(G_OBJECT(widget), "sonorel-hwnd");
}

void Tag(GtkWidget* widget, HWND handle) { g_object_set_data(G_OBJECT(widget), "sonorel-hwnd", handle); }

unsigned KeyStateOf(guint state) {
  unsigned s = 0;
  if (state & GDK_CONTROL_MASK) s |= kKeyCtrl;
  if (state & GDK_SHIFT_MASK) s |= kKeyShift;
  if (state & GDK_MOD1_MASK) s |= kKeyAlt;
  if (state & GDK_BUTTON1_MASK) s |= kKeyLeft;
  if (state & GDK_BUTTON3_MASK) s |= kKeyRight;
  return s;
}

WPARAM MouseKeys(guint state) {
  WPARAM k = 0;
  if (state & GDK_BUTTON1_MASK) k |= MK_LBUTTON;
  if (state & GDK_BUTTON3_MASK) k |= MK_RBUTTON;
  if (state & GDK_BUTTON2_MASK) k |= MK_MBUTTON;
  if (state & GDK_SHIFT_MASK) k |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) k |= MK_CONTROL;
  return k;
}

int VirtualKey(guint keyval) {
  guint upper = gdk_keyval_to_upper(keyval);
  if (upper >= 'A' && upper <= 'Z') return (int)upper;
  if (keyval >= '0' && keyval <= '9') return (int)keyval;
  switch (keyval) {
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab: return VK_TAB;
    case GDK_KEY_Delete: return VK_DELETE;
    case GDK_KEY_Insert: return VK_INSERT;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: return VK_NEXT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return VK_MENU;
    default: break;
  }
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (int)(keyval - GDK_KEY_F1);
  return 0;
}

// Menu texts: "&&" is one ampersand, a single one marks a mnemonic we do not show; a tab
// separates the shortcut hint.
std::string MenuLabel(const std::string& text, std::string* hint) {
  size_t tab = text.find('\t');
  std::string main = tab == std::string::npos ? text : text.substr(0, tab);
  if (hint) *hint = tab == std::string::npos ? "" : text.substr(tab + 1);
  return StripMnemonics(main);
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  Window* w = FindWindowRecord(HandleOf(widget));
  if (!w || w->surface.empty()) return FALSE;
  if (w->control == kControlStatic) {
    // Owner-drawn static: its parent draws it.
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_STATIC;
    item.CtlID = (UINT)w->control_id;
    item.hwndItem = w->handle;
    item.rcItem = {0, 0, w->client_width, w->client_height};
    HWND handle = w->handle, parent = w->parent;
    item.hDC = GetDC(handle);
    SendMessageA(parent, WM_DRAWITEM, (WPARAM)item.CtlID, (LPARAM)&item);
    ReleaseDC(handle, item.hDC);
    w = FindWindowRecord(handle);
    if (!w) return FALSE;
  }
  cairo_surface_t* s = cairo_image_surface_create_for_data((unsigned char*)w->surface.data(), CAIRO_FORMAT_RGB24,
                                                           w->client_width, w->client_height, w->client_width * 4);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(s);
  return TRUE;
}

void OnAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  HWND handle = HandleOf(widget);
  Window* w = FindWindowRecord(handle);
  if (!w || w->parent) return;
  NativeResized(handle, allocation->width, allocation->height);
}

gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
  HWND handle = HandleOf(widget);
  bool down = event->type == GDK_BUTTON_PRESS;
  if (down) {
    gtk_widget_grab_focus(widget);
    NoteFocus(handle);
  }
  UINT message;
  switch (event->button) {
    case 1: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case 3: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case 2: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return TRUE;
  }
  guint state = event->state;
  // GTK reports the state before the event; Windows after it.
  guint mask = event->button == 1 ? GDK_BUTTON1_MASK : event->button == 3 ? GDK_BUTTON3_MASK : GDK_BUTTON2_MASK;
  state = down ? (state | mask) : (state & ~mask);
  PostInput(handle, message, MouseKeys(state), MAKELPARAM((int)event->x, (int)event->y), KeyStateOf(state));
  return TRUE;
}

// A static control is transparent to the mouse, as on Windows: its parent gets the click.
gboolean OnStaticButton(GtkWidget* widget, GdkEventButton* event, gpointer) {
  Window* w = FindWindowRecord(HandleOf(widget));
  if (!w || !w->parent || (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)) return FALSE;
  GdkEventButton moved = *event;
  moved.x += w->x;
  moved.y += w->y;
  Window* parent = FindWindowRecord(w->parent);
  Native* pn = parent ? N(parent) : nullptr;
  GtkWidget* target = pn ? (pn->area ? pn->area : pn->widget) : nullptr;
  if (!target) return FALSE;
  return OnButton(target, &moved, nullptr);
}

// A static label takes its colours from its parent, as on Windows: a brush returned for
// WM_CTLCOLORSTATIC is the background, and the text colour the parent set on the device context
// is the text's. Asked at each draw; a change restyles the control, which draws it again.
gboolean OnStaticDraw(GtkWidget* widget, cairo_t*, gpointer) {
  HWND handle = HandleOf(widget);
  Window* w = FindWindowRecord(handle);
  Native* n = w ? N(w) : nullptr;
  if (!n || !n->label || !w->parent) return FALSE;
  HDC dc = GetDC(nullptr);
  HBRUSH brush = (HBRUSH)SendMessageA(w->parent, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)handle);
  const COLORREF text = SetTextColor(dc, 0);
  ReleaseDC(nullptr, dc);
  std::string css;
  if (brush) {
    char rule[160];
    snprintf(rule, sizeof(rule), "* { background-color: #%06x; color: #%02x%02x%02x; }",
             (unsigned)(BrushPixel(brush) & 0xFFFFFF), (unsigned)GetRValue(text), (unsigned)GetGValue(text),
             (unsigned)GetBValue(text));
    css = rule;
  }
  w = FindWindowRecord(handle);  // the answer may have destroyed it
  n = w ? N(w) : nullptr;
  if (!n || css == n->colors_css) return FALSE;
  n->colors_css = css;
  if (!n->colors) {
    n->colors = gtk_css_provider_new();
    for (GtkWidget* styled : {n->widget, n->label})
      gtk_style_context_add_provider(gtk_widget_get_style_context(styled), GTK_STYLE_PROVIDER(n->colors),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  gtk_css_provider_load_from_data(n->colors, css.c_str(), -1, nullptr);
  return FALSE;
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
  PostInput(HandleOf(widget), WM_MOUSEMOVE, MouseKeys(event->state), MAKELPARAM((int)event->x, (int)event->y),
            KeyStateOf(event->state));
  return TRUE;
}

gboolean OnKey(GtkWidget* toplevel, GdkEventKey* event, gpointer) {
  int vk = VirtualKey(event->keyval);
  if (!vk) return FALSE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
  HWND target = nullptr;
  for (GtkWidget* f = focus; f && !target; f = gtk_widget_get_parent(f)) target = HandleOf(f);
  if (!target) target = HandleOf(toplevel);
  unsigned state = KeyStateOf(event->state);
  if (vk == VK_CONTROL) state |= kKeyCtrl;
  bool down = event->type == GDK_KEY_PRESS;
  PostInput(target, down ? WM_KEYDOWN : WM_KEYUP, (WPARAM)vk, down ? 1 : (LPARAM)0xC0000001u, state);
  return FALSE;  // an edit box still gets its typing
}

gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer) {
  HWND handle = HandleOf(widget);
  Window* w = FindWindowRecord(handle);
  if (w && w->enabled) SendMessageA(handle, WM_CLOSE, 0, 0);
  return TRUE;  // the procedure decides
}

// The window manager maximised, minimised or restored the window (it tells before it moves it).
gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
  const GdkWindowState state = event->new_window_state;
  NativeStateChanged(HandleOf(widget), (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0,
                     (state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  return FALSE;
}

// How far the window manager's frame reaches beyond a shown top-level window on each side; all
// zero without a window manager, or before it is shown.
RECT FrameMarginsOf(GtkWidget* toplevel) {
  GdkWindow* gdk_window = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
  if (!gdk_window || !gtk_widget_get_mapped(toplevel)) return RECT{0, 0, 0, 0};
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  int x = 0, y = 0;
  gdk_window_get_origin(gdk_window, &x, &y);
  const int width = gdk_window_get_width(gdk_window), height = gdk_window_get_height(gdk_window);
  RECT margins = {x - frame.x, y - frame.y, frame.x + frame.width - (x + width), frame.y + frame.height - (y + height)};
  if (margins.left < 0 || margins.top < 0 || margins.right < 0 || margins.bottom < 0) return RECT{0, 0, 0, 0};
  return margins;
}

// The window's place is its frame's corner (what gtk_window_move takes back); the frame's margins
// say where the client area lies on the screen.
gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer) {
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  const RECT frame = FrameMarginsOf(widget);
  NativeMoved(HandleOf(widget), x, y, frame.left, frame.top);
  return FALSE;
}

// The drop target is the top-level window, which every widget of the window lies in: GTK looks for
// it from the widget under the pointer up through its parents, and the client area's drawing area
// is no parent of the controls over it. It gets points of the top-level widget; the layer's are of
// the client area.
POINT DropPointOf(GtkWidget* toplevel, gint x, gint y) {
  Window* w = FindWindowRecord(HandleOf(toplevel));
  Native* n = w ? N(w) : nullptr;
  int client_x = x, client_y = y;
  if (n && n->area) gtk_widget_translate_coordinates(toplevel, n->area, x, y, &client_x, &client_y);
  return POINT{client_x, client_y};
}

// A drag is offered a copy only over a window that takes files; elsewhere it is refused, as Windows
// shows the no-drop cursor there, so the source does not count the drop as done.
gboolean OnDragMotion(GtkWidget* toplevel, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  const bool takes = (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) &&
                     gtk_drag_dest_find_target(toplevel, context, nullptr) != GDK_NONE &&
                     DropTargetAt(HandleOf(toplevel), DropPointOf(toplevel, x, y));
  gdk_drag_status(context, takes ? GDK_ACTION_COPY : (GdkDragAction)0, time);
  return TRUE;
}

void OnDrop(GtkWidget* toplevel, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint, guint time,
            gpointer) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** u = uris; u && *u; u++) {
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) paths.push_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  const bool taken = NativeDropped(HandleOf(toplevel), DropPointOf(toplevel, x, y), paths);
  gtk_drag_finish(context, taken, FALSE, time);
}

void OnMenuActivate(GtkMenuItem* item, gpointer) {
  HWND handle = (HWND)g_object_get_data(G_OBJECT(item), "sonorel-menu-window");
  UINT_PTR id = (UINT_PTR)g_object_get_data(G_OBJECT(item), "sonorel-menu-id");
  if (handle) MenuChosen(handle, id);
}

void ConnectClientEvents(GtkWidget* area, HWND handle) {
  Tag(area, handle);
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                  GDK_SCROLL_MASK);
  gtk_widget_set_can_focus(area, TRUE);
  g_signal_connect(area, "draw", G_CALLBACK(OnDraw), nullptr);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(area, "button-release-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
}

// Controls: user changes become notifications to the parent.
void OnEntryChanged(GtkEditable* editable, gpointer) {
  HWND handle = HandleOf(GTK_WIDGET(editable));
  Window* w = FindWindowRecord(handle);
  if (!w || N(w)->updating) return;
  w->title = gtk_entry_get_text(GTK_ENTRY(editable));
  ControlNotify(handle, EN_CHANGE);
}

gboolean OnEntryFocus(GtkWidget* widget, GdkEventFocus* event, gpointer) {
  HWND handle = HandleOf(widget);
  if (event->in) NoteFocus(handle);
  ControlNotify(handle, event->in ? EN_SETFOCUS : EN_KILLFOCUS);
  return FALSE;
}

void OnButtonClicked(GtkButton* button, gpointer) {
  HWND handle = HandleOf(GTK_WIDGET(button));
  Window* w = FindWindowRecord(handle);
  if (!w || N(w)->updating) return;
  if (w->control == kControlCheckBox) w->checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
  ControlNotify(handle, BN_CLICKED);
}

void OnComboChanged(GtkComboBox* combo, gpointer) {
  HWND handle = HandleOf(GTK_WIDGET(combo));
  Window* w = FindWindowRecord(handle);
  if (!w || N(w)->updating) return;
  w->selection = gtk_combo_box_get_active(combo);
  ControlNotify(handle, CBN_SELCHANGE);
}

void OnComboPopup(GObject* combo, GParamSpec*, gpointer) {
  HWND handle = HandleOf(GTK_WIDGET(combo));
  Window* w = FindWindowRecord(handle);
  if (!w) return;
  gboolean shown = FALSE;
  g_object_get(combo, "popup-shown", &shown, NULL);
  w->dropped = shown != FALSE;
  if (shown) {
    ControlNotify(handle, CBN_DROPDOWN);
  } else {
    // The selection change of the same choice arrives after the list hides.
    PostToGui([handle] {
      Window* again = FindWindowRecord(handle);
      if (again) ControlNotify(handle, CBN_CLOSEUP);
    });
  }
}

// Height of one row of an open drop-down list, as on Windows with the program's fonts.
const int kListRowHeight = 16;

// The drop-down list of a combo box in list style: a tree view in a scrolled window in a popup.
// Each time it drops, GTK sets the scrolled window to have no vertical scroll bar and measures it
// as tall as all its rows; with thousands of rows the popup takes that height and asks X for a
// window past its 32,767-pixel limit (a warning, then BadAlloc or BadPixmap). So the list keeps a
// scroll bar whenever it needs one, and its height stops at the larger space beside the box, below
// or above it, where GTK places the list.
void OnComboListPolicy(GObject* scrolled, GParamSpec*, gpointer combo) {
  GtkPolicyType horizontal, vertical;
  gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(scrolled), &horizontal, &vertical);
  if (vertical != GTK_POLICY_NEVER) return;
  GtkWidget* box = GTK_WIDGET(combo);
  GdkDisplay* display = gtk_widget_get_display(box);
  GdkWindow* window = gtk_widget_get_window(box);
  GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int space = area.height;
    if (window && gtk_widget_get_realized(box)) {
      GtkAllocation at;
      gtk_widget_get_allocation(box, &at);
      int left = 0, top = 0;
      gdk_window_get_root_coords(window, at.x, at.y, &left, &top);
      space = std::max(area.y + area.height - (top + at.height), top - area.y);
    }
    // Room for the popup's frame around the rows.
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), std::max(kListRowHeight, space - 4));
  }
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), horizontal, GTK_POLICY_AUTOMATIC);
}

// Called once the box has its list style (its popup exists), before any row is added: what it
// costs to size the box and its list must not grow with the number of rows.
void BoundComboList(GtkWidget* combo) {
  // The closed box shows one row and has the width the program gives it; fitting it to the widest
  // row measured every row on each new size, seconds a frame at tens of thousands of rows.
  GtkWidget* shown = gtk_bin_get_child(GTK_BIN(combo));
  if (shown && GTK_IS_CELL_VIEW(shown)) gtk_cell_view_set_fit_model(GTK_CELL_VIEW(shown), FALSE);
  AtkObject* accessible = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(combo));
  GtkWidget* tree = accessible && GTK_IS_ACCESSIBLE(accessible) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)) : nullptr;
  if (!tree || !GTK_IS_TREE_VIEW(tree)) return;
  GtkWidget* scrolled = gtk_widget_get_parent(tree);
  if (!scrolled || !GTK_IS_SCROLLED_WINDOW(scrolled)) return;
  // Rows all have one height: the list takes it from one row instead of laying out every row.
  GList* columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(tree));
  for (GList* column = columns; column; column = column->next) {
    gtk_tree_view_column_set_sizing(GTK_TREE_VIEW_COLUMN(column->data), GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_expand(GTK_TREE_VIEW_COLUMN(column->data), TRUE);
  }
  g_list_free(columns);
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(tree), TRUE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  g_signal_connect(scrolled, "notify::vscrollbar-policy", G_CALLBACK(OnComboListPolicy), combo);
  // GTK made it without a vertical scroll bar, and a setting it already has sends no notice.
  OnComboListPolicy(G_OBJECT(scrolled), nullptr, combo);
}

GtkWidget* TopOf(HWND handle) {
  Window* w = FindWindowRecord(handle);
  while (w && w->parent) w = FindWindowRecord(w->parent);
  return w && N(w) ? N(w)->toplevel : nullptr;
}

// The desktop changed size: every top-level window hears of it, as on Windows.
void OnScreenChanged(GdkScreen*, gpointer) {
  if (!IsReady() || !CurrentPlatform()) return;
  RECT screen, work;
  CurrentPlatform()->Desktop(&screen, &work);
  LPARAM size = MAKELPARAM(screen.right - screen.left, screen.bottom - screen.top);
  for (Window* w : AllWindows())
    if (!w->parent && !w->destroying) PostMessageA(w->handle, WM_DISPLAYCHANGE, 32, size);
}

gboolean OnWake(gint fd, GIOCondition, gpointer) {
  uint64_t count;
  ssize_t got = read(fd, &count, sizeof(count));
  (void)got;
  return G_SOURCE_CONTINUE;
}

gboolean OnTimeout(gpointer flag) {
  *(bool*)flag = true;
  return G_SOURCE_REMOVE;
}

bool HasLineBreak(const std::string& text) { return text.find('\n') != std::string::npos; }

// A drop-down list's height is that of its open list; the closed box takes the height its font needs.
int ControlHeight(Window* w) { return w->control == kControlCombo ? -1 : std::max(1, w->height); }

// The file chooser's own GTK calls (building, showing, reading and destroying it) and nothing else:
// no code of ours runs under them, and the chooser's modal loop is outside. scripts/tsan.supp
// names this frame for the races GObject reports inside them.
__attribute__((noinline)) void ChooserGtkCalls(const std::function<void()>& calls) {
  calls();
}

struct GtkPlatform : Platform {
  guint wake_source = 0;
  std::map<HWND, HMENU> bars_shown;  // the menu tree each window's bar widgets were built from
  int last_menu_height = 0;

  ~GtkPlatform() override {
    if (wake_source) g_source_remove(wake_source);  // before the layer closes the descriptor
  }

  uint64_t NowMs() override { return (uint64_t)(g_get_monotonic_time() / 1000); }

  void Wait(int timeout_ms) override {
    if (!wake_source && EventFd() >= 0) wake_source = g_unix_fd_add(EventFd(), G_IO_IN, OnWake, nullptr);
    if (timeout_ms == 0) {
      for (int i = 0; i < 64 && g_main_context_pending(nullptr); i++) g_main_context_iteration(nullptr, FALSE);
      return;
    }
    bool fired = false;
    guint timer = timeout_ms > 0 ? g_timeout_add((guint)timeout_ms, OnTimeout, &fired) : 0;
    g_main_context_iteration(nullptr, TRUE);
    if (timer && !fired) g_source_remove(timer);
  }

  void CreateNative(Window* w) override {
    Native* n = new Native();
    w->native = n;
    HWND handle = w->handle;
    if (!w->parent) {
      n->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      Tag(n->toplevel, handle);
      gtk_window_set_title(GTK_WINDOW(n->toplevel), w->title.c_str());
      gtk_window_set_default_size(GTK_WINDOW(n->toplevel), std::max(1, w->width), std::max(1, w->height));
      gtk_window_move(GTK_WINDOW(n->toplevel), w->x, w->y);
      gtk_window_set_resizable(GTK_WINDOW(n->toplevel), (w->style & WS_THICKFRAME) != 0);
      GtkWidget* owner = TopOf(w->owner);
      if (owner) gtk_window_set_transient_for(GTK_WINDOW(n->toplevel), GTK_WINDOW(owner));
      // A window without minimize and maximize boxes (editor windows, dialogs) is a dialog to the
      // window manager, which then offers neither button.
      if ((w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0)
        gtk_window_set_type_hint(GTK_WINDOW(n->toplevel), GDK_WINDOW_TYPE_HINT_DIALOG);
      n->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_container_add(GTK_CONTAINER(n->toplevel), n->box);
      n->overlay = gtk_overlay_new();
      gtk_box_pack_end(GTK_BOX(n->box), n->overlay, TRUE, TRUE, 0);
      n->area = gtk_drawing_area_new();
      gtk_widget_set_size_request(n->area, 1, 1);
      gtk_container_add(GTK_CONTAINER(n->overlay), n->area);
      n->fixed = gtk_fixed_new();
      gtk_overlay_add_overlay(GTK_OVERLAY(n->overlay), n->fixed);
      gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(n->overlay), n->fixed, TRUE);
      ConnectClientEvents(n->area, handle);
      g_signal_connect(n->area, "size-allocate", G_CALLBACK(OnAllocate), nullptr);
      g_signal_connect(n->toplevel, "key-press-event", G_CALLBACK(OnKey), nullptr);
      g_signal_connect(n->toplevel, "key-release-event", G_CALLBACK(OnKey), nullptr);
      g_signal_connect(n->toplevel, "delete-event", G_CALLBACK(OnDelete), nullptr);
      g_signal_connect(n->toplevel, "configure-event", G_CALLBACK(OnConfigure), nullptr);
      g_signal_connect(n->toplevel, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
      // GTK asks for the dropped data; the layer answers each move (OnDragMotion) and draws nothing.
      gtk_drag_dest_set(n->toplevel, GTK_DEST_DEFAULT_DROP, nullptr, 0, GDK_ACTION_COPY);
      gtk_drag_dest_add_uri_targets(n->toplevel);
      g_signal_connect(n->toplevel, "drag-motion", G_CALLBACK(OnDragMotion), nullptr);
      g_signal_connect(n->toplevel, "drag-data-received", G_CALLBACK(OnDrop), nullptr);
      gtk_widget_show_all(n->box);
      return;
    }
    Window* parent = FindWindowRecord(w->parent);
    Native* pn = parent ? N(parent) : nullptr;
    switch (w->control) {
      case kControlEdit:
        n->widget = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(n->widget), 1);  // as narrow as placed
        gtk_entry_set_text(GTK_ENTRY(n->widget), w->title.c_str());
        gtk_editable_set_editable(GTK_EDITABLE(n->widget), (w->style & ES_READONLY) == 0);
        gtk_entry_set_has_frame(GTK_ENTRY(n->widget), (w->style & WS_BORDER) != 0);
        if (w->style & ES_CENTER) gtk_entry_set_alignment(GTK_ENTRY(n->widget), 0.5f);
        if (w->style & ES_RIGHT) gtk_entry_set_alignment(GTK_ENTRY(n->widget), 1.0f);
        g_signal_connect(n->widget, "changed", G_CALLBACK(OnEntryChanged), nullptr);
        g_signal_connect(n->widget, "focus-in-event", G_CALLBACK(OnEntryFocus), nullptr);
        g_signal_connect(n->widget, "focus-out-event", G_CALLBACK(OnEntryFocus), nullptr);
        // An edit box takes no drops, as on Windows: a file dropped on it goes to the window that takes files.
        gtk_drag_dest_unset(n->widget);
        break;
      case kControlButton:
        n->widget = gtk_button_new_with_label(MenuLabel(w->title, nullptr).c_str());
        g_signal_connect(n->widget, "clicked", G_CALLBACK(OnButtonClicked), nullptr);
        break;
      case kControlCheckBox:
        n->widget = gtk_check_button_new_with_label(MenuLabel(w->title, nullptr).c_str());
        g_signal_connect(n->widget, "clicked", G_CALLBACK(OnButtonClicked), nullptr);
        break;
      case kControlGroupBox:
        n->widget = gtk_frame_new(MenuLabel(w->title, nullptr).c_str());
        break;
      case kControlCombo: {
        n->widget = gtk_combo_box_text_new();
        // Rows as compact as a Windows list's, so the list below the box has the height callers expect.
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(n->widget));
        for (GList* cell = cells; cell; cell = cell->next) {
          g_object_set(cell->data, "ypad", 0, NULL);
          gtk_cell_renderer_set_fixed_size(GTK_CELL_RENDERER(cell->data), -1, kListRowHeight);
        }
        g_list_free(cells);
        g_signal_connect(n->widget, "changed", G_CALLBACK(OnComboChanged), nullptr);
        g_signal_connect(n->widget, "notify::popup-shown", G_CALLBACK(OnComboPopup), nullptr);
        break;
      }
      case kControlStatic:
        if ((w->style & 0x1F) == SS_OWNERDRAW) {
          n->widget = gtk_drawing_area_new();
          Tag(n->widget, handle);
          g_signal_connect(n->widget, "draw", G_CALLBACK(OnDraw), nullptr);
        } else {
          // An event box owns an X window, so a plug-in editor can live in it.
          n->widget = gtk_event_box_new();
          n->label = gtk_label_new(w->title.c_str());
          gtk_label_set_xalign(GTK_LABEL(n->label), (w->style & SS_CENTER) ? 0.5f : (w->style & SS_RIGHT) ? 1.0f : 0.0f);
          // Text from the top, on one line unless it holds a line break, as a Windows static draws it.
          gtk_label_set_yalign(GTK_LABEL(n->label), 0.0f);
          gtk_label_set_line_wrap(GTK_LABEL(n->label), HasLineBreak(w->title));
          gtk_container_add(GTK_CONTAINER(n->widget), n->label);
          gtk_widget_add_events(n->widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
          g_signal_connect(n->widget, "button-press-event", G_CALLBACK(OnStaticButton), nullptr);
          g_signal_connect(n->widget, "button-release-event", G_CALLBACK(OnStaticButton), nullptr);
          g_signal_connect(n->widget, "draw", G_CALLBACK(OnStaticDraw), nullptr);
        }
        break;
      case kControlNone:
        n->widget = gtk_drawing_area_new();
        ConnectClientEvents(n->widget, handle);
        break;
    }
    Tag(n->widget, handle);
    // Controls keep the small sizes the program gives them (see the style sheet below).
    gtk_style_context_add_class(gtk_widget_get_style_context(n->widget), "sonorel");
    // A new combo box is a menu until its style is next updated (a frame later), and a menu costs
    // each added row a walk over all rows: the program's rows come before that frame, so the box
    // takes its list style now.
    if (w->control == kControlCombo) {
      g_signal_emit_by_name(n->widget, "style-updated");
      BoundComboList(n->widget);
    }
    gtk_widget_set_size_request(n->widget, std::max(1, w->width), ControlHeight(w));
    if (pn && pn->fixed) {
      gtk_fixed_put(GTK_FIXED(pn->fixed), n->widget, w->x, w->y);
    } else if (pn && pn->widget && GTK_IS_CONTAINER(pn->widget) && !GTK_IS_BIN(pn->widget)) {
      gtk_container_add(GTK_CONTAINER(pn->widget), n->widget);
    }
    if (w->control == kControlStatic && n->label) gtk_widget_show(n->label);
  }

  void DestroyNative(Window* w) override {
    Native* n = N(w);
    if (!n) return;
    if (n->toplevel) {
      gtk_widget_destroy(n->toplevel);
    } else if (n->widget) {
      // A child's widget may already have gone with its parent's.
      Window* parent = FindWindowRecord(w->parent);
      if (parent && N(parent)) gtk_widget_destroy(n->widget);
    }
    if (n->colors) g_object_unref(n->colors);
    delete n;
    w->native = nullptr;
  }

  void ShowNative(Window* w) override {
    Native* n = N(w);
    if (!n) return;
    GtkWidget* widget = n->toplevel ? n->toplevel : n->widget;
    if (!widget) return;
    if (!w->visible) {
      gtk_widget_hide(widget);
      return;
    }
    if (n->toplevel) {
      gtk_widget_show(n->toplevel);
      if (w->show_command == SW_SHOWMAXIMIZED) gtk_window_maximize(GTK_WINDOW(n->toplevel));
      if (w->show_command == SW_RESTORE || w->show_command == SW_SHOWNORMAL)
        gtk_window_unmaximize(GTK_WINDOW(n->toplevel));
      gtk_window_present(GTK_WINDOW(n->toplevel));
    } else {
      gtk_widget_show(widget);
    }
  }

  void PlaceNative(Window* w) override {
    Native* n = N(w);
    if (!n) return;
    if (n->toplevel) {
      gtk_window_move(GTK_WINDOW(n->toplevel), w->x, w->y);
      gtk_window_resize(GTK_WINDOW(n->toplevel), std::max(1, w->width), std::max(1, w->height));
      LimitsNative(w);
      return;
    }
    Window* parent = FindWindowRecord(w->parent);
    if (parent && N(parent) && N(parent)->fixed && n->widget) gtk_fixed_move(GTK_FIXED(N(parent)->fixed), n->widget, w->x, w->y);
    if (n->widget) gtk_widget_set_size_request(n->widget, std::max(1, w->width), ControlHeight(w));
  }

  // The window manager enforces the program's minimum tracking size through the size hints.
  void LimitsNative(Window* w) override {
    Native* n = N(w);
    if (!n || !n->toplevel) return;
    HWND handle = w->handle;
    MINMAXINFO info = {};
    SendMessageA(handle, WM_GETMINMAXINFO, 0, (LPARAM)&info);
    w = FindWindowRecord(handle);
    if (!w || !N(w) || (info.ptMinTrackSize.x <= 0 && info.ptMinTrackSize.y <= 0)) return;
    // The minimum holds for the user's resizing; a smaller size the program set stays.
    GdkGeometry hints = {};
    hints.min_width = std::min<int>(info.ptMinTrackSize.x, std::max(1, w->width));
    hints.min_height = std::min<int>(info.ptMinTrackSize.y, std::max(1, w->height));
    gtk_window_set_geometry_hints(GTK_WINDOW(N(w)->toplevel), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  void TitleNative(Window* w) override {
    Native* n = N(w);
    if (n && n->toplevel) gtk_window_set_title(GTK_WINDOW(n->toplevel), w->title.c_str());
  }

  GtkWidget* BuildMenu(Menu* m, HWND window, bool bar) {
    GtkWidget* shell = bar ? gtk_menu_bar_new() : gtk_menu_new();
    for (size_t i = 0; i < m->items.size(); i++) {
      MenuItem& it = m->items[i];
      GtkWidget* item;
      if (it.flags & MF_SEPARATOR) {
        item = gtk_separator_menu_item_new();
      } else {
        std::string hint;
        std::string label = MenuLabel(it.text, &hint);
        item = (it.flags & MF_CHECKED) ? gtk_check_menu_item_new() : gtk_menu_item_new();
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
        gtk_box_pack_start(GTK_BOX(row), gtk_label_new(label.c_str()), FALSE, FALSE, 0);
        if (!hint.empty()) {
          GtkWidget* hint_label = gtk_label_new(hint.c_str());
          gtk_style_context_add_class(gtk_widget_get_style_context(hint_label), "accelerator");
          gtk_box_pack_end(GTK_BOX(row), hint_label, FALSE, FALSE, 0);
        }
        gtk_container_add(GTK_CONTAINER(item), row);
        if (it.flags & MF_CHECKED) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        gtk_widget_set_sensitive(item, !(it.flags & (MF_GRAYED | MF_DISABLED)));
        Menu* sub = it.popup ? FindMenuRecord(it.popup) : nullptr;
        if (sub) {
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), BuildMenu(sub, window, false));
        } else {
          g_object_set_data(G_OBJECT(item), "sonorel-menu-window", window);
          g_object_set_data(G_OBJECT(item), "sonorel-menu-id", (gpointer)it.id);
          g_signal_connect(item, "activate", G_CALLBACK(OnMenuActivate), nullptr);
        }
      }
      it.native = item;
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    }
    return shell;
  }

  static void ForgetWidgets(HMENU handle) {
    Menu* m = FindMenuRecord(handle);
    if (!m) return;
    for (MenuItem& it : m->items) {
      it.native = nullptr;
      if (it.popup) ForgetWidgets(it.popup);
    }
  }

  void MenuBarNative(Window* w) override {
    Native* n = N(w);
    if (!n || !n->toplevel) return;
    // The old bar's items go with it; no record may point at them afterwards.
    for (auto& entry : bars_shown)
      if (entry.first == w->handle) ForgetWidgets(entry.second);
    bars_shown.erase(w->handle);
    if (n->menubar) gtk_widget_destroy(n->menubar);
    n->menubar = nullptr;
    Menu* m = FindMenuRecord(w->menu);
    if (!m) return;
    n->menubar = BuildMenu(m, w->handle, true);
    bars_shown[w->handle] = w->menu;
    gtk_box_pack_start(GTK_BOX(n->box), n->menubar, FALSE, FALSE, 0);
    gtk_widget_show_all(n->menubar);
  }

  void MenuItemNative(Menu* m, int index) override {
    MenuItem& it = m->items[(size_t)index];
    if (!it.native || !GTK_IS_WIDGET(it.native)) return;
    gtk_widget_set_sensitive(GTK_WIDGET(it.native), !(it.flags & (MF_GRAYED | MF_DISABLED)));
    if (GTK_IS_CHECK_MENU_ITEM(it.native))
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it.native), (it.flags & MF_CHECKED) != 0);
  }

  void PresentNative(Window* w, const RECT& r) override {
    Native* n = N(w);
    GtkWidget* widget = n ? (n->area ? n->area : n->widget) : nullptr;
    if (widget && r.right > r.left && r.bottom > r.top)
      gtk_widget_queue_draw_area(widget, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

  void ControlNative(Window* w) override {
    Native* n = N(w);
    if (!n || !n->widget) return;
    n->updating = true;
    switch (w->control) {
      case kControlEdit:
        if (w->title != gtk_entry_get_text(GTK_ENTRY(n->widget))) gtk_entry_set_text(GTK_ENTRY(n->widget), w->title.c_str());
        break;
      case kControlButton:
      case kControlCheckBox:
        gtk_button_set_label(GTK_BUTTON(n->widget), MenuLabel(w->title, nullptr).c_str());
        if (w->control == kControlCheckBox)
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(n->widget), w->checked != 0);
        break;
      case kControlGroupBox:
        gtk_frame_set_label(GTK_FRAME(n->widget), MenuLabel(w->title, nullptr).c_str());
        break;
      case kControlCombo: {
        // Rows only grow between resets: append the new ones rather than rebuild the list each time.
        GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(n->widget);
        if (w->items.size() < n->rows_shown) {
          gtk_combo_box_text_remove_all(combo);
          n->rows_shown = 0;
        }
        for (size_t i = n->rows_shown; i < w->items.size(); i++) gtk_combo_box_text_append_text(combo, w->items[i].c_str());
        n->rows_shown = w->items.size();
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != w->selection)
          gtk_combo_box_set_active(GTK_COMBO_BOX(combo), w->selection);
        break;
      }
      case kControlStatic:
        if (n->label) {
          gtk_label_set_line_wrap(GTK_LABEL(n->label), HasLineBreak(w->title));
          gtk_label_set_text(GTK_LABEL(n->label), w->title.c_str());
        }
        if (!n->label) gtk_widget_queue_draw(n->widget);
        break;
      default:
        break;
    }
    n->updating = false;
  }

  void AcceptFilesNative(Window*) override {}  // every top-level window takes drops; the flags filter them

  void EnableNative(Window* w) override {
    Native* n = N(w);
    if (!n) return;
    if (n->widget) gtk_widget_set_sensitive(n->widget, w->enabled);
    if (n->toplevel && n->box) gtk_widget_set_sensitive(n->box, w->enabled);
  }

  void FocusNative(Window* w) override {
    Native* n = N(w);
    if (!n) return;
    if (n->widget) gtk_widget_grab_focus(n->widget);
    if (n->area) gtk_widget_grab_focus(n->area);
  }

  void FontNative(Window* w) override {
    Native* n = N(w);
    std::string family;
    double pixels = 0;
    bool bold = false;
    if (!n || !n->widget || !FontFace(w->font, &family, &pixels, &bold)) return;
    char css[256];
    snprintf(css, sizeof(css), "* { font-family: \"%s\"; font-size: %.1fpx; font-weight: %s; }", family.c_str(),
             pixels, bold ? "bold" : "normal");
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(n->widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (n->label)
      gtk_style_context_add_provider(gtk_widget_get_style_context(n->label), GTK_STYLE_PROVIDER(provider),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    if (w->control == kControlCombo) {
      // The open list is a window of its own, outside the box's style: its rows take the font from the cells.
      PangoFontDescription* face = pango_font_description_new();
      pango_font_description_set_family(face, family.c_str());
      pango_font_description_set_absolute_size(face, pixels * PANGO_SCALE);
      pango_font_description_set_weight(face, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
      GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(n->widget));
      for (GList* cell = cells; cell; cell = cell->next) g_object_set(cell->data, "font-desc", face, NULL);
      g_list_free(cells);
      pango_font_description_free(face);
    }
  }

  void SelectNative(Window* w, int start, int end) override {
    Native* n = N(w);
    if (n && n->widget && GTK_IS_EDITABLE(n->widget)) gtk_editable_select_region(GTK_EDITABLE(n->widget), start, end);
  }

  int MenuBarHeight(Window* w) override {
    Native* n = w ? N(w) : nullptr;
    if (n && n->menubar) {
      int minimum = 0, natural = 0;
      gtk_widget_get_preferred_height(n->menubar, &minimum, &natural);
      last_menu_height = natural;
      return natural;
    }
    if (!w) return last_menu_height;
    return 0;
  }

  void Desktop(RECT* screen, RECT* work) override {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) {
      *screen = {0, 0, 1024, 768};
      *work = *screen;
      return;
    }
    GdkRectangle g, a;
    gdk_monitor_get_geometry(monitor, &g);
    gdk_monitor_get_workarea(monitor, &a);
    *screen = {g.x, g.y, g.x + g.width, g.y + g.height};
    *work = {a.x, a.y, a.x + a.width, a.y + a.height};
  }

  void Monitors(std::vector<RECT>* screens, std::vector<RECT>* work_areas) override {
    screens->clear();
    work_areas->clear();
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = display ? gdk_display_get_primary_monitor(display) : nullptr;
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = -1; i < count; i++) {
      // The primary monitor first, then the others in the display's order.
      GdkMonitor* monitor = i < 0 ? primary : gdk_display_get_monitor(display, i);
      if (!monitor || (i >= 0 && monitor == primary)) continue;
      GdkRectangle g, a;
      gdk_monitor_get_geometry(monitor, &g);
      gdk_monitor_get_workarea(monitor, &a);
      screens->push_back({g.x, g.y, g.x + g.width, g.y + g.height});
      work_areas->push_back({a.x, a.y, a.x + a.width, a.y + a.height});
    }
    if (screens->empty()) Platform::Monitors(screens, work_areas);
  }

  POINT CursorPos() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return POINT{x, y};
  }

  typedef std::shared_ptr<BoxRequest> BoxHolder;

  static void OnBoxResponse(GtkDialog* dialog, gint response, gpointer data) {
    BoxRequest* box = ((BoxHolder*)data)->get();
    UINT kind = box->type & MB_TYPEMASK;
    int answer = response;
    if (response < 0) {
      // Closed without a button: Cancel where there is one, else the only or the negative answer.
      answer = (kind == MB_OK) ? IDOK : (kind == MB_YESNO) ? IDNO : IDCANCEL;
    }
    FinishBox(box, answer);
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }

  // A box destroyed with its owner window is closed without a button.
  static void OnBoxDestroyed(GtkWidget*, gpointer data) {
    BoxRequest* box = ((BoxHolder*)data)->get();
    UINT kind = box->type & MB_TYPEMASK;
    FinishBox(box, kind == MB_OK ? IDOK : kind == MB_YESNO ? IDNO : IDCANCEL);
  }

  static void ReleaseBox(gpointer data, GClosure*) { delete (BoxHolder*)data; }

  void ShowBox(const std::shared_ptr<BoxRequest>& shown) override {
    BoxRequest* box = shown.get();
    GtkWidget* owner = TopOf(box->owner);
    GtkMessageType message_type = GTK_MESSAGE_OTHER;
    switch (box->type & MB_ICONMASK) {
      case MB_ICONERROR: message_type = GTK_MESSAGE_ERROR; break;
      case MB_ICONQUESTION: message_type = GTK_MESSAGE_QUESTION; break;
      case MB_ICONWARNING: message_type = GTK_MESSAGE_WARNING; break;
      case MB_ICONINFORMATION: message_type = GTK_MESSAGE_INFO; break;
      default: break;
    }
    GtkWidget* dialog = gtk_message_dialog_new(owner ? GTK_WINDOW(owner) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                               message_type, GTK_BUTTONS_NONE, "%s", box->text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), box->caption.c_str());
    switch (box->type & MB_TYPEMASK) {
      case MB_OKCANCEL:
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "OK", IDOK, "Cancel", IDCANCEL, nullptr);
        break;
      case MB_YESNO:
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Yes", IDYES, "No", IDNO, nullptr);
        break;
      case MB_YESNOCANCEL:
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Yes", IDYES, "No", IDNO, "Cancel", IDCANCEL, nullptr);
        break;
      default:
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "OK", IDOK, nullptr);
        break;
    }
    // A box asked for on the GUI thread is modal; a worker's warning leaves the program usable.
    gtk_window_set_modal(GTK_WINDOW(dialog), !box->from_worker);
    // The dialog keeps the box alive until it is gone, whoever waited on it.
    BoxHolder* holder = new BoxHolder(shown);
    g_signal_connect(dialog, "response", G_CALLBACK(OnBoxResponse), holder);
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(OnBoxDestroyed), holder, ReleaseBox, (GConnectFlags)0);
    box->native = dialog;
    gtk_widget_show_all(dialog);
  }

  static void OnChooserResponse(GtkDialog*, gint response, gpointer data) {
    *(gint*)data = response;
    WakeModalLoop();
  }

  bool RunFileDialog(FileRequest* request) override {
    GtkFileChooserAction action = request->kind == kFileOpen   ? GTK_FILE_CHOOSER_ACTION_OPEN
                                  : request->kind == kFileSave ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                               : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    const char* accept = request->kind == kFileOpen ? "_Open" : request->kind == kFileSave ? "_Save" : "_Select";
    GtkWidget* owner = TopOf(request->owner);
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    for (auto& f : request->filters) {
      filters.push_back({f.first, {}});
      size_t start = 0;
      while (start <= f.second.size()) {
        size_t end = f.second.find(';', start);
        if (end == std::string::npos) end = f.second.size();
        std::string pattern = f.second.substr(start, end - start);
        if (!pattern.empty()) filters.back().second.push_back(pattern);
        start = end + 1;
      }
    }
    std::string folder, name;
    if (!request->initial.empty()) {
      size_t slash = request->initial.rfind('/');
      folder = slash == std::string::npos ? "" : request->initial.substr(0, slash);
      name = slash == std::string::npos ? request->initial : request->initial.substr(slash + 1);
    }
    GtkWidget* dialog = nullptr;
    gint response = 0;
    ChooserGtkCalls([&] {
      dialog = gtk_file_chooser_dialog_new(request->title.c_str(), owner ? GTK_WINDOW(owner) : nullptr, action,
                                           "_Cancel", GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      for (auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.first.c_str());
        for (auto& pattern : f.second) gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
      }
      if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
      if (request->kind == kFileSave && !name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, (request->flags & OFN_OVERWRITEPROMPT) != 0);
      gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
      g_signal_connect(dialog, "response", G_CALLBACK(OnChooserResponse), &response);
      // Escape and the close box answer through a delete event, after which GTK would destroy the
      // dialog itself; it stays, and is destroyed once, below, when its answer has been read.
      g_object_ref(dialog);
      g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
      gtk_widget_show_all(dialog);
    });
    while (response == 0) {
      if (!PumpOneModal()) break;
    }
    gchar* path = nullptr;
    ChooserGtkCalls([&] {
      if (response == GTK_RESPONSE_ACCEPT) path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      gtk_widget_destroy(dialog);
      g_object_unref(dialog);
    });
    bool chosen = response == GTK_RESPONSE_ACCEPT;
    if (chosen) {
      request->result = path ? path : "";
      if (request->kind == kFileOpen && (request->flags & OFN_FILEMUSTEXIST) &&
          !g_file_test(request->result.c_str(), G_FILE_TEST_IS_REGULAR))
        chosen = false;
    }
    g_free(path);
    return chosen;
  }

  static void OnPopupItem(GtkMenuItem* item, gpointer data) {
    *(UINT_PTR*)data = (UINT_PTR)g_object_get_data(G_OBJECT(item), "sonorel-menu-id");
  }
  static void OnPopupDone(GtkMenuShell*, gpointer data) {
    *(bool*)data = true;
    WakeModalLoop();
  }

  UINT_PTR RunPopupMenu(Menu* m, int, int, HWND owner) override {
    GtkWidget* menu = BuildMenu(m, nullptr, false);
    UINT_PTR chosen = 0;
    bool done = false;
    gtk_container_foreach(
        GTK_CONTAINER(menu),
        [](GtkWidget* item, gpointer data) {
          if (g_object_get_data(G_OBJECT(item), "sonorel-menu-id"))
            g_signal_connect(item, "activate", G_CALLBACK(OnPopupItem), data);
        },
        &chosen);
    g_signal_connect(menu, "deactivate", G_CALLBACK(OnPopupDone), &done);
    GtkWidget* top = TopOf(owner);
    if (top) gtk_menu_attach_to_widget(GTK_MENU(menu), top, nullptr);
    gtk_widget_show_all(menu);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
    while (!done) {
      if (!PumpOneModal()) break;
    }
    // The chosen item's activation follows the menu's deactivation.
    for (int i = 0; i < 8 && g_main_context_pending(nullptr); i++) g_main_context_iteration(nullptr, FALSE);
    gtk_widget_destroy(menu);
    return chosen;
  }

  RECT FrameMargins(Window* w) override {
    Native* n = N(w);
    return FrameMarginsOf(n ? n->toplevel : nullptr);
  }

  unsigned long X11Id(Window* w) override {
    Native* n = N(w);
    // A top-level window is its own X window; a child gets a native X window of its own, so a
    // plug-in editor can be made inside it.
    GtkWidget* widget = n ? (n->toplevel ? n->toplevel : n->widget) : nullptr;
    if (!widget) return 0;
    gtk_widget_realize(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return 0;
    gdk_window_ensure_native(gdk_window);
    // The plug-in uses the id on its own connection: the window must exist on the server first.
    gdk_display_sync(gdk_window_get_display(gdk_window));
    return (unsigned long)gdk_x11_window_get_xid(gdk_window);
  }
};

}  // namespace

// Xlib's default handler, and a GTK 2 plug-in's, end the process on any X error; an editor that
// uses a window after we destroyed its parent raises one. Logged and dropped instead.
static int LogXError(Display* display, XErrorEvent* event) {
  char text[128] = "";
  XGetErrorText(display, event->error_code, text, sizeof(text));
  fprintf(stderr, "X error %d (%s) on request %d.%d, resource 0x%lx: ignored\n", event->error_code, text,
          event->request_code, event->minor_code, event->resourceid);
  return 0;
}

static bool x_errors_logged = false;  // the GTK backend has started and put LogXError in place
static int x_trap_depth = 0;
static XErrorHandler x_handler_before_trap = nullptr;

Platform* NewGtkPlatform(int* argc, char*** argv, std::string* error) {
  static bool started = false;
  if (!started) {
    gdk_set_allowed_backends("x11");
    gtk_disable_setlocale();  // keep the "C" locale: numbers are written with a point
  }
  if (!started && !gtk_init_check(argc, argv)) {
    const char* display = getenv("DISPLAY");
    *error = std::string("cannot open the X display") + (display && *display ? std::string(" \"") + display + "\"" : " (DISPLAY is not set)");
    return nullptr;
  }
  started = true;
  setlocale(LC_NUMERIC, "C");
  if (!x_errors_logged) {
    XSetErrorHandler(LogXError);
    x_errors_logged = true;
  }
  static bool screen_watched = false;
  if (!screen_watched && gdk_screen_get_default()) {
    // Windows controls are as small as the program places them; the theme's minimum heights
    // and paddings would spill over the lanes.
    static const char kControlStyle[] =
        ".sonorel { min-height: 0; }"
        "entry.sonorel { min-height: 0; padding: 0 2px; border-radius: 0; background-color: #ffffff; color: #000000; }"
        "button.sonorel, .sonorel button { min-height: 0; padding: 0 4px; border-radius: 0; }"
        "checkbutton.sonorel { min-height: 0; padding: 0; }"
        // A drop-down list opens below its box, as on Windows, not as a menu around the chosen row;
        // its rows keep the row height (the tree's expander size would set a taller minimum).
        "combobox.sonorel { -GtkComboBox-appears-as-list: 1; }"
        "#gtk-combobox-popup-window treeview.view { -GtkTreeView-vertical-separator: 0; -GtkTreeView-expander-size: 8; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kControlStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    g_signal_connect(gdk_screen_get_default(), "size-changed", G_CALLBACK(OnScreenChanged), nullptr);
    screen_watched = true;
  }
  return new GtkPlatform();
}

}  // namespace wingui

void WinGuiTrapXErrors() {
  using namespace wingui;
  if (!x_errors_logged) return;
  if (x_trap_depth++ == 0) x_handler_before_trap = XSetErrorHandler(LogXError);
}

void WinGuiUntrapXErrors() {
  using namespace wingui;
  if (!x_errors_logged || x_trap_depth == 0) return;
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) XSync(GDK_DISPLAY_XDISPLAY(display), False);
  if (--x_trap_depth == 0) XSetErrorHandler(x_handler_before_trap ? x_handler_before_trap : LogXError);
}
