/*
 * Draws frames through the X Render extension, with the enlarged picture kept in a pixmap on the
 * server. start checks the libraries, the window and the pixel formats and makes the window's
 * target picture; show then rebuilds the pixmap when the scale changes, uploads when the frame
 * differs from the one last sent, and composites the pixmap onto the window. X reports errors
 * late, so setting up compares the error count before with the count after a sync. A false result
 * from start or show leaves the caller to draw some other way.
 */
#include "screen/desktop/x11_picture.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "picture/picture_shape.hpp"
#include "screen/desktop/x11_session.hpp"
#include "screen/desktop/x_library.hpp"

namespace keldoran {

namespace {

// Up to this scale the server's widening by 1/scale in 16.16 fixed point
// lands every sample well inside its source pixel; beyond it the client
// widens the rows too.
constexpr int largest_server_scale = 14;

struct XFunctions {
  decltype(&XCreatePixmap) create_pixmap = nullptr;
  decltype(&XFreePixmap) free_pixmap = nullptr;
  decltype(&XCreateGC) create_gc = nullptr;
  decltype(&XFreeGC) free_gc = nullptr;
  decltype(&XInitImage) init_image = nullptr;
  decltype(&XPutImage) put_image = nullptr;
  decltype(&XGetWindowAttributes) get_window_attributes = nullptr;
  decltype(&XClearWindow) clear_window = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XRenderQueryExtension) query_render = nullptr;
  decltype(&XRenderFindVisualFormat) find_visual_format = nullptr;
  decltype(&XRenderFindStandardFormat) find_standard_format = nullptr;
  decltype(&XRenderCreatePicture) create_picture = nullptr;
  decltype(&XRenderFreePicture) free_picture = nullptr;
  decltype(&XRenderSetPictureTransform) set_transform = nullptr;
  decltype(&XRenderComposite) composite = nullptr;
};

// The libraries are opened at run time, so a machine without Xrender gets false here instead of a
// program that cannot load. One missing function is enough to refuse, since the rest of the code
// calls the pointers unchecked.
bool load(XFunctions& x) {
  void* xlib = open_x_library("libX11.so.6");
  void* render = open_x_library("libXrender.so.1");
  if (xlib == nullptr || render == nullptr) return false;
  return take(xlib, x.create_pixmap, "XCreatePixmap") && take(xlib, x.free_pixmap, "XFreePixmap") &&
         take(xlib, x.create_gc, "XCreateGC") && take(xlib, x.free_gc, "XFreeGC") &&
         take(xlib, x.init_image, "XInitImage") && take(xlib, x.put_image, "XPutImage") &&
         take(xlib, x.get_window_attributes, "XGetWindowAttributes") &&
         take(xlib, x.clear_window, "XClearWindow") && take(xlib, x.sync, "XSync") &&
         take(render, x.query_render, "XRenderQueryExtension") &&
         take(render, x.find_visual_format, "XRenderFindVisualFormat") &&
         take(render, x.find_standard_format, "XRenderFindStandardFormat") &&
         take(render, x.create_picture, "XRenderCreatePicture") &&
         take(render, x.free_picture, "XRenderFreePicture") &&
         take(render, x.set_transform, "XRenderSetPictureTransform") && take(render, x.composite, "XRenderComposite");
}

// Eight bits each with red at bit 16, green at 8 and blue at 0: the same layout as the masks
// upload gives its image.
bool is_rgb24(const XRenderPictFormat& format) {
  const XRenderDirectFormat& direct = format.direct;
  return format.type == PictTypeDirect && format.depth == 24 && direct.red == 16 && direct.redMask == 0xFF &&
         direct.green == 8 && direct.greenMask == 0xFF && direct.blue == 0 && direct.blueMask == 0xFF;
}

}  // namespace

struct X11Picture::State {
  XFunctions x;
  Display* display = nullptr;
  Window window = 0;
  XRenderPictFormat* source_format = nullptr;
  Picture target = 0;
  // The stretched rows at the current scale, and the server's copy.
  int scale = 0;
  int width = 0;
  std::vector<std::uint32_t> rows;
  Pixmap pixmap = 0;
  GC gc = nullptr;
  Picture source = 0;
  // What the server's copy shows.
  bool uploaded = false;
  Raster pixels{};
  Palette palette{};

  // Works on a half-made source too, as each handle is tested and then zeroed, so a second call
  // does nothing. Clearing uploaded makes the next show fill the new pixmap.
  void free_source() {
    if (source != 0) x.free_picture(display, source);
    if (gc != nullptr) x.free_gc(display, gc);
    if (pixmap != 0) x.free_pixmap(display, pixmap);
    source = 0;
    gc = nullptr;
    pixmap = 0;
    uploaded = false;
  }

