/*
 * Shows a Qt widget inside a foreign X11 window, either the desktop root or one given by id, by
 * copying its painted pixels there over its own XCB connection. Open connects, finds the target,
 * accepts only 32-bit 8-8-8 or 16-bit 5-6-5 true-colour visuals, selects structure and expose
 * events and creates a GC; a socket notifier drains that connection's events. Attach keeps the
 * widget off screen and sized to the window, and an application-wide event filter collects its
 * paints into dirty_. A queued Push converts those areas and writes them with put-image requests.
 * Gone marks the window lost and defers the caller's callback.
 */
#include "presentation/host_window.h"

#include <chrono>
#include <thread>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QSocketNotifier>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vistrola {

namespace {

// XCB replies are allocated with malloc; Reply owns one and releases it with free.
struct FreeReply {
  void operator()(void *p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

constexpr uint8_t kBadWindow = 3;
constexpr uint8_t kBadDrawable = 9;

std::string Hex(unsigned long id) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", id);
  return buf;
}

// With only_if_exists set, an atom no client has interned comes back as NONE instead of being
// created, so an absent atom means there is no virtual root.
xcb_atom_t ExistingAtom(xcb_connection_t *c, const char *name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
  return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window managers that draw the desktop on a window of their own mark it
// with __SWM_VROOT on a child of the root; savers drawing "on the root" draw
// there instead.
xcb_window_t VirtualRoot(xcb_connection_t *c, xcb_window_t root) {
  const xcb_atom_t vroot = ExistingAtom(c, "__SWM_VROOT");
  if (vroot == XCB_ATOM_NONE) return root;
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree) return root;
  const xcb_window_t *kids = xcb_query_tree_children(tree.get());
  const int n = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_get_property_cookie_t> cookies;
  cookies.reserve(size_t(n));
  for (int i = 0; i < n; ++i)
    cookies.push_back(xcb_get_property(c, 0, kids[i], vroot, XCB_ATOM_WINDOW, 0, 1));
  xcb_window_t found = root;
  // Every reply is fetched and freed, even after a match. The first child whose property holds
  // exactly one window (format 32, 4 bytes) gives the result.
  for (int i = 0; i < n; ++i) {
    Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(c, cookies[size_t(i)], nullptr));
    if (found == root && p && p->type == XCB_ATOM_WINDOW && p->format == 32 &&
        xcb_get_property_value_length(p.get()) == 4)
      found = *static_cast<const xcb_window_t *>(xcb_get_property_value(p.get()));
  }
  return found;
}

const xcb_visualtype_t *FindVisual(const xcb_setup_t *setup, xcb_visualid_t id) {
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == id) return v.data;
  return nullptr;
}

int BitsPerPixel(const xcb_setup_t *setup, uint8_t depth) {
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == depth) return f.data->bits_per_pixel;
  return 0;
}

}  // namespace

XDisplayProbe::XDisplayProbe() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
      c_ = c;
      return;
    }
    xcb_disconnect(c);
  }
  const char *display = std::getenv("DISPLAY");
  why_ = std::string("cannot open the X display ") + (display ? display : "(DISPLAY is not set)");
}

XDisplayProbe::~XDisplayProbe() {
  if (c_) xcb_disconnect(c_);
}

