// The GTK side of the dialogs, a module of its own: the program loads it on
// the first dialog it shows on a display (platform/dialogs/GtkDialogs.cpp).
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cctype>
#include <cstdlib>

#include "platform/dialogs/GtkDialogs.h"

#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/MessageBoxButtons.h"
#ifdef GDK_WINDOWING_X11
#include "platform/backend/XDisplayLoss.h"
#endif

namespace {

// Whether the program was asked to stop (a signal), and a descriptor that
// becomes readable when it is; the program hands them in.
bool (*g_stopQuery)() = nullptr;
int g_stopWakeFd = -1;

void SetStopQuery(bool (*query)(), int wakeFd) {
  g_stopQuery = query;
  g_stopWakeFd = wakeFd;
}

// The dialog a stop closes, and whether the source that watches for the
// stop has gone.
struct StopWATCH {
  GtkWidget* dialog;
  bool gone;
};

// Closes the dialog as its window frame would when the program was asked to
// stop.
gboolean CloseWhenStopped(gpointer data) {
  auto* watch = static_cast<StopWATCH*>(data);
  if (!g_stopQuery || !g_stopQuery()) return G_SOURCE_CONTINUE;
  watch->gone = true;
  gtk_dialog_response(GTK_DIALOG(watch->dialog), GTK_RESPONSE_DELETE_EVENT);
  return G_SOURCE_REMOVE;
}

// Runs a dialog until it is answered or the program is asked to stop (which
// closes it): GTK's own loop sees no signal. The stop's descriptor is
// watched (a stop that came before the dialog opened left it readable), so
// an open dialog sleeps until something happens; only without one is the
// question asked every 50 ms.
int RunDialog(GtkWidget* dialog) {
  StopWATCH stop{dialog, false};
  guint watch = 0;
  if (g_stopWakeFd >= 0) {
    watch = g_unix_fd_add(
        g_stopWakeFd, G_IO_IN,
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
          if (CloseWhenStopped(data) == G_SOURCE_REMOVE) return G_SOURCE_REMOVE;
          // Readable without a stop asked for (the signal's mark of a stop
          // already called off): what it holds is of no use; a stop that
          // came meanwhile is answered.
          char bytes[64];
          while (read(fd, bytes, sizeof bytes) > 0) {
          }
          return CloseWhenStopped(data);
        },
        &stop);
  } else {
    watch = g_timeout_add(50, CloseWhenStopped, &stop);
  }
#ifdef GDK_WINDOWING_X11
  // The dialog takes the keyboard once it shows, and gives it back to the
  // window that had it when it goes: where no window manager hands the focus
  // around, its keys (Enter, Esc) would go on reaching the title's window.
  ::Display* x = nullptr;
  ::Window before = 0;
  if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(dialog))) {
    x = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(dialog));
    int revert = 0;
    XGetInputFocus(x, &before, &revert);
    g_signal_connect(dialog, "map-event", G_CALLBACK(+[](GtkWidget* shown, GdkEvent*, gpointer) -> gboolean {
                       if (GdkWindow* w = gtk_widget_get_window(shown)) gdk_window_focus(w, GDK_CURRENT_TIME);
                       return FALSE;
                     }),
                     nullptr);
  }
#endif
  const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  if (!stop.gone) g_source_remove(watch);
#ifdef GDK_WINDOWING_X11
  if (x && before > PointerRoot) {
    gtk_widget_hide(dialog);
    // The window may have gone meanwhile: its error is no failure here.
    gdk_x11_display_error_trap_push(gtk_widget_get_display(dialog));
    XWindowAttributes seen{};
    if (XGetWindowAttributes(x, before, &seen) && seen.map_state == IsViewable)
      XSetInputFocus(x, before, RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(gtk_widget_get_display(dialog));
  }
#endif
  return answer;
}

// Lets GTK finish closing its windows before control goes back to the caller.
void Drain() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// A file chooser opens no larger than the work area of the screen, in its
// middle: GTK gives it a size of its own, which on a small screen puts its
// buttons out of sight (where no window manager keeps windows on the screen).
void FitOnScreen(GtkWidget* dialog) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    if (area.width > 0 && area.height > 0) {
      // GTK keeps the sizes it asks for within the hints, the chooser's own
      // among them.
      GdkGeometry most{};
      most.max_width = area.width;
      most.max_height = area.height;
      gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &most, GDK_HINT_MAX_SIZE);
    }
  }
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
}