  // False when the server refused any of it.
  bool make_source(int new_scale) {
    free_source();
    const unsigned long errors_before = x_errors_seen();
    scale = new_scale;
    const bool server_widens = scale <= largest_server_scale;
    // At scale 4 the rows are 320 by 960 pixels, about 1.2 MB to send, where the full 1280 by 960
    // picture would take 4.9 MB. From scale 15 on the full width is sent.
    width = server_widens ? screen_width : screen_width * scale;
    const int height = PictureShape::monitor_height * scale;
    rows.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    pixmap = x.create_pixmap(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height), 24);
    gc = x.create_gc(display, pixmap, 0, nullptr);
    source = x.create_picture(display, pixmap, source_format, 0, nullptr);
    if (server_widens) {
      // The transform takes a window pixel to the picture's: 1/scale
      // across, 1 down, since the rows are stretched already.
      XTransform widen{};
      // Adding half the scale rounds to the nearest step: for scale 6, 65539 / 6 gives 10923,
      // closer to 10922.67 than the 10922 of plain division.
      widen.matrix[0][0] = static_cast<XFixed>((65536 + scale / 2) / scale);
      widen.matrix[1][1] = 65536;
      widen.matrix[2][2] = 65536;
      x.set_transform(display, source, &widen);
    }
    // The requests above are only queued; the sync waits until the server has handled them, so
    // that any refusal is counted before the comparison.
    x.sync(display, False);
    if (x_errors_seen() == errors_before) return true;
    free_source();
    // show never asks for a scale below 1, so 0 matches none and a later call starts afresh.
    scale = 0;
    return false;
  }

  // Turns palette indexes into colours and stretches the 200 lines to the monitor's height, then
  // sends the rows to the pixmap. make_source must have run first, since rows, width and scale
  // come from it.
  void upload(const Frame& frame) {
    // Pixels of the standard RGB24 format, as is_rgb24 checks.
    std::array<std::uint32_t, palette_size> colours;
    for (std::size_t i = 0; i < palette_size; ++i) colours[i] = packed_rgb(frame.palette[i]);
    const PictureShape shape{scale, Aspect::monitor};
    const int height = shape.height();
    // No source row is -1, so the first row is built from the frame and the copy below never
    // reaches before the buffer.
    int previous = -1;
    // 1 while the server widens, otherwise the scale: 4800 / 320 gives 15 at scale 15.
    const int repeat = width / screen_width;
    const auto row_size = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
      std::uint32_t* row = rows.data() + static_cast<std::size_t>(y) * row_size;
      const int source_row = shape.source_row(y);
      // Window rows taken from the same source line follow each other, so the row just above
      // already holds the result.
      if (source_row == previous) {
        std::memcpy(row, row - row_size, row_size * sizeof *row);
        continue;
      }
      const std::uint8_t* indexes = frame.pixels.data() + static_cast<std::size_t>(source_row) * screen_width;
      for (int column = 0; column < screen_width; ++column) {
        std::fill_n(row + static_cast<std::size_t>(column * repeat), repeat, colours[indexes[column]]);
      }
      previous = source_row;
    }
    // The image only describes rows, which the vector goes on owning, so it must not be handed to
    // XDestroyImage.
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(rows.data());
    // The pixels are native 32-bit words; Xlib swaps the bytes for a server of the other order.
    image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = width * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    if (x.init_image(&image) == 0) return;
    x.put_image(display, pixmap, gc, &image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Copies rather than pointers, because the caller may change its frame in place and show has
    // to notice.
    pixels = frame.pixels;
    palette = frame.palette;
    uploaded = true;
  }
};

X11Picture::X11Picture() = default;
// State has no destructor that frees anything on the server; that is left to stop.
X11Picture::~X11Picture() = default;

bool X11Picture::start(void* x_display, unsigned long window) {
  const unsigned long errors_before = x_errors_seen();
  auto state = std::make_unique<State>();
  XFunctions& x = state->x;
  if (!load(x)) return false;
  auto* display = static_cast<Display*>(x_display);
  int event_base = 0;
  int error_base = 0;
  if (x.query_render(display, &event_base, &error_base) == 0) return false;
  XWindowAttributes attributes{};
  // The pixmap and the image are both made with depth 24, so a window of another depth is refused.
  if (x.get_window_attributes(display, window, &attributes) == 0 || attributes.depth != 24) return false;
  XRenderPictFormat* window_format = x.find_visual_format(display, attributes.visual);
  XRenderPictFormat* source_format = x.find_standard_format(display, PictStandardRGB24);
  if (window_format == nullptr || source_format == nullptr || !is_rgb24(*source_format)) return false;
  state->display = display;
  state->window = window;
  state->source_format = source_format;
  state->target = x.create_picture(display, window, window_format, 0, nullptr);
  x.sync(display, False);
  if (x_errors_seen() != errors_before) return false;
  // Kept only once everything has succeeded, so a failed start leaves started as it was.
  state_ = std::move(state);
  return true;
}

bool X11Picture::started() const { return state_ != nullptr; }

bool X11Picture::show(const Frame& frame, int window_width, int window_height, bool resized) {
  if (!state_) return false;
  State& state = *state_;
  // A window too small for the picture shows it at scale 1, clipped, as
  // SDL's renderer does.
  const int scale = std::max(1, PictureShape::largest_scale_in(window_width, window_height));
  if (scale != state.scale && !state.make_source(scale)) return false;
  // Showing the same frame again, as after an Expose, costs only the composite below.
  if (!state.uploaded || state.pixels != frame.pixels || state.palette != frame.palette) state.upload(frame);
  const int width = screen_width * scale;
  const int height = PictureShape::monitor_height * scale;
  // The picture may have moved or shrunk, and the composite covers only its own rectangle;
  // clearing removes what is left of the old one around it.
  if (resized) state.x.clear_window(state.display, state.window);
  // Centred: at 1920x1080 and scale 4 the picture starts at (320, 60). In a window 300 wide the
  // offset is -10, so both sides are clipped alike.
  state.x.composite(state.display, PictOpSrc, state.source, None, state.target, 0, 0, 0, 0, (window_width - width) / 2,
                    (window_height - height) / 2, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // Drawn before the call returns, as a present is: whoever looks at the
  // screen next sees the frame.
  state.x.sync(state.display, False);
  return true;
}

// With free_on_server false no X call is made, as is needed once the connection is lost; the
// handles are just forgotten. Either way started is false afterwards, and a second call does
// nothing.
void X11Picture::stop(bool free_on_server) {
  if (!state_) return;
  State& state = *state_;
  if (free_on_server) {
    state.free_source();
    if (state.target != 0) state.x.free_picture(state.display, state.target);
  }
  state_.reset();
}

}  // namespace keldoran
