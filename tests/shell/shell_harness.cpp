// tulvo_shell_harness: runs the launcher's shell, with the launcher's context and command
// dispatcher, on another start address, for the window tests, the benchmark and the run
// script. Only the start address differs from the program.
//
//   tulvo_shell_harness START_ADDRESS
//
// It reports what happens, one line each on standard output, with the monotonic clock's time
// in microseconds:
//   mapped T                 window `main` is on the screen
//   painted T                its first frame (the background colour) is drawn
//   load-committed T URI     the web view began to show a page
//   load-finished T URI      a page has loaded
//   dialog T TITLE|OWNED     a dialog appeared: its title, and whether it has an owner window
//   eval T JSON              the result of an `eval` line (below), as JSON, or "error: ..."
// and takes commands, one a line, on standard input:
//   eval SCRIPT              runs the script in the window's page (its value is reported)
//   end-web-process          ends the web process, as a crash would
//   dialog-accept FOLDER     chooses FOLDER in the open folder dialog
//   dialog-cancel            cancels the open folder dialog
//   screenshot FILE          saves window `main` to FILE (PNG) once the screen shows the page as
//                            it is now, then reports "screenshot T FILE" (or "screenshot T
//                            error: ..." when the screen does not come to show it in 30 s)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "config/app_context.h"
#include "platform/glib_handle_posix.h"
#include "shell/shell.h"

namespace {

using tulvo::platform::GErrorPtr;
using tulvo::platform::GRef;
using tulvo::platform::GText;

GtkWidget* g_main_window = nullptr;
GtkWidget* g_dialog = nullptr;
bool g_painted = false;

void report(std::string_view what, std::string_view detail = {}) {
  std::string line(what);
  line += ' ';
  line += std::to_string(g_get_monotonic_time());
  if (!detail.empty()) {
    line += ' ';
    for (const char c : detail)
      line += (c == '\n' || c == '\r') ? ' ' : c;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

WebKitWebView* web_view() {
  if (g_main_window == nullptr)
    return nullptr;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(g_main_window));
  return child != nullptr && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

gboolean after_draw(GtkWidget*, cairo_t*, gpointer) {
  if (!g_painted) {
    g_painted = true;
    report("painted");
  }
  return FALSE;
}

// Every window that maps: window `main` (the first one) or a dialog.
gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* object = G_OBJECT(g_value_get_object(&values[0]));
  if (!GTK_IS_WINDOW(object))
    return TRUE;
  GtkWindow* window = GTK_WINDOW(object);
  if (GTK_IS_DIALOG(window)) {
    g_dialog = GTK_WIDGET(window);
    const gchar* title = gtk_window_get_title(window);
    std::string detail = title != nullptr ? title : "";
    detail += gtk_window_get_transient_for(window) != nullptr ? "|owned" : "|unowned";
    report("dialog", detail);
  } else if (g_main_window == nullptr &&
             gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
    g_main_window = GTK_WIDGET(window);
    g_signal_connect_after(window, "draw", G_CALLBACK(after_draw), nullptr);
    report("mapped");
  }
  return TRUE;
}

gboolean on_load_changed(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
  const auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1]));
  const gchar* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED)
    report("load-committed", uri != nullptr ? uri : "");
  else if (event == WEBKIT_LOAD_FINISHED)
    report("load-finished", uri != nullptr ? uri : "");
  return TRUE;
}

void on_eval_done(GObject* view, GAsyncResult* result, gpointer) {
  GErrorPtr error;
  const GRef<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
  if (!value) {
    report("eval", std::string("error: ") + error->message);
    return;
  }
  const GText json(jsc_value_to_json(value.get(), 0));
  report("eval", json ? json.get() : "null");
}

// A screenshot on its way: the page's own picture of how it looks now, which the screen must
// show before the window is saved.
struct Screenshot {
  std::string file;
  GRef<GdkPixbuf> page;
  gint64 deadline = 0;
};

// Window `main` as the screen shows it, read from the screen: the web view may draw into
// windows of its own.
GRef<GdkPixbuf> grab_main_window() {
  GdkWindow* window = gtk_widget_get_window(g_main_window);
  gint x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  gdk_display_sync(gdk_window_get_display(window));
  return GRef<GdkPixbuf>(gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y,
                                                    gdk_window_get_width(window),
                                                    gdk_window_get_height(window)));
}