std::unique_ptr<HostWindow> HostWindow::Open(std::optional<unsigned long> window,
                                             std::string *why) {
  // Each failure stores the reason in *why when why is given and returns null; once host exists,
  // its destructor disconnects.
  auto fail = [&](const std::string &reason) {
    if (why) *why = reason;
    return nullptr;
  };
  int screenNumber = 0;
  xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    const char *display = std::getenv("DISPLAY");
    return fail(std::string("cannot open the X display ") +
                (display ? display : "(DISPLAY is not set)"));
  }
  std::unique_ptr<HostWindow> host(new HostWindow);
  host->c_ = c;
  const xcb_setup_t *setup = xcb_get_setup(c);
  auto screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return fail("the X display has no screen " + std::to_string(screenNumber));
  host->root_ = screens.data->root;
  // With no window id, the target is the virtual root when the desktop has one, otherwise the
  // screen's root.
  const xcb_window_t target = window ? xcb_window_t(*window) : VirtualRoot(c, screens.data->root);
  host->window_ = target;

  Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, target), nullptr));
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, target), nullptr));
  // A missing reply to either request is taken to mean the id names no window.
  if (!geometry || !attributes) return fail("there is no window " + Hex(target) + " on the display");
  if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
    return fail("window " + Hex(target) + " cannot be drawn into (input only)");
  host->root_ = geometry->root;
  host->size_ = QSize(geometry->width, geometry->height);
  host->depth_ = geometry->depth;

  const xcb_visualtype_t *visual = FindVisual(setup, attributes->visual);
  const int bpp = BitsPerPixel(setup, geometry->depth);
  const bool trueColor = visual && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                    visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
  // Only two layouts are written: 32 bits per pixel with 8-8-8 masks, matching QImage RGB32, and
  // 16 bits with 5-6-5 masks, matching RGB16. Anything else fails.
  if (trueColor && bpp == 32 && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
      visual->blue_mask == 0xff) {
    host->pixels_ = Pixels::Rgb32;
  } else if (trueColor && bpp == 16 && visual->red_mask == 0xf800 && visual->green_mask == 0x7e0 &&
             visual->blue_mask == 0x1f) {
    host->pixels_ = Pixels::Rgb16;
  } else {
    return fail("window " + Hex(target) + " has a pixel format this player cannot write (depth " +
                std::to_string(int(geometry->depth)) + ")");
  }
  host->swapBytes_ = setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;

  // Other clients' masks on the window are theirs; this one is ours alone.
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
  xcb_change_window_attributes(c, target, XCB_CW_EVENT_MASK, &mask);
  host->gc_ = xcb_generate_id(c);
  const uint32_t noExposures = 0;
  // GraphicsExposures is off, so put-image through this GC raises no exposure events back.
  xcb_create_gc(c, xcb_gcontext_t(host->gc_), target, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  // Sends the maximum-request-length query now, so Put's later read of the value does not have to
  // start a round trip.
  xcb_prefetch_maximum_request_length(c);
  // A round trip: a window destroyed since the geometry was read, or a
  // refused request, has reported itself by now.
  Reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (xcb_connection_has_error(c)) return fail("the X display connection broke");

  // The notifier is a child of host and is deleted with it; each readable socket runs Drain.
  host->notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, host.get());
  QObject::connect(host->notifier_, &QSocketNotifier::activated, host.get(),
                   [h = host.get()] { h->Drain(); });
  // Reads anything already queued, such as an error or destroy notice for the window, so a window
  // lost during setup makes Open fail.
  host->Drain();
  if (host->gone_) return fail("window " + Hex(target) + " went away");
  return host;
}

HostWindow::~HostWindow() {
  Detach();
  if (c_) {
    if (gc_) xcb_free_gc(c_, xcb_gcontext_t(gc_));
    xcb_disconnect(c_);
  }
}

// Returns the RandR monitor, in root coordinates, that holds the window's centre, falling back to
// the whole root when RandR 1.5 monitors are unavailable. Example: an 800x600 window at (1920,0)
// has centre (2320,300), which lies in a monitor at x 1920 that is 1920 wide.
QRect HostWindow::Monitor() const {
  Reply<xcb_get_geometry_reply_t> rootGeometry(
      xcb_get_geometry_reply(c_, xcb_get_geometry(c_, xcb_window_t(root_)), nullptr));
  const QRect whole = rootGeometry ? QRect(0, 0, rootGeometry->width, rootGeometry->height)
                                   : QRect(QPoint(), size_);
  Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
      c_, xcb_translate_coordinates(c_, xcb_window_t(window_), xcb_window_t(root_), 0, 0), nullptr));
  const QPoint centre = origin ? QPoint(origin->dst_x + size_.width() / 2,
                                        origin->dst_y + size_.height() / 2)
                               : whole.center();
  const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c_, &xcb_randr_id);
  if (!randr || !randr->present) return whole;
  Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
  if (!version || version->major_version < 1 ||
      (version->major_version == 1 && version->minor_version < 5))
    return whole;
  Reply<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
      c_, xcb_randr_get_monitors(c_, xcb_window_t(root_), 1), nullptr));
  if (!monitors) return whole;
  QRect best;
  for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem;
       xcb_randr_monitor_info_next(&m)) {
    QRect r(m.data->x, m.data->y, m.data->width, m.data->height);
    if (r.contains(centre)) return r;
    // When no monitor holds the centre, the first one listed is returned.
    if (best.isNull()) best = r;
  }
  return best.isEmpty() ? whole : best;
}