// Runs a file chooser; on acceptance the chosen name goes to path and, with
// many, every chosen name to many.
bool RunChooser(GtkWidget* dialog, std::string& path, std::vector<std::string>* many = nullptr) {
  FitOnScreen(dialog);
  bool ok = RunDialog(dialog) == GTK_RESPONSE_ACCEPT;
  if (ok) {
    char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    ok = name != nullptr;
    if (name) {
      path = name;
      g_free(name);
    }
    if (ok && many) {
      GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      for (GSList* n = names; n; n = n->next) {
        many->emplace_back(static_cast<const char*>(n->data));
        g_free(n->data);
      }
      g_slist_free(names);
    }
  }
  gtk_widget_destroy(dialog);
  Drain();
  return ok;
}

bool Available() {
  static int state = -1;
  if (state < 0) {
    // The dialogs draw nothing through OpenGL: GDK is asked not to look
    // for it. Its look asks the display through a library that takes a
    // connection broken meanwhile (the server ending while the first box
    // opens) for an answer and crashes, where Xlib would report the loss.
    const bool askedForGl = std::getenv("GDK_GL") != nullptr;
    if (!askedForGl) setenv("GDK_GL", "disable", 0);
    state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    // Programs a title starts do not inherit the word.
    if (!askedForGl) unsetenv("GDK_GL");
    // GTK's own handler of a lost display exits through the teardown that
    // waits on it.
#ifdef GDK_WINDOWING_X11
    if (state == 1 && GDK_IS_X11_DISPLAY(gdk_display_get_default())) qzx11::EndWhenTheDisplayIsLost();
#endif
  }
  return state == 1;
}

int ShowMessageBox(const std::string& text, const std::string& caption, UINT type, const RECT& over) {
  GtkMessageType kind = GTK_MESSAGE_OTHER;
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: kind = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: kind = GTK_MESSAGE_QUESTION; break;
    case MB_ICONEXCLAMATION: kind = GTK_MESSAGE_WARNING; break;
    case MB_ICONASTERISK: kind = GTK_MESSAGE_INFO; break;
    default: break;
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const MessageBoxBUTTONS buttons = MessageBoxButtonsOf(type);
  for (std::size_t i = 0; i < buttons.count; ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons.button[i].label, buttons.button[i].code);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.button[MessageBoxDefault(type)].code);
  if (over.right > over.left && over.bottom > over.top) {
    // Moved once made and before it maps, so that it never shows elsewhere
    // first.
    gtk_widget_realize(dialog);
    GtkRequisition size{};
    gtk_widget_get_preferred_size(dialog, nullptr, &size);
    gtk_window_move(GTK_WINDOW(dialog), (over.left + over.right - size.width) / 2,
                    (over.top + over.bottom - size.height) / 2);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  }
  int answer = RunDialog(dialog);
  gtk_widget_destroy(dialog);
  Drain();
  // Closed by the window frame: the refusing button.
  return answer < 0 ? MessageBoxRefusal(type) : answer;
}

bool FolderDialog(const std::string& title, const std::string& start, std::string& path) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Folders of the file system only; a new folder can be made from the dialog.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  if (!start.empty()) gtk_file_chooser_set_current_folder(chooser, start.c_str());
  return RunChooser(dialog, path);
}

bool FileDialog(bool save, const std::string& title, const std::string& initial,
                   const std::vector<std::pair<std::string, std::string>>& filters, int filterIndex,
                bool overwritePrompt, std::string& path, std::vector<std::string>* many) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, overwritePrompt ? TRUE : FALSE);
  if (many && !save) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  int index = 1;
  for (const auto& [name, patterns] : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    std::size_t start = 0;
    while (start <= patterns.size()) {
      std::size_t end = patterns.find(';', start);
      std::string one = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // Windows patterns match without regard to case.
      std::string pattern;
      for (char c : one) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
          pattern += '[';
          pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          pattern += ']';
        } else if (c != ' ') {
          pattern += c;
        }
      }
      if (!pattern.empty()) gtk_file_filter_add_pattern(filter, pattern.c_str());
      if (end == std::string::npos) break;
      start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, filter);
    if (index == filterIndex) gtk_file_chooser_set_filter(chooser, filter);
    ++index;
  }
  if (!initial.empty()) {
    if (save) {
      gtk_file_chooser_set_current_name(chooser, initial.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, initial.c_str());
    }
  }
  return RunChooser(dialog, path, many);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const GtkDialogFUNCS* QzGtkDialogs() {
  static const GtkDialogFUNCS funcs{&Available, &ShowMessageBox, &FolderDialog, &FileDialog, &SetStopQuery};
  return &funcs;
}