bool same_pixels(GdkPixbuf* a, GdkPixbuf* b) {
  const int width = gdk_pixbuf_get_width(a);
  const int height = gdk_pixbuf_get_height(a);
  if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b))
    return false;
  const int a_step = gdk_pixbuf_get_n_channels(a);
  const int b_step = gdk_pixbuf_get_n_channels(b);
  const guchar* a_row = gdk_pixbuf_read_pixels(a);
  const guchar* b_row = gdk_pixbuf_read_pixels(b);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = a_row + x * a_step;
      const guchar* q = b_row + x * b_step;
      if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
        return false;
    }
    a_row += gdk_pixbuf_get_rowstride(a);
    b_row += gdk_pixbuf_get_rowstride(b);
  }
  return true;
}

// Saves window `main` once the screen shows what the page drew: the page's own work (a
// script's changes, its frames) reaches the screen some frames after the page has made it.
// False while the screen does not show it yet and there is time left.
bool save_when_shown(Screenshot& shot) {
  const GRef<GdkPixbuf> screen = grab_main_window();
  const bool shown = screen && same_pixels(screen.get(), shot.page.get());
  if (!shown && g_get_monotonic_time() < shot.deadline)
    return false;
  if (!shown)
    report("screenshot", "error: the window did not come to show the page in 30 s");
  else if (gdk_pixbuf_save(screen.get(), shot.file.c_str(), "png", nullptr, nullptr))
    report("screenshot", shot.file);
  else
    report("screenshot", "error: cannot save " + shot.file);
  return true;
}

gboolean poll_screenshot(gpointer data) {
  auto* shot = static_cast<Screenshot*>(data);
  if (!save_when_shown(*shot))
    return G_SOURCE_CONTINUE;
  delete shot;
  return G_SOURCE_REMOVE;
}

void on_page_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Screenshot> shot(static_cast<Screenshot*>(data));
  GErrorPtr error;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, error.out());
  if (surface == nullptr) {
    report("screenshot", std::string("error: ") + error->message);
    return;
  }
  shot->page.reset(gdk_pixbuf_get_from_surface(surface, 0, 0,
                                               cairo_image_surface_get_width(surface),
                                               cairo_image_surface_get_height(surface)));
  cairo_surface_destroy(surface);
  if (!shot->page) {
    report("screenshot", "error: the page's picture cannot be read");
    return;
  }
  shot->deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  if (!save_when_shown(*shot))
    g_timeout_add(20, poll_screenshot, shot.release());
}

void take_screenshot(std::string file) {
  WebKitWebView* view = web_view();
  if (view == nullptr) {
    report("screenshot", "error: window main shows no page");
    return;
  }
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, on_page_snapshot, new Screenshot{std::move(file), {}, 0});
}

void accept_dialog(GtkWidget* dialog) {
  g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(accept_dialog), nullptr);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
}

void run_command(std::string_view line) {
  if (line.starts_with("eval ")) {
    if (WebKitWebView* view = web_view()) {
      const std::string script(line.substr(5));
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          on_eval_done, nullptr);
    }
  } else if (line == "end-web-process") {
    if (WebKitWebView* view = web_view())
      webkit_web_view_terminate_web_process(view);
  } else if (line.starts_with("dialog-accept ") && g_dialog != nullptr) {
    // The dialog takes its folder once it has changed to it.
    const std::string folder(line.substr(14));
    g_signal_connect(g_dialog, "current-folder-changed", G_CALLBACK(accept_dialog), nullptr);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(g_dialog), folder.c_str());
    g_dialog = nullptr;
  } else if (line.starts_with("screenshot ")) {
    take_screenshot(std::string(line.substr(11)));
  } else if (line == "dialog-cancel" && g_dialog != nullptr) {
    gtk_dialog_response(GTK_DIALOG(g_dialog), GTK_RESPONSE_CANCEL);
    g_dialog = nullptr;
  }
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  GText line;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, line.out(), &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR)
    return G_SOURCE_REMOVE;
  if (line) {
    std::string_view text(line.get(), length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.remove_suffix(1);
    run_command(text);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tulvo_shell_harness START_ADDRESS\n", stderr);
    return 2;
  }
  auto context = tulvo::config::build_app_context(tulvo::config::EmbeddedAssets{});
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().text.c_str());
    return 1;
  }
  tulvo::shell::Builder builder;
  builder.invoke_handler(&tulvo::commands::dispatch_command_once).start_address(argv[1]);
  auto app = std::move(builder).build(std::move(*context));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().text.c_str());
    return 1;
  }

  // Watch every window and web view that the shell makes, without a hook of its own.
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr, nullptr);
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
                             on_load_changed, nullptr, nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);

  (*app)->run([](tulvo::shell::AppEvent) {});
}