ScreenInfo HostWindow::MonitorScreen() const {
  ScreenInfo info;
  const QRect m = Monitor();
  if (m.width() > 0 && m.height() > 0) {
    info.width = m.width();
    info.height = m.height();
  }
  // Xft.dpi in the server's resource database is the desktop's own setting.
  Reply<xcb_get_property_reply_t> resources(xcb_get_property_reply(
      c_,
      xcb_get_property(c_, 0, xcb_window_t(root_), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0,
                       1 << 16),
      nullptr));
  if (resources && resources->format == 8) {
    std::string db(static_cast<const char *>(xcb_get_property_value(resources.get())),
                   size_t(xcb_get_property_value_length(resources.get())));
    // Only a match at the start of a line counts, so a key that merely ends in "Xft.dpi:" is
    // skipped; only the first occurrence is tried.
    size_t at = db.find("Xft.dpi:");
    if (at != std::string::npos && (at == 0 || db[at - 1] == '\n')) {
      double dpi = std::atof(db.c_str() + at + 8);
      // Values outside 24..2400 are ignored; others round to nearest, so 120.6 gives 121.
      if (dpi >= 24 && dpi <= 2400) info.dpi = int(dpi + 0.5);
    }
  }
  return info;
}

void HostWindow::Attach(QWidget *widget, std::function<void()> onGone) {
  // An earlier widget is detached first, so only one widget is attached at a time.
  Detach();
  widget_ = widget;
  onGone_ = std::move(onGone);
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  FitWidget();
  // If the widget is destroyed, this clears widget_ and detaches, so the filter and Push stop
  // using it.
  widgetGone_ = QObject::connect(widget, &QObject::destroyed, this, [this] {
    widget_ = nullptr;
    Detach();
  });
  qApp->installEventFilter(this);
  // A window already lost reports to the new callback at once, calling it directly rather than
  // queued.
  if (gone_ && onGone_) onGone_();
}

void HostWindow::FitWidget() {
  if (!widget_) return;
  // The widget's own units: the host's pixels over any scale Qt applies.
  const qreal dpr = std::max<qreal>(widget_->devicePixelRatioF(), 1);
  widget_->setGeometry(0, 0, std::max(int(std::ceil(size_.width() / dpr)), 1),
                       std::max(int(std::ceil(size_.height() / dpr)), 1));
}

void HostWindow::Detach() {
  if (widget_ || widgetGone_) qApp->removeEventFilter(this);
  QObject::disconnect(widgetGone_);
  widgetGone_ = {};
  widget_ = nullptr;
  onGone_ = nullptr;
  dirty_ = QRegion();
  SetPointerHidden(false);
}

void HostWindow::SetPointerHidden(bool hidden) {
  // No cursor is set on the root itself, on a lost window or without a connection. cursor_ is
  // nonzero exactly while the pointer is hidden, so the second check skips a request when the
  // state already matches.
  if (!c_ || gone_ || window_ == root_) return;
  if (hidden == (cursor_ != 0)) return;
  uint32_t value = XCB_CURSOR_NONE;
  if (hidden) {
    // An empty 1x1 cursor: X has no "no cursor".
    xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, 1, pixmap, xcb_window_t(window_), 1, 1);
    cursor_ = xcb_generate_id(c_);
    // The cursor keeps what it needs from the pixmap, so the pixmap is freed at once.
    xcb_create_cursor(c_, xcb_cursor_t(cursor_), pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_pixmap(c_, pixmap);
    value = uint32_t(cursor_);
  }
  xcb_change_window_attributes(c_, xcb_window_t(window_), XCB_CW_CURSOR, &value);
  if (!hidden) {
    xcb_free_cursor(c_, xcb_cursor_t(cursor_));
    cursor_ = 0;
  }
  xcb_flush(c_);
}

