#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "base/text.h"
#include "platform/glib_handle_posix.h"
#include "platform/unique_handle.h"
#include "shell/channel.h"
#include "shell/failure_page.h"
#include "shell/shell.h"
#include "shell/shown_page.h"
#include "url/url.h"

// The shell on GTK 3 and WebKitGTK: window `main` holds one WebKitWebView; the page's calls
// reach the shell through a URI scheme of its own, whose requests WebKit hands to the main
// thread.
namespace tulvo::shell {
namespace {

using platform::GBytesRef;
using platform::GErrorPtr;
using platform::GRef;
using platform::GText;

// A script that the web view injects into its pages.
using UserScriptRef = platform::UniquePointer<WebKitUserScript, webkit_user_script_unref>;

// The header map of a response.
using SoupHeadersRef = platform::UniquePointer<SoupMessageHeaders, soup_message_headers_unref>;

std::string to_text(const GText& text) {
  return text ? std::string(text.get()) : std::string();
}

// One request of the call scheme.
class SchemeRequest final : public ChannelRequest {
 public:
  explicit SchemeRequest(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

  std::string method() const override {
    const gchar* method = webkit_uri_scheme_request_get_http_method(request_.get());
    return method != nullptr ? method : "";
  }

  std::optional<std::string> header(std::string_view name) const override {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request_.get());
    if (headers == nullptr)
      return std::nullopt;
    // Soup compares header names without regard to case, and joins repeated ones with ", ".
    const char* value = soup_message_headers_get_list(headers, std::string(name).c_str());
    if (value == nullptr)
      return std::nullopt;
    return std::string(value);
  }

  Expected<std::string, std::string> read_body() override {
    GRef<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request_.get()));
    std::string body;
    if (!stream)
      return body;
    char buffer[64 * 1024];
    while (true) {
      GErrorPtr error;
      const gssize read =
          g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, error.out());
      if (read < 0)
        return std::unexpected(std::string(error->message));
      if (read == 0)
        return body;
      body.append(buffer, static_cast<std::size_t>(read));
    }
  }

  void respond(ChannelResponse answer) override {
    const gsize length = answer.body.size();
    const GBytesRef bytes(g_bytes_new(answer.body.data(), length));
    GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GRef<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    const char* reason = answer.status == 200   ? "OK"
                         : answer.status == 405 ? "Method Not Allowed"
                                                : "Bad Request";
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                          reason);
    // A header map replaces the content type set on its own, so it goes into the map.
    SoupHeadersRef headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Content-Type", "application/json; charset=utf-8");
    soup_message_headers_append(headers.get(), "Cache-Control", "no-store");
    if (answer.allow_origin) {
      soup_message_headers_append(headers.get(), "Access-Control-Allow-Origin",
                                  answer.allow_origin->c_str());
      soup_message_headers_append(headers.get(), "Vary", "Origin");
    }
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    // When the page that asked has gone, WebKit drops the answer.
    webkit_uri_scheme_request_finish_with_response(request_.get(), response.get());
  }

 private:
  GRef<WebKitURISchemeRequest> request_;
};

// Window `main` as one call sees it. It holds the window and its web view weakly: a call that
// outlives the window finds it gone.
class CallWindow final : public ShellWindow {
 public:
  CallWindow(std::string label, GtkWidget* window, WebKitWebView* view,
             std::shared_ptr<const ShownPage> shown)
      : label_(std::move(label)), shown_(std::move(shown)) {
    g_weak_ref_init(&window_, window);
    g_weak_ref_init(&view_, view);
  }
  CallWindow(const CallWindow&) = delete;
  CallWindow& operator=(const CallWindow&) = delete;
  ~CallWindow() override {
    g_weak_ref_clear(&window_);
    g_weak_ref_clear(&view_);
  }

  std::string label() const override { return label_; }
  // A plain web-view window: its web view has the window's label.
  std::string webview_label() const override { return label_; }

  Expected<std::string, std::string> page_url() const override {
    GRef<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(&view_)));
    if (!view)
      return std::unexpected("window " + label_ + " has closed");
    // No page of the web view can call before its document is committed; a call that
    // arrives all the same is judged by no address.
    if (!shown_->address())
      return std::unexpected("window " + label_ + " shows no page yet");
    return *shown_->address();
  }

  void close() override {
    // After the call has returned, as the window's close button would. The idle source
    // takes the reference over and drops it once it has run.
    if (GRef<GtkWidget> window(static_cast<GtkWidget*>(g_weak_ref_get(&window_))); window) {
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            gtk_window_close(GTK_WINDOW(data));
            return G_SOURCE_REMOVE;
          },
          window.release(), g_object_unref);
    }
  }

 private:
  std::string label_;
  std::shared_ptr<const ShownPage> shown_;
  mutable GWeakRef window_;
  mutable GWeakRef view_;
};