bool HostWindow::eventFilter(QObject *watched, QEvent *e) {
  // Returns false in every case, so the paint still reaches its widget; the filter only records
  // the region.
  if (e->type() != QEvent::Paint || !widget_ || !watched->isWidgetType()) return false;
  QWidget *w = static_cast<QWidget *>(watched);
  // Only paints of the attached widget or its descendants count. Their regions are mapped into the
  // widget's coordinates, so a child at (10,20) painting (0,0,5,5) adds (10,20,5,5).
  if (w != widget_ && !widget_->isAncestorOf(w)) return false;
  // The paint lands in the widget's backing store; the copy follows once the
  // event has been handled.
  dirty_ += static_cast<QPaintEvent *>(e)->region().translated(w->mapTo(widget_, QPoint(0, 0)));
  SchedulePush();
  return false;
}

void HostWindow::SchedulePush() {
  if (pushPending_) return;
  pushPending_ = true;
  QMetaObject::invokeMethod(this, [this] { Push(); }, Qt::QueuedConnection);
}

void HostWindow::Push() {
  pushPending_ = false;
  // Events are read first, so a resize or loss reported in the meantime is acted on before
  // copying.
  Drain();
  if (!widget_ || gone_) return;
  const QRegion region = dirty_ & QRect(QPoint(), size_);
  dirty_ = QRegion();
  if (region.isEmpty()) return;
  QBackingStore *store = widget_->backingStore();
  QPaintDevice *device = store ? store->paintDevice() : nullptr;
  // Pixels are read straight from the backing store when it is an image; otherwise the widget is
  // grabbed once per rectangle.
  const QImage *painted = device && device->devType() == QInternal::Image
                              ? static_cast<const QImage *>(device)
                              : nullptr;
  // Too many small rectangles cost more in requests than their union does.
  std::vector<QRect> rects(region.begin(), region.end());
  if (rects.size() > 16) rects = {region.boundingRect()};
  for (const QRect &r : rects) {
    if (painted) {
      const qreal dpr = painted->devicePixelRatio();
      // Logical rectangles become device pixels: with ratio 2, (3,4) sized 10x10 covers device
      // pixels (6,8) through (25,27).
      const QRect device = dpr == 1 ? r
                                    : QRect(QPoint(int(r.left() * dpr), int(r.top() * dpr)),
                                            QPoint(int((r.right() + 1) * dpr) - 1,
                                                   int((r.bottom() + 1) * dpr) - 1));
      const QRect area = device & painted->rect() & QRect(QPoint(), size_);
      Put(*painted, area, area.topLeft());
    } else {
      const QImage grabbed = widget_->grab(r).toImage();
      Put(grabbed, grabbed.rect() & QRect(QPoint(), size_ - QSize(r.left(), r.top())), r.topLeft());
    }
  }
  xcb_flush(c_);
}