// WebKit's web-process sandbox is bubblewrap. It is turned on where bubblewrap is installed
// and can make its namespaces here. In a container that forbids them, turning it on would
// only keep every page from loading, so the web process runs there as it does without a
// sandbox. The probe runs the sandbox's own program once, which takes a few milliseconds.
bool sandbox_available() {
  const GText bwrap(g_find_program_in_path("bwrap"));
  if (!bwrap)
    return false;
  const gchar* argv[] = {bwrap.get(),         "--ro-bind", "/",    "/",    "--unshare-all",
                         "--die-with-parent", "--",        "true", nullptr};
  gint status = 0;
  const gboolean spawned = g_spawn_sync(
      nullptr, const_cast<gchar**>(argv), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
      nullptr, nullptr, nullptr, &status, nullptr);
  return spawned && g_spawn_check_wait_status(status, nullptr);
}

// The address that window `main` loads first: the front-end address itself for the app path
// "index.html", any other app path resolved against it.
Result<std::string> first_address(const config::AppContext& context,
                                  const config::MainWindowSettings& window) {
  const url::Url& frontend = context.config.build.frontend_url;
  if (window.app_path == config::kMainWindowAppPath)
    return frontend.href();
  auto resolved = url::parse(window.app_path, frontend);
  if (!resolved)
    return fail(fill("the page address of window {} is invalid: {}",
                     {window.label, resolved.error().reason()}));
  return resolved->href();
}

class GtkApp final : public App {
 public:
  GtkApp(config::AppContext context, CommandHandler handler, std::string start_address,
         bool sandbox)
      : context_(std::move(context)),
        window_settings_(context_.config.windows.front()),
        channel_(context_, std::move(handler)),
        start_address_(std::move(start_address)),
        sandbox_(sandbox) {}

  [[noreturn]] void run(EventCallback callback) override {
    create_window();
    if (callback)
      callback(AppEvent::kReady);
    gtk_main();
    if (callback)
      callback(AppEvent::kExit);
    std::exit(0);
  }

 private:
  GRef<WebKitWebContext> make_web_context() {
    // The web view's data lives in a folder named after the application identifier, in the
    // user's data folder (and its cache in the user's cache folder).
    const std::string& identifier = context_.config.identifier;
    const std::string data =
        to_text(GText(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr)));
    const std::string cache =
        to_text(GText(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr)));
    GRef<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    GRef<WebKitWebContext> web_context(
        webkit_web_context_new_with_website_data_manager(data_manager.get()));
    webkit_web_context_set_sandbox_enabled(web_context.get(), sandbox_);

    const std::string scheme(kCallScheme);
    webkit_web_context_register_uri_scheme(web_context.get(), scheme.c_str(),
                                           &GtkApp::on_call_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    return web_context;
  }

  void create_window() {
    const config::MainWindowSettings& settings = window_settings_;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, settings.title.value_or(context_.config.product_name).c_str());
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_default_size(window, static_cast<gint>(settings.width),
                                static_cast<gint>(settings.height));
    if (settings.center)
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    set_icon(window);

    const GRef<WebKitWebContext> web_context = make_web_context();
    GRef<WebKitSettings> view_settings(webkit_settings_new());
    if (settings.user_agent)
      webkit_settings_set_user_agent(view_settings.get(), settings.user_agent->c_str());
    GRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
    if (context_.config.with_global_script) {
      for (const std::string_view script : context_.global_scripts) {
        const UserScriptRef user_script(webkit_user_script_new(
            std::string(script).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content.get(), user_script.get());
      }
    }
    GtkWidget* view_widget = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(), "settings",
                     view_settings.get(), "user-content-manager", content.get(), nullptr));
    view_ = WEBKIT_WEB_VIEW(view_widget);
    // The window's size is its content's: a window that cannot be resized keeps it.
    gtk_widget_set_size_request(view_widget, static_cast<gint>(settings.width),
                                static_cast<gint>(settings.height));

    if (settings.background_color) {
      const config::Rgba& c = *settings.background_color;
      const GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
      webkit_web_view_set_background_color(view_, &rgba);
      GRef<GtkCssProvider> css(gtk_css_provider_new());
      const std::string rule = "window { background-color: rgba(" + std::to_string(c.red) + ", " +
                               std::to_string(c.green) + ", " + std::to_string(c.blue) + ", " +
                               std::to_string(c.alpha / 255.0) + "); }";
      gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
      gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                     GTK_STYLE_PROVIDER(css.get()),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }

    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkApp::on_load_changed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(&GtkApp::on_uri_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkApp::on_load_failed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkApp::on_web_process_ended),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkApp::on_window_destroyed), this);

    gtk_container_add(GTK_CONTAINER(window_), view_widget);
    gtk_widget_show_all(window_);
    webkit_web_view_load_uri(view_, start_address_.c_str());
  }

  void set_icon(GtkWindow* window) {
    const config::Image& icon = context_.default_window_icon;
    const std::size_t stride = std::size_t{icon.width} * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < stride * icon.height)
      return;
    // The pixels are constant data of the program: referenced, not copied.
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(stride), nullptr, nullptr));
    gtk_window_set_default_icon(pixbuf.get());
    gtk_window_set_icon(window, pixbuf.get());
  }

  // Shows a failure page under `address`, so that its reload button loads that address again.
  // The web view takes the address at once, before the failure page is there: the load counts
  // from here, not from its start.
  void load_failure_page(const std::string& html, const std::string& address) {
    shown_->load_started();
    webkit_web_view_load_alternate_html(view_, html.c_str(), address.c_str(), address.c_str());
  }

  void show_failure(std::string_view heading, std::string_view sentence, std::string_view reason) {
    // Under the address of the page that stopped working.
    load_failure_page(failure_page(heading, sentence, reason),
                      shown_->address().value_or(start_address_));
  }

  static void on_call_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (view == nullptr || view != self->view_) {
      GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                          "not a request of window main"));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
    self->channel_.receive(std::make_unique<SchemeRequest>(request),
                           std::make_shared<CallWindow>(self->window_settings_.label, self->window_,
                                                        view, self->shown_));
  }

  // The web view tells the page that it shows what it does.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    ShownPage& shown = *static_cast<GtkApp*>(data)->shown_;
    if (event == WEBKIT_LOAD_STARTED) {
      shown.load_started();
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      const gchar* uri = webkit_web_view_get_uri(view);
      shown.load_committed(uri != nullptr ? uri : "");
    }
  }

  static void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    if (const gchar* uri = webkit_web_view_get_uri(view); uri != nullptr)
      static_cast<GtkApp*>(data)->shown_->address_changed(uri);
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                 gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    if (event != WEBKIT_LOAD_COMMITTED)
      self->shown_->load_failed_before_commit();
    // A load replaced by another one, or turned into a download, is no failure.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      return FALSE;
    }
    const std::string failed = uri != nullptr ? uri : self->start_address_;
    self->load_failure_page(
        failure_page("The launcher's page could not be loaded",
                     "Check the connection to the Internet, then load the page again.",
                     fill("{}: {}", {failed, error->message})),
        failed);
    return TRUE;
  }

  static void on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                   gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                          ? "the web process used more memory than it may"
                      : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? "the web process was ended"
                                                                       : "the web process crashed";
    self->show_failure("The launcher's page stopped working", "Load the page again to go on.", why);
  }

  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkApp*>(data);
    self->window_ = nullptr;
    self->view_ = nullptr;
    gtk_main_quit();
  }

  config::AppContext context_;
  const config::MainWindowSettings& window_settings_;
  CallChannel channel_;
  std::string start_address_;
  bool sandbox_;
  std::shared_ptr<ShownPage> shown_ = std::make_shared<ShownPage>();
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<App>> Builder::build(config::AppContext context) && {
  if (context.config.windows.empty())
    return fail("the configuration names no window");
  if (!gtk_init_check(nullptr, nullptr))
    return fail("cannot open a display");
  auto address = first_address(context, context.config.windows.front());
  if (!address)
    return std::unexpected(address.error());
  std::string start = start_address_.value_or(std::move(*address));
  return std::make_unique<GtkApp>(std::move(context), std::move(handler_), std::move(start),
                                  sandbox_available());
}

}  // namespace tulvo::shell