void HostWindow::Put(const QImage &source, QRect from, QPoint to) {
  if (from.isEmpty()) return;
  QImage converted;
  const QImage *image = &source;
  const QImage::Format want = pixels_ == Pixels::Rgb16 ? QImage::Format_RGB16 : QImage::Format_RGB32;
  // For 32-bit output the ARGB formats share RGB32's layout and are read as they are; alpha is
  // forced opaque below.
  const bool direct = want == QImage::Format_RGB32
                          ? (source.format() == QImage::Format_RGB32 ||
                             source.format() == QImage::Format_ARGB32 ||
                             source.format() == QImage::Format_ARGB32_Premultiplied)
                          : source.format() == want;
  if (!direct) {
    // Only the needed rectangle is converted, so source coordinates restart at the origin.
    converted = source.copy(from).convertToFormat(want);
    image = &converted;
    from.moveTopLeft(QPoint(0, 0));
  }
  const QRect area(to, from.size());
  const int bytesPerPixel = want == QImage::Format_RGB32 ? 4 : 2;
  // Rows are padded to 4 bytes: a 3-pixel 16-bit row of 6 bytes is sent as 8.
  const int stride = (area.width() * bytesPerPixel + 3) & ~3;
  const uint32_t maxBytes = xcb_get_maximum_request_length(c_) * 4u;
  // The maximum request length is counted in 4-byte units, and a 1024-byte margin is kept; at
  // least one row goes per request. Example: 262140 units make 1048560 bytes, and 1047536 over a
  // 7680-byte row (1920 pixels at 4 bytes) gives 136 rows.
  const int rowsPerRequest = std::max(1, int((maxBytes > 4096 ? maxBytes - 1024 : 3072) / uint32_t(stride)));
  for (int y = 0; y < area.height(); y += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, area.height() - y);
    buffer_.assign(size_t(stride) * size_t(rows), 0);
    for (int j = 0; j < rows; ++j) {
      const uchar *src = image->constScanLine(from.top() + y + j) + from.left() * bytesPerPixel;
      uint8_t *dst = buffer_.data() + size_t(j) * size_t(stride);
      if (bytesPerPixel == 4) {
        // Opaque: a 32-bit (ARGB) host window would otherwise blend it away.
        const uint32_t *s = reinterpret_cast<const uint32_t *>(src);
        uint32_t *d = reinterpret_cast<uint32_t *>(dst);
        for (int x = 0; x < area.width(); ++x) {
          uint32_t p = s[x] | 0xff000000u;
          d[x] = swapBytes_ ? __builtin_bswap32(p) : p;
        }
      } else {
        const uint16_t *s = reinterpret_cast<const uint16_t *>(src);
        uint16_t *d = reinterpret_cast<uint16_t *>(dst);
        for (int x = 0; x < area.width(); ++x) d[x] = swapBytes_ ? __builtin_bswap16(s[x]) : s[x];
      }
    }
    // Each strip is sent as one Z-pixmap put-image at its row offset, with sizes and coordinates
    // narrowed to the request's 16-bit fields.
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(window_), xcb_gcontext_t(gc_),
                  uint16_t(area.width()), uint16_t(rows), int16_t(area.left()),
                  int16_t(area.top() + y), 0, depth_, uint32_t(buffer_.size()), buffer_.data());
  }
}

// Runs every queued event through Handle; a broken connection counts as losing the window.
void HostWindow::Drain() {
  if (!c_) return;
  while (xcb_generic_event_t *event = xcb_poll_for_event(c_)) {
    Handle(event);
    std::free(event);
  }
  if (xcb_connection_has_error(c_)) Gone("the connection to the X display broke");
}

void HostWindow::Handle(const void *raw) {
  const auto *event = static_cast<const xcb_generic_event_t *>(raw);
  // The top bit marks events sent by other clients; masking it off handles them like the server's
  // own.
  switch (event->response_type & 0x7f) {
    case 0: {
      const auto *error = static_cast<const xcb_generic_error_t *>(raw);
      // A bad-window or bad-drawable error means the window is gone only when it names this
      // window; such errors for other resources are ignored. Any other error stops drawing, with a
      // message.
      if (error->error_code == kBadWindow || error->error_code == kBadDrawable) {
        if (error->resource_id == window_) Gone("");
      } else if (!gone_) {
        Gone("the X server refused to draw into window " + Hex(window_) + " (error " +
             std::to_string(int(error->error_code)) + ")");
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto *e = static_cast<const xcb_configure_notify_event_t *>(raw);
      if (e->window != window_) break;
      const QSize size(e->width, e->height);
      if (size == size_) break;
      size_ = size;
      // The widget repaints at its new size, and that paint is copied.
      FitWidget();
      break;
    }
    case XCB_EXPOSE: {
      const auto *e = static_cast<const xcb_expose_event_t *>(raw);
      if (e->window != window_) break;
      dirty_ += QRect(e->x, e->y, e->width, e->height);
      if (widget_) SchedulePush();
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto *e = static_cast<const xcb_destroy_notify_event_t *>(raw);
      if (e->window == window_) Gone("");
      break;
    }
    default:
      break;
  }
}

void HostWindow::Gone(const std::string &reason) {
  if (gone_) return;
  gone_ = true;
  cursor_ = 0;  // went with the window or the connection
  if (!reason.empty()) std::fprintf(stderr, "vistrola: %s\n", reason.c_str());
  if (notifier_) notifier_->setEnabled(false);
  if (onGone_) {
    // The callback may end the run; it must not run inside a paint or a filter.
    std::function<void()> callback = onGone_;
    QMetaObject::invokeMethod(this, [callback] { callback(); }, Qt::QueuedConnection);
  }
}

}  // namespace vistrola
